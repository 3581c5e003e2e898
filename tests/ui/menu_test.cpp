// The main menu's consent and level map, the store and the advertisement panel,
// on small scenes built for each case.

#include <gtest/gtest.h>

#include <string>

#include "ads/AdsController.h"
#include "ads/ScreenAdPresenter.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "game/ApplicationController.h"
#include "game/DataController.h"
#include "game/GameController.h"
#include "tests/support/ads_clock.h"
#include "tests/support/runner.h"
#include "ui/Mainmenu.h"
#include "ui/SettingsPanel.h"
#include "ui/Storemanager.h"

using namespace std::chrono_literals;
using ads_sdk::MobileAds;
using engine::GameObject;
using testing_support::EngineFixture;

namespace {

// Islands count from 0, so the last is 6, which maps to build index 5, the last scene in the list
// below.
constexpr int kIslands = 7;

// Build list: a menu at 1, empty level scenes 2..5 named by index.
class MenuTest : public EngineFixture {
 protected:
  // The order of these calls gives the build indices: the splash scene takes 0 so that the menu
  // lands on 1.
  void SetUp() override {
    eng().addScene("Splash", [](engine::Engine& e) { e.createObject("splash scene"); });
    eng().addScene("MainMenu", [this](engine::Engine& e) { buildMenu(e); });
    for (int b = 2; b <= 5; ++b)
      eng().addScene("Level" + std::to_string(b), [b](engine::Engine& e) { e.createObject("level " + std::to_string(b)); });
  }
  void buildMenu(engine::Engine& e, bool withData = true) {
    if (withData) e.createObject("Data").addComponent<DataController>();
    GameObject& canvas = e.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    // The builder runs again whenever the scene is loaded, so this pointer is renewed each time
    // and one copied before a reload is stale.
    menu = &e.createObject("Menu").addComponent<Mainmenu>();
    menu->SelectedColor = {0, 1, 0, 1};
    menu->DisabledColor = {1, 0, 0, 1};
    for (int k = 0; k < kIslands; ++k) {
      auto& img = e.createObject("Island" + std::to_string(k), &canvas).addComponent<engine::Image>();
      img.sprite = "island/" + std::to_string(k);
      // IslandImages and HighlightedIsland are filled in step: entry k of both belongs to island
      // k.
      menu->IslandImages.push_back(img.handle<engine::Image>());
      menu->HighlightedIsland.push_back("island/" + std::to_string(k) + "/selected");
    }
    // Sets the starting state before the menu runs. Only MainmenuPanel begins visible, so any
    // other panel seen later was opened by the menu.
    auto panel = [&](const char* name, bool active) {
      GameObject& go = e.createObject(name, &canvas);
      go.setActive(active);
      return go.handle();
    };
    menu->PlayMenuPanel = panel("PlayMenu", false);
    menu->MainmenuPanel = panel("MainmenuPanel", true);
    menu->Consent = panel("Consent", false);
    menu->Loading = panel("Loading", false);
    auto& label = e.createObject("Percent", &canvas).addComponent<engine::Text>();
    menu->m_TextLoading = label.handle<engine::Text>();
  }
  void openMenu() {
    eng().openScene(1);
    frames(1);
    // Makes sure the running menu is the one just built. A failed ASSERT here leaves only this
    // helper, not the calling test.
    ASSERT_EQ(Mainmenu::instance.get(), menu);
  }
  // Relies on find() passing over inactive objects, so a hidden panel counts the same as one that
  // does not exist.
  bool active(const char* name) { return eng().find(name) != nullptr; }
  Mainmenu* menu = nullptr;
};

TEST_F(MenuTest, ConsentOnFirstLaunchOnlyThenThePlayMenuDirectly) {
  openMenu();
  EXPECT_TRUE(active("Consent"));
  EXPECT_TRUE(active("MainmenuPanel"));  // left as the scene has it
  EXPECT_FALSE(active("PlayMenu"));

  menu->ConsentAccept();
  EXPECT_EQ(eng().prefs().getInt("ConsentAccepted"), 1);
  EXPECT_FALSE(active("Consent"));
  EXPECT_FALSE(active("MainmenuPanel"));
  EXPECT_TRUE(active("PlayMenu"));

  // Every later start of the menu goes straight to the play menu.
  for (int launch = 0; launch < 2; ++launch) {
    // The engine and its prefs live on across the reload, so the rebuilt menu finds the consent
    // stored above, although its panels start as the builder left them.
    eng().loadScene(1);
    frames(2);
    EXPECT_FALSE(active("Consent"));
    EXPECT_FALSE(active("MainmenuPanel"));
    EXPECT_TRUE(active("PlayMenu"));
  }

  // PlayGame only swaps the two panels back here; levels are started by Play and OnClickSelect.
  menu->PlayGame();
  EXPECT_TRUE(active("MainmenuPanel"));
  EXPECT_FALSE(active("PlayMenu"));
}

TEST_F(MenuTest, StartUpUnlocksAndTintsEveryIslandAndSelectsTheLast) {
  openMenu();
  for (int k = 0; k < kIslands; ++k) {
    SCOPED_TRACE(k);
    // The selected colour on all seven means that none was left locked, since a locked one would
    // show DisabledColor.
    EXPECT_EQ(menu->IslandImages[k]->color, menu->SelectedColor);
    // First launch: island 0 kept the picture of the first display update.
    bool highlighted = k == 0 || k == kIslands - 1;
    EXPECT_EQ(menu->IslandImages[k]->sprite,
              "island/" + std::to_string(k) + (highlighted ? "/selected" : ""));
  }
  EXPECT_EQ(ApplicationController::LastSelectedLevel(), kIslands - 1);
  EXPECT_EQ(ApplicationController::SelectedLevel, kIslands - 1);
}

TEST_F(MenuTest, LevelsMapToBuildIndices) {
  // Levels 0 to 2 and 3 to 5 share build indices 2 to 4. From level 6 on, the index is the level
  // less one: 6 gives 5 and 8 gives 7.
  const int expected[] = {2, 3, 4, 2, 3, 4, 5, 6, 7};
  for (int level = 0; level < int(std::size(expected)); ++level)
    EXPECT_EQ(Mainmenu::LevelBuildIndex(level), expected[level]) << "level " << level;
}

TEST_F(MenuTest, LevelThreeOpensBuildIndexTwoAndASecondChoiceWaits) {
  openMenu();
  menu->OnClickSelect(3);
  EXPECT_TRUE(active("Loading"));
  EXPECT_EQ(ApplicationController::LastSelectedLevel(), 3);
  // Level 1 would open build index 3, so ending on 2 further down shows that this choice did not
  // replace the first.
  menu->OnClickSelect(1);  // refused while the first load runs
  menu->Play();
  EXPECT_EQ(ApplicationController::LastSelectedLevel(), 3);
  // The load spans several frames, so the test steps until the menu's index is left, for at most 3
  // seconds of game time.
  ASSERT_TRUE(stepUntil([&] { return eng().activeSceneIndex() != 1; }, 3));
  EXPECT_EQ(eng().activeSceneIndex(), 2);
  EXPECT_TRUE(active("level 2"));
}

TEST_F(MenuTest, PlayOpensTheLastIslandsSceneAndLockedIslandsDoNothing) {
  openMenu();
  // 8 and -1 both lie outside islands 0 to 6. The two frames after them give a load started by
  // mistake the time to show.
  menu->OnClickSelect(kIslands + 1);  // never unlocked
  menu->OnClickSelect(-1);
  frames(2);
  EXPECT_FALSE(active("Loading"));
  EXPECT_FALSE(menu->loading());

  // Start-up selected island 6, so Play needs no click first and ends on build index 5.
  menu->Play();
  EXPECT_TRUE(active("Loading"));
  ASSERT_TRUE(stepUntil([&] { return eng().activeSceneIndex() != 1; }, 3));
  EXPECT_EQ(eng().activeSceneIndex(), 5);
}

TEST_F(MenuTest, ShortcutsAndThePrivacyPage) {
  openMenu();
  menu->Privacypolicy();
  ASSERT_FALSE(eng().application().openedURLs().empty());
  // Compares just the last 15 characters, the length of the expected ending, so the test does not
  // depend on the host.
  EXPECT_EQ(eng().application().openedURLs().back().substr(eng().application().openedURLs().back().size() - 15),
            "/privacy-policy");
  // The selected island is 6, which would open index 5; arriving at 3 shows that this shortcut
  // does not follow the selection.
  menu->GoalKeeper();
  ASSERT_TRUE(stepUntil([&] { return eng().activeSceneIndex() != 1; }, 3));
  EXPECT_EQ(eng().activeSceneIndex(), 3);
}

TEST_F(MenuTest, WithoutThePlayerDataStoreTheMenuSaysSoAndStillShowsConsent) {
  // Added after the six scenes of SetUp, so it gets index 6, looked up by name below. Its builder
  // leaves out the DataController.
  eng().addScene("Bare", [this](engine::Engine& e) { buildMenu(e, false); });
  eng().openScene(eng().sceneIndex("Bare"));
  frames(1);
  EXPECT_TRUE(logged("Mainmenu: no player data store in the scene"));
  EXPECT_TRUE(active("Consent"));
  EXPECT_EQ(menu->IslandImages[3]->sprite, "island/3");
  menu->OnClickSelect(0);
  EXPECT_FALSE(menu->loading());
}

// ------------------------------------------------------------------ store

class StoreTest : public EngineFixture {
 protected:
  // Stick 2 exists and puck 2 does not, which the test of the shared item needs.
  static constexpr int kSticks = 3, kPucks = 2;  // tabs of different lengths
  void SetUp() override {
    // Nothing wakes until the builder returns, so the store starts with its lists and handles
    // filled, whatever the order of the lines here.
    build([this](engine::Engine& e) {
      data = &e.createObject("Data").addComponent<DataController>();
      GameObject& canvas = e.createObject("Canvas");
      canvas.addComponent<engine::Canvas>();
      store = &e.createObject("Store").addComponent<Storemanager>();
      auto obj = [&](const std::string& name, bool active = true) {
        GameObject& go = e.createObject(name, &canvas);
        go.setActive(active);
        return go.handle();
      };
      store->StorePanel = obj("StorePanel", false);
      store->Camera = obj("StoreCamera", false);
      store->GameplayPanel = obj("Gameplay");
      store->PuckStorePanel = obj("PuckTab");
      store->HockeyStorePanel = obj("HockeyTab");
      store->PuckBtnHighlight = obj("PuckMark");
      store->HockeyBtnHighlight = obj("HockeyMark");
      store->Puck3D = obj("Puck3D");
      store->Hockey3D = obj("Hockey3D");
      store->HockeyBuy = obj("HockeyBuy");
      store->HockeyFree = obj("HockeyFree");
      store->PuckBuy = obj("PuckBuy");
      store->PuckFree = obj("PuckFree");
      store->NormalBtn = "normal";
      store->HighlightBtn = "highlight";
      store->PuckMat = std::make_shared<engine::Material>();
      store->HockeyMat = std::make_shared<engine::Material>();
      for (int k = 0; k < kSticks; ++k) {
        store->HockeyTextures.push_back("stick/" + std::to_string(k));
        // Prices grow with the index: sticks cost 0, 100 and 200, pucks 0 and 50.
        store->HockeyPrice.push_back(100 * k);
        store->HockeyBtn.push_back(e.createObject("S" + std::to_string(k), &canvas).addComponent<engine::Image>().handle<engine::Image>());
        store->HockeylockBtn.push_back(obj("SLock" + std::to_string(k)));
      }
      for (int k = 0; k < kPucks; ++k) {
        store->PuckTextures.push_back("puck/" + std::to_string(k));
        store->PuckPrice.push_back(50 * k);
        store->PuckBtn.push_back(e.createObject("P" + std::to_string(k), &canvas).addComponent<engine::Image>().handle<engine::Image>());
        store->PucklockBtn.push_back(obj("PLock" + std::to_string(k)));
      }
    });
    // Chosen before the first frame, because the store reads them as it starts. The two differ, so
    // a mix-up of the tabs would show in the materials.
    ApplicationController::setSelectedInventoryItemHockey(0);
    ApplicationController::setSelectedInventoryItemPuck(1);
    frames(1);
  }
  // Takes ownership of a stick back, as on a device where it was never bought.
  void relockStick(int k) { eng().prefs().deleteKey("HockeyUnlocked" + std::to_string(k)); }
  // Adds the difference, which may be negative: with 199 held, asking for 450 adds 251.
  void setCoins(int n) { data->AddCoins(n - data->coins()); }
  bool shown(const char* name) { return eng().find(name) != nullptr; }

