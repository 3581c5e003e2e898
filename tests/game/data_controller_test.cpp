/*
 * Checks the coin, unlock, upgrade, volume and preference logic of DataController against the
 * engine's preference store. Tests call the controller through dc() and look at the same data
 * through store(), so both the returned value and the key written are pinned down. Some seed the
 * store first, to stand for data saved earlier. Change events are static members and outlive a
 * single test, so handlers have to be dropped before the next one runs.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "game/DataController.h"
#include "tests/support/runner.h"

using testing_support::EngineFixture;

namespace {

class DataControllerTest : public EngineFixture {
 protected:
  // Creates the component on first use, so a test can put values in the store before the
  // controller exists.
  DataController& dc() {
    if (!dc_) dc_ = &eng().createObject("Data").addComponent<DataController>();
    return *dc_;
  }
  engine::Preferences& store() { return eng().prefs(); }
  // Handlers capture locals of the test body by reference; left registered, they would be called
  // with dangling references by a later test.
  void TearDown() override {
    EngineFixture::TearDown();
    DataController::coinsChanged.clear();
    DataController::sfxVolumeChanged.clear();
  }

 private:
  // Borrowed from the engine object and not reset when that object is destroyed, so dc() must not
  // be used after that.
  DataController* dc_ = nullptr;
};

TEST_F(DataControllerTest, FreshInstallDefaults) {
  EXPECT_EQ(dc().coins(), 0);
  EXPECT_EQ(dc().golds(), 0);
  EXPECT_FLOAT_EQ(dc().sfxVolume(), 1);
  EXPECT_FLOAT_EQ(dc().musicVolume(), 1);
  EXPECT_FLOAT_EQ(dc().Sensitivity(), 1);
  EXPECT_EQ(DataController::lastSelectedLevel(), 2);
  EXPECT_EQ(DataController::lastSelectedEnv(), 3);
  EXPECT_EQ(DataController::lastSelectedGameMode(), 0);
  EXPECT_EQ(dc().GetLastUpgradeLevel(3), 1);
  EXPECT_EQ(dc().GetLastUpgradeValue(3), 0);
  EXPECT_EQ(store().writes(), 0u);  // reading defaults writes nothing
}

TEST_F(DataControllerTest, InstanceFindsTheComponentAndForgetsItWhenDestroyed) {
  auto* d = &dc();
  EXPECT_EQ(DataController::instance(), d);
  // The instance is checked after a frame has run, not straight after destroy().
  eng().destroy(d->gameObject());
  frames(1);
  EXPECT_EQ(DataController::instance(), nullptr);
}

// The rows share one controller and store, so their order matters: level 1 must be seen locked
// before SetUnlockLevel(0) opens it.
TEST_F(DataControllerTest, UnlockKeys) {
  struct Case {
    const char* what;
    std::function<bool()> act;
    // Null skips the store check.
    const char* key;
    bool result;
  };
  std::vector<Case> cases = {
      {"level 0 is unlocked and writes its key", [&] { return dc().GetUnlockLevel(0); },
       "levelUnlocked0", true},
      {"level 1 starts locked", [&] { return dc().GetUnlockLevel(1); }, nullptr, false},
      {"SetUnlockLevel(0) unlocks level 1",
       [&] {
         dc().SetUnlockLevel(0);
         return dc().GetUnlockLevel(1);
       },
       "levelUnlocked1", true},
      {"SetUnlockLevel(4) writes key 5",
       [&] {
         // The argument is the level finished, and the key is one higher: 4 writes levelUnlocked5.
         // Pucks have no such shift.
         dc().SetUnlockLevel(4);
         return true;
       },
       "levelUnlocked5", true},
      {"puck 0 is always unlocked", [&] { return dc().GetUnlockPuck(0); }, "PuckUnlocked0", true},
      {"puck 3 unlocked", [&] {
         dc().SetUnlockPuck(3);
         return dc().GetUnlockPuck(3);
       },
       "PuckUnlocked3", true},
      {"stick 0 is always unlocked", [&] { return dc().GetUnlockHockey(0); }, "HockeyUnlocked0",
       true},
      {"stick 2 locked", [&] { return dc().GetUnlockHockey(2); }, nullptr, false},
  };
  for (auto& c : cases) {
    // Runs before the key is read, because the call itself may write it. The -1 default tells a
    // missing key from a stored 0.
    EXPECT_EQ(c.act(), c.result) << c.what;
    if (c.key) {
      EXPECT_EQ(store().getInt(c.key, -1), 1) << c.what;
    }
  }
  EXPECT_FALSE(store().hasKey("levelUnlocked4"));
}

// Levels count from 1 and values from 0, so the first call stores 2 for a level but 1 for a value.
TEST_F(DataControllerTest, UpgradesStepOneLevelPerCall) {
  dc().SetLastUpgradeLevel(7);
  EXPECT_EQ(store().getInt("Item7UpgradedLevel", -1), 2);
  dc().SetLastUpgradeLevel(7);
  EXPECT_EQ(dc().GetLastUpgradeLevel(7), 3);
  dc().SetLastUpgradeValue(7);
  EXPECT_EQ(store().getInt("Item7UpgradedValue", -1), 1);
}

TEST_F(DataControllerTest, CoinsPersistAndRaiseOneEventPerChange) {
  store().setInt("coins", 50);
  int raised = 0;
  DataController::coinsChanged.add(this, [&] { ++raised; });
  EXPECT_EQ(dc().AddCoins(200), 250);
  EXPECT_EQ(store().getInt("coins"), 250);
  EXPECT_EQ(raised, 1);
  // There is no floor at zero: 250 - 300 is kept as -50.
  EXPECT_EQ(dc().RemoveCoins(300), -50);
  EXPECT_EQ(store().getInt("coins"), -50);
  // A negative balance counts as not loaded and is read again from the store.
  EXPECT_EQ(dc().coins(), -50);
  DataController::coinsChanged.remove(this);
  dc().AddCoins(1);
  EXPECT_EQ(raised, 2);
}

// For example, -5 - INT_MAX is four below INT_MIN and stops at INT_MIN.
TEST_F(DataControllerTest, BalancesSaturateInsteadOfWrapping) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  struct Case {
    const char* key;
    int start;
    int add, remove;
    int expected;
  } cases[] = {
      {"coins", kMax - 40, 200, 0, kMax},
      {"coins", kMax, kMax, 0, kMax},
      {"coins", -5, 0, kMax, kMin},
      {"coins", -1, 0, kMin, kMax},  // -1 - INT_MIN is INT_MAX
      {"gold", kMax - 1, 200, 0, kMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.start));
    store().setInt(c.key, c.start);
    bool coins = std::string(c.key) == "coins";
    // A new controller for each row, since one holding a balance from the row before would not
    // read the new start value.
    DataController& data = eng().createObject("Data").addComponent<DataController>();
    // A non-zero add selects the adding call; otherwise remove is used.
    int result = coins ? (c.add ? data.AddCoins(c.add) : data.RemoveCoins(c.remove))
                       : (c.add ? data.AddGold(c.add) : data.RemoveGold(c.remove));
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(store().getInt(c.key), c.expected);
  }
}

TEST_F(DataControllerTest, VolumeWritesOnlyOnChange) {
  std::vector<float> events;
  DataController::sfxVolumeChanged.add(this, [&](float v) { events.push_back(v); });
  // Before any read the cache holds -1, so any real volume is written.
  dc().setSfxVolume(1.0f);
  EXPECT_EQ(events, std::vector<float>{1.0f});
  // Compared as a count, so even rewriting the same value would show.
  auto writes = store().writes();
  dc().setSfxVolume(1.0f);
  EXPECT_EQ(store().writes(), writes);
  EXPECT_EQ(events.size(), 1u);
  dc().setSfxVolume(0.25f);
  EXPECT_FLOAT_EQ(store().getFloat("sfx"), 0.25f);
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(DataControllerTest, SensitivityIsAlwaysReadFromTheStore) {
  EXPECT_FLOAT_EQ(dc().Sensitivity(), 1);
  // Changed behind the controller's back: a cached 1 would fail the next check.
  store().setFloat("sensitivity", 2.5f);
  EXPECT_FLOAT_EQ(dc().Sensitivity(), 2.5f);
  dc().setSensitivity(2.5f);  // equal to the value just read: nothing
  std::vector<float> seen;
  DataController::sensitivityChanged.add(this, [&](float v) { seen.push_back(v); });
  dc().setSensitivity(0.5f);
  EXPECT_EQ(seen, std::vector<float>{0.5f});
  // TearDown leaves this event alone, so the handler holding a reference to seen is dropped here.
  DataController::sensitivityChanged.clear();
}

TEST_F(DataControllerTest, GenericPrefs) {
  dc().setPref("Levelfailads", 1);
  EXPECT_TRUE(dc().getPrefBool("Levelfailads"));
  // 2 reads as false, so the bool is not simply "non-zero".
  dc().setPref("Levelfailads", 2);
  EXPECT_FALSE(dc().getPrefBool("Levelfailads"));
  EXPECT_EQ(dc().getPref("missing"), 0);
}

}  // namespace
