/*
 * Gives each test a fresh engine with log capture on, and steps it by the fixture's frame delta.
 * The pointer calls queue one event and then run a frame, so its effect can be checked on return.
 */
#include "tests/support/runner.h"

#include <cstdlib>
#include <filesystem>

namespace testing_support {

EngineFixture::EngineFixture() {
  engine::Log::setEcho(std::getenv("RINKSHOT_TEST_LOG") != nullptr);
  engine::Log::setCapture(true);
  engine::Log::clearCaptured();
  engine_ = std::make_unique<engine::Engine>();
}

void EngineFixture::TearDown() { engine_.reset(); }

EngineFixture::~EngineFixture() {
  engine_.reset();
  engine::Log::clearCaptured();
}

bool EngineFixture::stepUntil(const std::function<bool()>& condition, double maxSeconds) {
  // The cast drops the fraction and the +1 makes up for it: 0.04 s at 1/60 is 2.4 frames, so 3
  // steps.
  int limit = int(maxSeconds / frameDelta) + 1;
  for (int i = 0; i < limit; ++i) {
    if (condition()) return true;
    engine_->step(frameDelta);
  }
  // The loop tests before each step, so the last step still needs its test.
  return condition();
}

void EngineFixture::press(glm::vec2 at) {
  engine_->input().queuePress(at);
  frames(1);
}

void EngineFixture::drag(glm::vec2 to) {
  engine_->input().queueMove(to);
  frames(1);
}

void EngineFixture::release(glm::vec2 at) {
  engine_->input().queueRelease(at);
  frames(1);
}

void EngineFixture::click(glm::vec2 at) {
  press(at);
  release(at);
}

void EngineFixture::build(const std::function<void(engine::Engine&)>& builder) {
  engine::Engine::BuildGuard guard(*engine_);
  builder(*engine_);
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "rinkshot-XXXXXX").string();
  // mkdtemp replaces the X's in place, hence the writable string.
  path_ = mkdtemp(tmpl.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testing_support