  DataController* data = nullptr;
  Storemanager* store = nullptr;
};

TEST_F(StoreTest, StartShowsTheChosenItemsAndOwnsEverything) {
  EXPECT_EQ(store->PuckMat->texture, "puck/1");
  EXPECT_EQ(store->HockeyMat->texture, "stick/0");
  EXPECT_EQ(store->HockeyBtn[0]->sprite, "highlight");
  EXPECT_EQ(store->HockeyBtn[1]->sprite, "normal");
  EXPECT_EQ(store->PuckBtn[1]->sprite, "highlight");
  // Nothing was bought in this test, so starting the store is what unlocks the items. Tests that
  // need a locked stick must therefore relock it after SetUp.
  for (int k = 0; k < kSticks; ++k) EXPECT_TRUE(data->GetUnlockHockey(k)) << k;
  for (int k = 0; k < kPucks; ++k) EXPECT_TRUE(data->GetUnlockPuck(k)) << k;

  store->StorePanelStatus(true);
  EXPECT_TRUE(shown("StorePanel"));
  EXPECT_TRUE(shown("StoreCamera"));
  EXPECT_FALSE(shown("Gameplay"));
  EXPECT_EQ(GameController::gameStatus, GameController::GameStatus::Pause);
  // The store opens on the sticks' tab; the pucks' tab shows only after PuckStore().
  EXPECT_TRUE(shown("HockeyTab"));
  EXPECT_FALSE(shown("PuckTab"));
  for (int k = 0; k < kSticks; ++k) EXPECT_FALSE(shown(("SLock" + std::to_string(k)).c_str()));
  store->PuckStore();
  EXPECT_TRUE(shown("PuckTab"));
  EXPECT_TRUE(shown("Puck3D"));
  EXPECT_FALSE(shown("Hockey3D"));
  EXPECT_FALSE(shown("PLock1"));
}

TEST_F(StoreTest, BuyNeedsTheWholePrice) {
  struct Case {
    int coins;
    // Stick 2 costs 200: exactly enough leaves 0, one coin short buys nothing, and 450 leaves 250.
    bool bought;
    int coinsAfter;
  } cases[] = {{200, true, 0}, {199, false, 199}, {450, true, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coins);
    // An earlier round may have bought and chosen the stick, so ownership and choice are both put
    // back before each case.
    relockStick(2);
    ApplicationController::setSelectedInventoryItemHockey(0);
    setCoins(c.coins);
    // Shows the tab again after the relock, so that the stick's lock is visible before it is
    // looked at.
    store->HockeyStore();
    EXPECT_TRUE(shown("SLock2"));
    store->CheckHockey(2);
    EXPECT_TRUE(shown("HockeyBuy"));
    store->BuyHockey();
    // The balance is checked in the component and in the prefs, since a purchase has to reach
    // both.
    EXPECT_EQ(data->coins(), c.coinsAfter);
    EXPECT_EQ(eng().prefs().getInt("coins"), c.coinsAfter);
    EXPECT_EQ(data->GetUnlockHockey(2), c.bought);
    EXPECT_EQ(ApplicationController::SelectedInventoryItemHockey(), c.bought ? 2 : 0);
    EXPECT_EQ(shown("SLock2"), !c.bought);
    EXPECT_EQ(shown("HockeyBuy"), !c.bought);
    EXPECT_EQ(shown("HockeyFree"), !c.bought);
  }
}

TEST_F(StoreTest, ClosingReShowsThePersistedChoice) {
  relockStick(1);
  store->StorePanelStatus(true);
  store->CheckHockey(1);  // looked at, not owned
  // Looking at a stick changes the material at once, but the stored choice stays at 0 because this
  // one is not owned.
  EXPECT_EQ(store->HockeyMat->texture, "stick/1");
  EXPECT_EQ(ApplicationController::SelectedInventoryItemHockey(), 0);
  store->StorePanelStatus(false);
  EXPECT_EQ(store->HockeyMat->texture, "stick/0");
  EXPECT_EQ(store->HockeyBtn[0]->sprite, "highlight");
  EXPECT_EQ(store->PuckMat->texture, "puck/1");
  EXPECT_EQ(GameController::gameStatus, GameController::GameStatus::InGame);
  EXPECT_TRUE(shown("Gameplay"));
  EXPECT_FALSE(shown("StorePanel"));
}

TEST_F(StoreTest, TheShownItemIsSharedByBothTabsAndBoundsAreChecked) {
  // A stick number that the puck tab also has: the puck gift uses it.
  store->CheckHockey(1);
  store->GiftPuck();
  EXPECT_EQ(ApplicationController::SelectedInventoryItemPuck(), 1);

  // A stick number past the puck tab's end: puck buy and gift do nothing.
  setCoins(1000);
  // Puck indices are 0 and 1, so 2 is the first one past the end. The untouched 1000 coins show
  // that the refusal comes before any charge.
  store->CheckHockey(2);
  store->BuyPuck();
  store->GiftPuck();
  EXPECT_EQ(data->coins(), 1000);
  EXPECT_EQ(ApplicationController::SelectedInventoryItemPuck(), 1);
  EXPECT_EQ(store->PuckMat->texture, "puck/1");
  store->CheckPuck(5);  // no such item: nothing changes
  EXPECT_EQ(store->shownItem(), 2);
}

TEST_F(StoreTest, GiftOwnsAndChoosesWithoutCoins) {
  relockStick(2);
  // 10 coins could not pay the price of 200, so ownership below can come from the gift alone.
  setCoins(10);
  store->CheckHockey(2);
  store->GiftHockey();
  EXPECT_TRUE(data->GetUnlockHockey(2));
  EXPECT_EQ(ApplicationController::SelectedInventoryItemHockey(), 2);
  EXPECT_EQ(data->coins(), 10);
  EXPECT_FALSE(shown("HockeyBuy"));
}

// ------------------------------------------------------------------ settings

TEST_F(StoreTest, SettingsSlidersWriteThePlayerDataStore) {
  GameObject& panelObj = eng().createObject("Settings");
  auto& panel = panelObj.addComponent<SettingsPanel>();
  panel.Panel = panelObj.handle();
  auto slider = [&](const char* name, float minV, float maxV, void (SettingsPanel::*set)(float)) {
    auto& s = eng().createObject(name, &panelObj).addComponent<SettingSlider>();
    s.minValue = minV;
    s.maxValue = maxV;
    s.step = 0.05f;
    // The setter is captured by value because the parameter ends with this call, while the panel
    // is held by reference and lives in the scene.
    s.onValueChanged.add([&panel, set](float v) { (panel.*set)(v); });
    return s.handle<SettingSlider>();
  };
  panel.MusicSlider = slider("Music", 0, 1, &SettingsPanel::SetMusic);
  panel.EffectsSlider = slider("Effects", 0, 1, &SettingsPanel::SetEffects);
  panel.SensitivitySlider = slider("Sensitivity", 0.25f, 2, &SettingsPanel::SetSensitivity);
  // Set before the panel's first frame, so the slider has to pick up the stored value as it
  // starts. Sensitivity is left alone and shows its default of 1.
  data->setMusicVolume(0.4f);
  frames(1);
  EXPECT_FLOAT_EQ(panel.MusicSlider->value(), 0.4f);
  EXPECT_FLOAT_EQ(panel.SensitivitySlider->value(), 1.0f);

  // 0.73 is 14.6 steps of 0.05 and rounds to 15, giving 0.75. The other two fall outside their
  // ranges and end at 0 and 2.
  panel.MusicSlider->setValue(0.73f);   // snaps to the step
  panel.EffectsSlider->setValue(-1.0f);  // clamps
  panel.SensitivitySlider->setValue(5.0f);
  // The fallback of -1 lies outside every slider's range, so a key that was never written fails
  // the check.
  EXPECT_NEAR(eng().prefs().getFloat("music", -1), 0.75f, 1e-5);
  EXPECT_FLOAT_EQ(eng().prefs().getFloat("sfx", -1), 0.0f);
  EXPECT_FLOAT_EQ(eng().prefs().getFloat("sensitivity", -1), 2.0f);
}

TEST_F(StoreTest, RenderScaleButtonStepsThroughItsChoicesAndKeepsThem) {
  GameObject& panelObj = eng().createObject("Settings");
  auto& panel = panelObj.addComponent<SettingsPanel>();
  auto& label = eng().createObject("Choice", &panelObj).addComponent<engine::Text>();
  panel.RenderScaleLabel = label.handle<engine::Text>();
  frames(1);
  EXPECT_EQ(label.text, "100%");
  // Begins at 100%, so the first press gives 85%. A scale of 0 stands for Auto, and the fifth
  // press comes round to 100%.
  const std::pair<float, const char*> steps[] = {{0.85f, "85%"}, {0.7f, "70%"}, {0.5f, "50%"}, {0.0f, "Auto"},
                                                 {1.0f, "100%"}};
  for (auto [scale, text] : steps) {
    panel.NextRenderScale();
    EXPECT_FLOAT_EQ(eng().renderScale, scale);
    EXPECT_FLOAT_EQ(eng().prefs().getFloat(SettingsPanel::kRenderScaleKey, -1), scale);
    EXPECT_EQ(label.text, text);
  }
  eng().renderScale = 0.6f;  // from the command line: the nearest choice is the one stepped from
  // As floats, 0.6 is a hair nearer to 0.7 than to 0.5 (0.09999996 against 0.10000002), so the
  // step goes from 0.7 to 0.5.
  panel.NextRenderScale();
  EXPECT_FLOAT_EQ(eng().renderScale, 0.5f);
}

// ------------------------------------------------------------------ ads

class AdPanelTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Short enough to fall within the 10 ms of one settle() round. The network settings are shared
    // by the process, so they are set before the controller's first frame.
    MobileAds::network().loadTime = 2ms;
    MobileAds::network().countdownSeconds = 3;
    MobileAds::network().failLoads = false;
    presenter_ = ScreenAdPresenter::install(eng());
    ads = &eng().createObject("Ads").addComponent<AdsController>();
    frames(1);
  }
  void TearDown() override {
    // The presenter goes first, then pending notifications are flushed and given a frame while the
    // engine still exists. The statics outlive the engine and are reset last, for the next test.
    presenter_.reset();
    MobileAds::flush();
    frames(1);
    EngineFixture::TearDown();
    AdsController::_instance.reset();
    ApplicationController::_RewardTriggerValue = RewardTriggers::Revive;
  }
  void settle() { adsClock_.settle(eng(), frameDelta); }
  // As a member it is constructed before SetUp and destroyed after TearDown, so loads and the
  // final flush all run on the manual clock.
  testing_support::ManualAdsClock adsClock_;
  AdsController* ads = nullptr;
  std::unique_ptr<ScreenAdPresenter::Installation> presenter_;
};

