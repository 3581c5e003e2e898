#pragma once
// The level's on-screen interface as the gameplay sees it: the objects the shot
// cycle and the projectile switch themselves (the versus panel, the duel's
// counters and markers, the keeper's dive buttons, the panel sound).
// ui/IngameController is this record together with the result panels; what the
// gameplay must tell the panels travels as StrikerController's events instead.

#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"

class LevelInterface : public engine::Component {
 public:
  engine::Handle<engine::GameObject> VSPanel;
  engine::Handle<engine::GameObject> StrikerCount;
  engine::Handle<engine::GameObject> GoalCount;
  std::vector<engine::Handle<engine::GameObject>> StrikerFill;
  std::vector<engine::Handle<engine::GameObject>> GoalFill;
  engine::Handle<engine::GameObject> GoalKeeperCanvas;
  engine::Handle<engine::AudioSource> Panelopener;
};
