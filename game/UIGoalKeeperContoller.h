/*
 * The events are static, so listeners can subscribe without an instance, while the button methods
 * raise them.
 */
#pragma once
// The dive buttons of the player's keeper; each raises its event.

#include <functional>

#include "engine/engine.h"
#include "engine/event.h"

class UIGoalKeeperContoller : public engine::Component {
 public:
  using GameDiveBtnStatus = std::function<void()>;

  static inline engine::Event<> LeftDive;
  static inline engine::Event<> RightDive;

  // The event outlives single components: remove the callback with the same key before anything it
  // captures goes away.
  static void addLeftDive(const void* key, GameDiveBtnStatus cb) { LeftDive.add(key, std::move(cb)); }
  static void removeLeftDive(const void* key) { LeftDive.remove(key); }
  static void addRightDive(const void* key, GameDiveBtnStatus cb) { RightDive.add(key, std::move(cb)); }
  static void removeRightDive(const void* key) { RightDive.remove(key); }

  void LeftDiveBtn();
  void RightDiveBtn();
};
