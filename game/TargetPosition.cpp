/*
 * Each frame the marker's x comes from the launcher's aim and its z from the controller's Tb,
 * until a pointer release sets done1 and update returns early.
 */
#include "game/TargetPosition.h"

#include <algorithm>

#include "game/BallLauncher.h"
#include "game/GameController.h"

namespace {
constexpr float kAimToMarker = 1.875f;
constexpr float kMarkerLimit = 21.0f;
constexpr float kMarkerY = 0.18f;
}  // namespace

void TargetPosition::start() {
  auto& e = engine();
  if (auto* bl = e.findObjectOfType<BallLauncher>()) ball = ballLaunch = bl->handle<BallLauncher>();
  if (auto* gc = e.findObjectOfType<GameController>()) collide = gc->handle<GameController>();
}

void TargetPosition::update() {
  if (done1) return;
  float x = ballLaunch ? ballLaunch->before_clamp.x * kAimToMarker : 0.0f;
  // An aim of 12 scales to 22.5 and is held at 21.
  x = std::clamp(x, -kMarkerLimit, kMarkerLimit);
  float z = transform().position().z;
  if (auto* gc = collide.get(); gc && gc->Tb) z = gc->Tb->position().z;
  transform().setPosition({x, kMarkerY, z});
  // Checked after the move, so the release frame's aim still counts.
  if (engine().input().pointerReleased()) done1 = true;
}
