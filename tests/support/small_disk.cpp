/*
 * Mounts a tmpfs over the object's own temporary folder and uses it up with a single filler file.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace testing_support {

SmallDisk::SmallDisk(std::size_t bytes) {
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
    mounted_ = true;
  else
    why_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) +
           "); it needs root with the right to mount";
}

SmallDisk::~SmallDisk() {
  // This runs before dir_ is destroyed, so the folder is uncovered before it is removed.
  // MNT_DETACH works even with files still open there.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void SmallDisk::fill() {
  int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  // Large blocks first, then single bytes for what is left of the last page.
  std::vector<char> block(64 * 1024, 'f');
  // Each size is written until a write fails or falls short, then the next smaller one goes on at
  // the file's end.
  for (std::size_t size : {block.size(), std::size_t(4096), std::size_t(1)})
    while (::write(fd, block.data(), size) == ssize_t(size)) {
    }
  ::close(fd);
}

void SmallDisk::release() {
  ::unlink(file("filler").c_str());
}

std::size_t SmallDisk::freeBytes() const {
  struct statvfs s {};
  if (::statvfs(path().c_str(), &s) != 0) return 0;
  return std::size_t(s.f_bavail) * s.f_frsize;
}

}  // namespace testing_support
