/*
 * Keeps the player's balances, unlocks, upgrades, settings and selections in the engine's
 * preference store. Balances and volumes are cached in the instance once read, while unlocks,
 * upgrades and selections go to the store on every call. A changed balance or setting is cached,
 * stored and then announced through a static event, in that order. A completed level enters
 * through levelEnded and pays its coins by the same path.
 */
#include "game/DataController.h"

#include <limits>

#include "engine/instance.h"
#include "game/StrikerController.h"

using engine::Engine;

// The two balance events carry no value, so listeners ask the store for the balance; the setting
// events pass the new value along.
engine::Event<> DataController::coinsChanged;
engine::Event<> DataController::goldChanged;
engine::Event<float> DataController::sfxVolumeChanged;
engine::Event<float> DataController::musicVolumeChanged;
engine::Event<float> DataController::sensitivityChanged;

namespace {
engine::Preferences& store() { return Engine::current().prefs(); }

std::string key(const char* prefix, int n) { return prefix + std::to_string(n); }
// Item 3 with "UpgradedLevel" gives "Item3UpgradedLevel". These strings are the saved keys:
// changing one loses what players stored under it.
std::string itemKey(int n, const char* suffix) { return "Item" + std::to_string(n) + suffix; }

// A balance moved by delta, held within the 32-bit range instead of wrapping.
int moved(int balance, long long delta) {
  // The sum is taken in 64 bits, so it can pass the int range before it is clamped: 2147483600 +
  // 100 becomes 2147483647.
  long long v = balance + delta;
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return int(v);
}

// Keeps, stores and announces a new balance.
int storeBalance(int& kept, int value, const char* name, const engine::Event<>& changed) {
  kept = value;
  store().setInt(name, value);
  // Announced last, so a listener that calls coins() or golds() from the event already reads the
  // new balance.
  changed();
  return value;
}

// Keeps, stores and announces a changed setting; the same value again does nothing.
void storeSetting(float& kept, float value, const char* name, const engine::Event<float>& changed) {
  // Stops a listener that sets the same value back from starting another round of events, and
  // spares a write.
  if (value == kept) return;
  kept = value;
  store().setFloat(name, value);
  changed(value);
}
}  // namespace

DataController* DataController::instance() { return engine::recordedOrFirst(_instance); }

DataController::DataController() {
  listenWhileEnabled(StrikerController::LevelEnded, &DataController::levelEnded);
}

void DataController::levelEnded(const LevelEnd& end) {
  // One store pays, also when a scene holds two.
  if (end.result != LevelResult::Complete || instance() != this) return;
  AddCoins(end.coins);  // a coin display hears coinsChanged
}

// ---- balances

int DataController::coins() {
  // A negative cache counts as not yet read. A balance that is really below zero is therefore
  // fetched on each call, with the same result, because storeBalance writes the cache and the
  // store together.
  if (_coins < 0) _coins = store().getInt("coins", 0);
  return _coins;
}

int DataController::AddCoins(int coin) {
  return storeBalance(_coins, moved(coins(), coin), "coins", coinsChanged);
}

int DataController::RemoveCoins(int coin) {
  // Widened before the sign is turned, since negating the smallest int would overflow. Nothing
  // here compares with the balance: taking 8 from 5 stores -3.
  return storeBalance(_coins, moved(coins(), -(long long)coin), "coins", coinsChanged);
}

int DataController::golds() {
  if (_gold < 0) _gold = store().getInt("gold", 0);
  return _gold;
}

int DataController::AddGold(int gold) {
  return storeBalance(_gold, moved(golds(), gold), "gold", goldChanged);
}

int DataController::RemoveGold(int gold) {
  return storeBalance(_gold, moved(golds(), -(long long)gold), "gold", goldChanged);
}

// ---- unlocks

bool DataController::getUnlocked(const char* prefix, int id) {
  // Item 0 is always unlocked; asking writes its key.
  if (id == 0) store().setInt(key(prefix, 0), 1);
  // Only the key's presence counts, not its value, so storing 0 under it would not lock the item
  // again.
  return store().hasKey(key(prefix, id));
}

