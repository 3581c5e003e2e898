#pragma once
// Process-wide selection state: what the menu hands to a level, and the
// persistent selections forwarded to the player data store.

#include "engine/engine.h"
#include "engine/single_instance.h"

// What a completed rewarded advertisement grants.
enum class RewardTriggers : int { Revive = 0, UnlockHockey = 1, UnlockPuck = 2 };

class ApplicationController
    : public engine::SingleInstance<ApplicationController, engine::InstancePolicy::KeepFirst> {
 public:
  using RewardTriggers = ::RewardTriggers;

  static inline engine::Handle<ApplicationController>& _instance = slot;
  // The level index the menu computed as the highest unlocked one.
  static inline int SelectedLevel = 0;
  // Nothing writes it; it keeps Revive.
  static inline RewardTriggers _RewardTriggerValue = RewardTriggers::Revive;

  // The surviving instance; searches the scene when none is recorded.
  static ApplicationController* instance();

  static int LastSelectedLevel();
  static void setLastSelectedLevel(int v);
  static int SelectedInventoryItemPuck();
  static void setSelectedInventoryItemPuck(int v);
  static int SelectedInventoryItemHockey();
  static void setSelectedInventoryItemHockey(int v);
};
