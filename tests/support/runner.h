#pragma once
// Headless runner for tests: an engine with a fixed frame delta, a captured log
// and a scripted pointer.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"

namespace testing_support {

class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture();
  ~EngineFixture() override;
  // Ends the engine before the test's own members go.
  void TearDown() override;

  engine::Engine& eng() { return *engine_; }
  // Steps at a fixed 60 frames a second unless told otherwise.
  void frames(int n) { engine_->stepFrames(n, frameDelta); }
  void seconds(double s) { engine_->stepSeconds(s, frameDelta); }
  // Steps until the condition holds; false when it never did within maxSeconds.
  bool stepUntil(const std::function<bool()>& condition, double maxSeconds = 10);

  // The pointer, in screen pixels (origin bottom left); each call is one frame.
  void press(glm::vec2 at);
  void drag(glm::vec2 to);
  void release(glm::vec2 at);
  void click(glm::vec2 at);  // press in one frame, release in the next

  // A fresh scene built by the function (nothing woken until it returns).
  void build(const std::function<void(engine::Engine&)>& builder);

  bool logged(const std::string& text) const { return engine::Log::contains(text); }
  int errorsLogged() const { return engine::Log::countOf(engine::LogLevel::Error); }

  double frameDelta = 1.0 / 60.0;

 private:
  std::unique_ptr<engine::Engine> engine_;
};

// A temporary directory removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testing_support
