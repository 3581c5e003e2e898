#pragma once
// The score figure on the complete panel; it can count down.

#include "engine/engine.h"
#include "engine/ui.h"

class ScoringSystem : public engine::Component {
 public:
  engine::Handle<engine::Text> scoreText;
  float theScore = 0;
  bool reduce = false;

  // Starts the count-down (40 a second).
  void reducescore() { reduce = true; }

  void start() override;
  void fixedUpdate() override;
};
