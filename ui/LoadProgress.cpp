#include "ui/LoadProgress.h"

#include <cfenv>
#include <cmath>

#include "engine/ui.h"

std::string ProgressPercentText(float product) {
  // nearbyint follows the current rounding mode; the default one rounds halves to even.
  return std::to_string(static_cast<long>(std::nearbyint(product))) + "%";
}

engine::Sequence LoadSceneWithProgress(int buildIndex, engine::Handle<engine::Text> label) {
  auto op = engine::Engine::current().loadSceneAsync(buildIndex);
  op->allowSceneActivation = false;
  while (!op->isDone()) {
    float p = op->progress();
    if (label) label->text = ProgressPercentText(p * 100.0f);
    if (p >= 0.9f) op->allowSceneActivation = true;
    co_await engine::nextFrame;
  }
}
