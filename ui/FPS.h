#pragma once
// Shows the frame rate averaged over the last 50 frames of game time.

#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"

class FPS : public engine::Component {
 public:
  engine::Handle<engine::Text> uiText;

  void awake() override;
  void update() override;

 private:
  int lastFrameIndex = 0;
  std::vector<float> frameDeltaTimeArray;
};
