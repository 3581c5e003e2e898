#include "game/ScoringSystem.h"

#include <cmath>
#include <string>

#include "engine/ui.h"

namespace {
constexpr float kZeroSnap = 0.01f;
}

void ScoringSystem::start() {
  theScore = 0;
}

void ScoringSystem::fixedUpdate() {
  if (reduce) {
    theScore -= 40.0f * engine::Time::deltaTime();
    // Steps of 0.8 drift in float; a count-down that lands on zero shows " 0".
    if (theScore < 0 && theScore > -kZeroSnap) theScore = 0;
  }
  // Below zero the figure keeps its last value.
  if (theScore >= 0 && scoreText)
    scoreText->text = " " + std::to_string(static_cast<long>(std::nearbyint(theScore)));
}