// Takes the level just finished and opens the one after it: 3 writes "levelUnlocked4", which
// GetUnlockLevel(4) then finds. The puck and hockey setters use the id as given.
void DataController::SetUnlockLevel(int levelID) { store().setInt(key("levelUnlocked", levelID + 1), 1); }
bool DataController::GetUnlockLevel(int levelID) { return getUnlocked("levelUnlocked", levelID); }
void DataController::SetUnlockPuck(int itemID) { store().setInt(key("PuckUnlocked", itemID), 1); }
bool DataController::GetUnlockPuck(int itemID) { return getUnlocked("PuckUnlocked", itemID); }
void DataController::SetUnlockHockey(int itemID) { store().setInt(key("HockeyUnlocked", itemID), 1); }
bool DataController::GetUnlockHockey(int itemID) { return getUnlocked("HockeyUnlocked", itemID); }

// ---- upgrades

int DataController::GetLastUpgradeLevel(int itemID) {
  return store().getInt(itemKey(itemID, "UpgradedLevel"), 1);
}
void DataController::SetLastUpgradeLevel(int itemID) {
  // Raises the level by one rather than setting it; an item never upgraded reads as 1, so its
  // first upgrade stores 2.
  store().setInt(itemKey(itemID, "UpgradedLevel"), GetLastUpgradeLevel(itemID) + 1);
}
int DataController::GetLastUpgradeValue(int itemID) {
  return store().getInt(itemKey(itemID, "UpgradedValue"), 0);
}
void DataController::SetLastUpgradeValue(int itemID) {
  // Counts up from 0, unlike the level: the first call stores 1.
  store().setInt(itemKey(itemID, "UpgradedValue"), GetLastUpgradeValue(itemID) + 1);
}

// ---- settings

float DataController::sfxVolume() {
  // Exactly -1 marks a volume not read yet; a player without a saved one gets full volume.
  if (_sfxVolume == -1) _sfxVolume = store().getFloat("sfx", 1);
  return _sfxVolume;
}

void DataController::setSfxVolume(float value) {
  storeSetting(_sfxVolume, value, "sfx", sfxVolumeChanged);
}

float DataController::musicVolume() {
  if (_musicVolume == -1) _musicVolume = store().getFloat("music", 1);
  return _musicVolume;
}

void DataController::setMusicVolume(float value) {
  storeSetting(_musicVolume, value, "music", musicVolumeChanged);
}

float DataController::Sensitivity() {
  // Read from the store on every call, unlike the volumes. This also refreshes the value
  // setSensitivity compares with.
  _sensitivity = store().getFloat("sensitivity", 1);
  return _sensitivity;
}

void DataController::setSensitivity(float value) {
  storeSetting(_sensitivity, value, "sensitivity", sensitivityChanged);
}

// ---- generic access

void DataController::setPref(std::string_view name, int value) { store().setInt(name, value); }
int DataController::getPref(std::string_view name) { return store().getInt(name, 0); }
// Only a stored 1 is true; a missing key reads as 0 and any other number is false too.
bool DataController::getPrefBool(std::string_view name) { return getPref(name) == 1; }

// ---- selections

int DataController::lastSelectedLevel() { return store().getInt("lastSelectedLevel", 2); }
void DataController::setLastSelectedLevel(int v) { store().setInt("lastSelectedLevel", v); }
int DataController::lastSelectedEnv() { return store().getInt("lastSelectedEnv", 3); }
void DataController::setLastSelectedEnv(int v) { store().setInt("lastSelectedEnv", v); }
int DataController::lastSelectedGameMode() { return store().getInt("lastSelectedGameMode", 0); }
void DataController::setLastSelectedGameMode(int v) { store().setInt("lastSelectedGameMode", v); }
int DataController::lastSelectedInventoryItemPuck() { return store().getInt("lastSelectedInventoryItemPuck", 0); }
void DataController::setLastSelectedInventoryItemPuck(int v) { store().setInt("lastSelectedInventoryItemPuck", v); }
int DataController::lastSelectedInventoryItemHockey() { return store().getInt("lastSelectedInventoryItemHockey", 0); }
void DataController::setLastSelectedInventoryItemHockey(int v) { store().setInt("lastSelectedInventoryItemHockey", v); }
int DataController::lastTempSelectedInventoryItem() { return store().getInt("lastTempSelectedInventoryItem", 0); }
void DataController::setLastTempSelectedInventoryItem(int v) { store().setInt("lastTempSelectedInventoryItem", v); }
int DataController::lastSelectedWeaponIndex() { return store().getInt("lastSelectedWeaponIndex", 0); }
void DataController::setLastSelectedWeaponIndex(int v) { store().setInt("lastSelectedWeaponIndex", v); }
