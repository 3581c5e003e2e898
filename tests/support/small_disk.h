#pragma once
// A small disk of its own to fill up for real: a tmpfs of a given size mounted on a
// fresh temporary folder, unmounted with the object. Mounting needs root with the
// right to mount (CAP_SYS_ADMIN); where that is missing, mounted() is false and
// why() says so, for the test to skip.

#include <cstddef>
#include <string>

#include "tests/support/runner.h"

namespace testing_support {

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Writes a filler file until the disk has no byte left; release() deletes it.
  void fill();
  void release();
  // Bytes the disk still has free.
  std::size_t freeBytes() const;

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace testing_support