TEST_F(AdPanelTest, PanelCountsDownThenTheRewardGivesTheShownStoreItem) {
  relockStick(2);
  store->CheckHockey(2);
  // Decides which reward is handed out, so it is set before the advertisement is asked for.
  ApplicationController::_RewardTriggerValue = RewardTriggers::UnlockHockey;
  ads->ShowPriorityRewardedAds();  // first call: load only
  settle();
  EXPECT_EQ(eng().find("Advertisement"), nullptr);
  ads->ShowPriorityRewardedAds();
  settle();
  GameObject* panel = eng().find("Advertisement");
  ASSERT_NE(panel, nullptr);
  auto* overlay = panel->getComponent<AdOverlay>();
  ASSERT_NE(overlay, nullptr);
  // The 3 is the countdownSeconds given to the network in SetUp.
  EXPECT_EQ(overlay->countdownText->text, "Reward in 3");
  EXPECT_FALSE(overlay->closeButton->activeSelf());
  EXPECT_EQ(panel->getComponent<engine::Canvas>()->sortOrder, AdOverlay::kSortOrder);

  // Game time stopped (a paused level) does not hold the countdown.
  eng().setTimeScale(0);
  // Steps just past the 3 seconds. This moves the frames and not the SDK's clock, so the overlay
  // earns the reward by itself and the settle() below carries it to the store.
  seconds(3.1);
  eng().setTimeScale(1);
  EXPECT_TRUE(overlay->rewardEarned());
  EXPECT_TRUE(overlay->closeButton->activeSelf());
  settle();
  EXPECT_TRUE(data->GetUnlockHockey(2));
  EXPECT_EQ(ApplicationController::SelectedInventoryItemHockey(), 2);

  // The close button is a real button over everything.
  engine::UISystem::get().layout();
  // The layout above gives the button its current place. The click goes through the pointer input,
  // so anything lying over the button would take it instead.
  click(overlay->closeButton->getComponent<engine::RectTransform>()->screenRect().center());
  frames(1);
  EXPECT_EQ(eng().find("Advertisement"), nullptr);
  // Two rounds leave time for the closing to arrive and then for the load that it starts.
  settle();
  settle();
  ASSERT_TRUE(ads->rewardedAd);  // closing asked for the next one
  EXPECT_TRUE(ads->rewardedAd->CanShowAd());
}

TEST_F(AdPanelTest, AStoreRewardWithNoStoreIsLoggedAndDropped) {
  // The object is gone after the next frame, and the fixture's store pointer must not be used from
  // then on.
  eng().destroy(store->gameObject());
  frames(1);
  ApplicationController::_RewardTriggerValue = RewardTriggers::UnlockPuck;
  // Called directly, with no advertisement shown, so only the handing out of the reward is tested.
  ads->OncompleteRewarded();
  EXPECT_TRUE(logged("A store reward arrived with no store open; dropped"));
}

}  // namespace
