#include "ui/FPS.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace {

constexpr int kFrames = 50;

// Nearest integer, halves to the even neighbour.
long long roundHalfEven(double x) {
  double r = std::round(x);
  if (std::abs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  return static_cast<long long>(r);
}

}  // namespace

void FPS::awake() { frameDeltaTimeArray.assign(kFrames, 0.0f); }

void FPS::update() {
  if (frameDeltaTimeArray.size() != kFrames) return;
  frameDeltaTimeArray[std::size_t(lastFrameIndex)] = engine::Time::deltaTime();
  lastFrameIndex = (lastFrameIndex + 1) % kFrames;
  float total = 0.0f;
  for (float d : frameDeltaTimeArray) total += d;

  engine::Text* label = uiText.get();
  if (!label) return;
  // No game time in the whole window (time stopped): there is no rate to show.
  if (!(total > 0.0f)) {
    label->text.assign("-- FPS");
    return;
  }
  double rate = double(kFrames) / double(total);
  long long shown = rate >= double(INT_MAX) ? INT_MAX : roundHalfEven(rate);
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, shown);
  (void)ec;
  label->text.assign(buf, end);
  label->text.append(" FPS");
}
