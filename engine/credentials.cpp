#include "engine/credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace engine {

PrivateFile readPrivateFile(const std::string& path, std::string& contents) {
  contents.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? PrivateFile::Missing : PrivateFile::Unreadable;
  // The mode of the file actually opened, not of whatever the name points at later.
  struct stat st {};
  PrivateFile status = PrivateFile::Ok;
  if (::fstat(fd, &st) != 0) status = PrivateFile::Unreadable;
  else if (!S_ISREG(st.st_mode)) status = PrivateFile::NotRegular;
  else if (st.st_mode & (S_IRGRP | S_IROTH)) status = PrivateFile::ReadableByOthers;
  if (status == PrivateFile::Ok) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) contents.append(buf, std::size_t(n));
    if (n < 0) {
      contents.clear();
      status = PrivateFile::Unreadable;
    }
  }
  ::close(fd);
  return status;
}

const char* describe(PrivateFile status) {
  switch (status) {
    case PrivateFile::Ok: return "read";
    case PrivateFile::Missing: return "does not exist";
    case PrivateFile::ReadableByOthers: return "is readable by other users (chmod 600 it)";
    case PrivateFile::NotRegular: return "is not a regular file";
    case PrivateFile::Unreadable: return "cannot be read";
  }
  return "cannot be read";
}

}  // namespace engine
