/*
 * Declares one shared controller that keeps balances, volumes and sensitivity in instance fields
 * and has static events for them. Balance, unlock, upgrade and settings calls go through an
 * object, which instance() hands out, while the selection accessors are static and can be called
 * without one.
 */
#pragma once
// The player's persistent data: balances, unlocks, upgrades, menu selections and
// settings, written through to the preference store with change events.

#include <functional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/event.h"
#include "engine/single_instance.h"
#include "game/ShotOutcome.h"

class DataController : public engine::SingleInstance<DataController> {
 public:
  using CoinChangedDelegate = std::function<void()>;
  using GoldChangedDelegate = std::function<void()>;
  using sfxVolumeChangedDelegate = std::function<void(float)>;
  using musicVolumeChangedDelegate = std::function<void(float)>;
  using SensitivityChangedDelegate = std::function<void(float)>;

  static DataController* instance();

  DataController();

  // Static, so a listener can subscribe without holding a controller. The two balance events carry
  // no value, so a listener has to read coins() or golds() itself; the float events pass one
  // along.
  static engine::Event<> coinsChanged;
  static engine::Event<> goldChanged;
  static engine::Event<float> sfxVolumeChanged;
  static engine::Event<float> musicVolumeChanged;
  static engine::Event<float> sensitivityChanged;

  int coins();
  int AddCoins(int coin);
  int RemoveCoins(int coin);
  int golds();
  int AddGold(int gold);
  int RemoveGold(int gold);

  void SetUnlockLevel(int levelID);
  bool GetUnlockLevel(int levelID);
  void SetUnlockPuck(int itemID);
  bool GetUnlockPuck(int itemID);
  void SetUnlockHockey(int itemID);
  bool GetUnlockHockey(int itemID);

  int GetLastUpgradeLevel(int itemID);
  // Takes only the item, so a caller cannot pass the level to store; the same goes for
  // SetLastUpgradeValue.
  void SetLastUpgradeLevel(int itemID);
  int GetLastUpgradeValue(int itemID);
  void SetLastUpgradeValue(int itemID);

  float sfxVolume();
  void setSfxVolume(float value);
  float musicVolume();
  void setMusicVolume(float value);
  float Sensitivity();
  void setSensitivity(float value);

  void setPref(std::string_view name, int value);
  int getPref(std::string_view name);
  bool getPrefBool(std::string_view name);

  // Selections, straight through to the store.
  static int lastSelectedLevel();
  static void setLastSelectedLevel(int v);
  static int lastSelectedEnv();
  static void setLastSelectedEnv(int v);
  static int lastSelectedGameMode();
  static void setLastSelectedGameMode(int v);
  static int lastSelectedInventoryItemPuck();
  static void setLastSelectedInventoryItemPuck(int v);
  static int lastSelectedInventoryItemHockey();
  static void setLastSelectedInventoryItemHockey(int v);
  static int lastTempSelectedInventoryItem();
  static void setLastTempSelectedInventoryItem(int v);
  static int lastSelectedWeaponIndex();
  static void setLastSelectedWeaponIndex(int v);

 private:
  // A second name for the base's slot, not a copy: assigning through either name changes both.
  static inline engine::Handle<DataController>& _instance = slot;
  // The level's coin award, whether or not the level shows a coin display.
  void levelEnded(const LevelEnd& end);
  bool getUnlocked(const char* prefix, int id);

  int _coins = -1;
  int _gold = -1;
  float _sfxVolume = -1;
  float _musicVolume = -1;
  // Starts at 0, unlike the volumes at -1, so a test for a negative value would not recognise this
  // field's initial state.
  float _sensitivity = 0;
};
