#pragma once
// A private X server for tests and benchmarks that open windows: starts Xvfb on
// a free display (Xvfb picks it, so parallel runs don't collide) and points
// DISPLAY at it for the life of the object.

#include <string>
#include <sys/types.h>

namespace testing_support {

class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = 1280, int height = 720);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ok() const { return pid_ > 0 && !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string name_, error_, previous_;
  bool hadPrevious_ = false;
};

}  // namespace testing_support
