// The game's own splash and main menu scenes, played through the pointer the
// way a player meets them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "SSO/SSOSettings.h"
#include "account/DeveloperCorner.h"
#include "ads/AdsController.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/font.h"
#include "engine/settings.h"
#include "engine/ui.h"
#include "game/ApplicationController.h"
#include "game/DataController.h"
#include "scenes/build_list.h"
#include "scenes/menu_scenes.h"
#include "scenes/sample_screen.h"
#include "scenes/store.h"
#include "tests/support/ads_clock.h"
#include "tests/support/runner.h"
#include "ui/AnalyticsSdk.h"
#include "ui/Mainmenu.h"
#include "ui/MenuBot.h"
#include "account/SSOManager.h"
#include "ui/Storemanager.h"

using engine::GameObject;
using testing_support::EngineFixture;

namespace {

// Reads a label late in every frame, after the timed sequences and before a
// scene switch at the frame's end.
class LabelProbe : public engine::Component {
 public:
  // A handle rather than a plain pointer: it tests false once the label is destroyed with its
  // scene, so the probe goes quiet instead of reading a dead object.
  engine::Handle<engine::Text> label;
  // Borrowed from the test and written without a null check, so it has to be set before the first
  // frame in which label has text.
  std::vector<int>* seen = nullptr;
  void lateUpdate() override {
    // std::stoi reads the leading digits and ignores the rest, so "90%" gives 90. It throws on an
    // empty text, hence the check before it.
    if (label && !label->text.empty()) seen->push_back(std::stoi(label->text));
  }
};

// Opens scenes by build index: 0 is the splash, 1 the main menu. Preferences, static flags and
// singletons outlive a scene switch, so a test sets the ones it depends on before opening the
// scene.
class LaunchFlowTest : public EngineFixture {
 protected:
  void SetUp() override { scenes::registerScenes(eng()); }
  // The order matters: the advertising queue is flushed and one more frame runs while the engine
  // is still up, then the base fixture takes it down. The static instance and the bot's switch are
  // not part of the engine, so they are cleared here or the next test would start with them. Other
  // statics are left to the test that changes them.
  void TearDown() override {
    ads_sdk::MobileAds::flush();
    frames(1);
    EngineFixture::TearDown();
    AdsController::_instance.reset();
    MenuBot::enabled = false;
  }
  // Null covers both a missing object and an inactive one: MenuRoot is null here while the store
  // is open and is found again after Close.
  GameObject* shown(const char* name) { return eng().find(name); }
  // Taps the centre of an active element, as a player would.
  void tap(const char* name) {
    // A failed ASSERT in a helper returns from the helper only. The test goes on after a missed
    // tap, and its own later checks fail too.
    GameObject* go = eng().find(name);
    ASSERT_NE(go, nullptr) << name;
    // An element switched on just before may not have its place yet, so the layout is brought up
    // to date before its rectangle is read.
    engine::UISystem::get().layout();
    auto* rt = go->getComponent<engine::RectTransform>();
    ASSERT_NE(rt, nullptr) << name;
    click(rt->screenRect().center());
    frames(1);
  }
  // Also reopens the menu when it is already the active scene. Objects are built anew while
  // preferences stay, which is how a later launch is imitated.
  void openMenu() {
    eng().openScene(1);
    frames(2);
  }
};

TEST_F(LaunchFlowTest, SplashForTwoSecondsThenLoadingThenTheMenu) {
  // Switched off first because the analytics object is shared by the whole process: the true read
  // further down can then only come from this launch.
  analytics_sdk::Analytics::instance().SetAnalyticsCollectionEnabled(false);
  eng().openScene(0);
  frames(1);
  EXPECT_TRUE(shown("Splash"));
  EXPECT_FALSE(shown("Loading"));
  // The two checks bracket the two seconds: after one frame and 1.95 s the splash is still up, and
  // 0.1 s later, at just over 2.05 s, it is gone.
  seconds(1.95);
  EXPECT_TRUE(shown("Splash"));
  seconds(0.1);
  EXPECT_FALSE(shown("Splash"));
  ASSERT_TRUE(shown("Loading"));
  auto* label = eng().find("Loading")->transform().find("Band/Percent")->gameObject().getComponent<engine::Text>();
  ASSERT_NE(label, nullptr);

  // The label climbs to 90% and stops there until the switch.
  std::vector<int> seen;
  // Added and filled in between two frames, so lateUpdate never runs with only one of its fields
  // set.
  auto& probe = eng().createObject("Probe").addComponent<LabelProbe>();
  probe.label = label->handle<engine::Text>();
  probe.seen = &seen;
  ASSERT_TRUE(stepUntil([&] { return eng().activeSceneIndex() == 1; }, 5));
  ASSERT_FALSE(seen.empty());
  // Equal neighbours are allowed, since several frames may show the same percentage: 0, 0, 3, 3, 7
  // passes, while 3, 2 fails.
  for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_LE(seen[k - 1], seen[k]);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 90);

  frames(2);
  EXPECT_NE(Mainmenu::instance.get(), nullptr);
  EXPECT_TRUE(shown("Consent"));
  analytics_sdk::Analytics::instance().drain();
  EXPECT_TRUE(analytics_sdk::Analytics::instance().collectionEnabled());
  // The run-long controllers came through; the menu's own copies removed themselves.
  EXPECT_EQ(eng().findObjectsOfType<AdsController>().size(), 1u);
  EXPECT_EQ(eng().findObjectsOfType<ApplicationController>().size(), 1u);
  // One survivor is not enough: the static instance must also point at it and not at a copy that
  // removed itself.
  EXPECT_EQ(AdsController::Instance(), eng().findObjectOfType<AdsController>());
}

TEST_F(LaunchFlowTest, ConsentOnceThenAnIslandOpensItsLevel) {
  openMenu();
  ASSERT_TRUE(shown("Consent"));
  tap("Accept");
  EXPECT_FALSE(shown("Consent"));
  EXPECT_TRUE(shown("PlayMenuPanel"));
  auto* menu = Mainmenu::instance.get();
  ASSERT_NE(menu, nullptr);
  for (auto& island : menu->IslandImages) EXPECT_EQ(island->color, menu->SelectedColor);

  // A later launch skips consent.
  openMenu();
  EXPECT_FALSE(shown("Consent"));
  EXPECT_TRUE(shown("PlayMenuPanel"));

  // The island's number is not the build index: Island3 records level 3 as the selection, yet the
  // scene that opens has index 2.
  tap("Island3");
  EXPECT_TRUE(shown("Loading"));
  ASSERT_TRUE(stepUntil([&] { return eng().activeSceneIndex() != 1; }, 5));
  EXPECT_EQ(eng().activeSceneIndex(), 2);
  EXPECT_EQ(ApplicationController::LastSelectedLevel(), 3);
}

TEST_F(LaunchFlowTest, StoreBuyWithExactCoinsAndCloseBackToTheMenu) {
  // Stored before the menu opens, so the menu starts on its play panel with no consent screen in
  // the way of the taps.
  eng().prefs().setInt("ConsentAccepted", 1);
  openMenu();
  tap("StoreButton");
  ASSERT_TRUE(shown("StorePanel"));
  EXPECT_FALSE(shown("MenuRoot"));
  EXPECT_TRUE(shown("StoreCamera"));
  EXPECT_EQ(engine::Camera::main(), shown("StoreCamera")->getComponent<engine::Camera>());

  // A stick this device has not bought yet.
  eng().prefs().deleteKey("HockeyUnlocked1");
  auto* data = DataController::instance();
  ASSERT_NE(data, nullptr);
  // Adding the difference sets the balance to one coin below the price whatever it was before.
  // With a price of 500 and 120 coins held, it adds 379 and leaves 499.
  data->AddCoins(scenes::kStoreStickPrices[1] - 1 - data->coins());
  tap("Item1");
  ASSERT_TRUE(shown("HockeyBuy"));
  tap("HockeyBuy");
  EXPECT_EQ(data->coins(), scenes::kStoreStickPrices[1] - 1);
  EXPECT_FALSE(data->GetUnlockHockey(1));
  // Exactly the price now. The same button that changed nothing one coin earlier takes the whole
  // balance, unlocks the stick and selects it.
  data->AddCoins(1);
  tap("HockeyBuy");
  EXPECT_EQ(data->coins(), 0);
  EXPECT_TRUE(data->GetUnlockHockey(1));
  EXPECT_EQ(ApplicationController::SelectedInventoryItemHockey(), 1);
  EXPECT_EQ(Storemanager::instance->HockeyMat->texture, "stick/1");

  tap("Close");
  EXPECT_FALSE(shown("StorePanel"));
  EXPECT_TRUE(shown("MenuRoot"));
  // Closing the store must not put an earlier stick back on the material.
  EXPECT_EQ(Storemanager::instance->HockeyMat->texture, "stick/1");
}

TEST_F(LaunchFlowTest, FreeButtonWatchesAnAdvertisementForTheShownItem) {
  testing_support::ManualAdsClock adsClock;
  ads_sdk::MobileAds::network().loadTime = std::chrono::milliseconds(2);
  ads_sdk::MobileAds::network().countdownSeconds = 0;
  eng().prefs().setInt("ConsentAccepted", 1);
  openMenu();
  tap("StoreButton");
  tap("PucksTab");
  // Removed before the item is tapped, so that the tap finds the puck locked and offers the free
  // button.
  eng().prefs().deleteKey("PuckUnlocked5");
  tap("Item5");
  ASSERT_TRUE(shown("PuckFree"));
  auto settle = [&] { adsClock.settle(eng(), frameDelta, 3); };
  // Opening the store asked for an advertisement, so the first tap shows it.
  settle();
  ASSERT_TRUE(AdsController::Instance()->rewardedAd);
  tap("PuckFree");
  settle();
  EXPECT_TRUE(DataController::instance()->GetUnlockPuck(5));
  EXPECT_EQ(ApplicationController::SelectedInventoryItemPuck(), 5);
  EXPECT_FALSE(shown("PuckFree"));
  // The test adds no coins, so a balance of 0 shows that the reward unlocked the puck itself and
  // was not paid out as coins.
  EXPECT_EQ(DataController::instance()->coins(), 0);
  // Leaving the store puts the reward back on the revive.
  tap("Close");
  EXPECT_EQ(ApplicationController::_RewardTriggerValue, RewardTriggers::Revive);
}

TEST_F(LaunchFlowTest, SettingsSliderSetsTheMusicVolume) {
  eng().prefs().setInt("ConsentAccepted", 1);
  openMenu();
  tap("SettingsButton");
  ASSERT_TRUE(shown("Settings"));
  // The child lookup gives null for a missing path, so it is tested before its object is taken; a
  // renamed node then fails the assertion below instead of crashing.
  GameObject* track = eng().find("Settings")->transform().find("Card/Face/Music/Track")
                          ? &eng().find("Settings")->transform().find("Card/Face/Music/Track")->gameObject()
                          : nullptr;
  ASSERT_NE(track, nullptr);
  engine::UISystem::get().layout();
  engine::Rect r = track->getComponent<engine::RectTransform>()->screenRect();
  // Pressed at 90% and dragged to 50%: a slider that followed only the press would store about
  // 0.9. The default of -1 makes a value that was never stored fail as well.
  press({r.min.x + r.width() * 0.9f, r.center().y});
  drag({r.min.x + r.width() * 0.5f, r.center().y});
  release({r.min.x + r.width() * 0.5f, r.center().y});
  frames(1);
  EXPECT_NEAR(eng().prefs().getFloat("music", -1), 0.5f, 0.051f);
  tap("Done");
  EXPECT_FALSE(shown("Settings"));
}

TEST_F(LaunchFlowTest, MenuMusicLoopsAndButtonsSound) {
  eng().prefs().setInt("ConsentAccepted", 1);
  openMenu();
  auto* music = eng().find("Menu Sound")->getComponent<engine::AudioSource>();
  // The music is made off the main thread; the menu runs meanwhile.
  for (int k = 0; k < 2000 && !music->isPlaying(); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frames(1);
  }
  EXPECT_TRUE(music->isPlaying());
  EXPECT_TRUE(music->loop);
  EXPECT_EQ(music->clip->name(), "music_menu");

  auto clicking = [&](const char* clipName) {
    for (auto* s : eng().findObjectsOfType<engine::AudioSource>())
      if (s->clip && s->clip->name() == clipName && s->isPlaying()) return true;
    return false;
  };
  EXPECT_FALSE(clicking("click"));
  tap("SettingsButton");
  EXPECT_TRUE(clicking("click"));
  tap("Done");
  EXPECT_TRUE(clicking("back"));
  // The store's buttons sound through the menu's controller too.
  frames(30);
  tap("StoreButton");
  // Time for the store button's own click to die away, so that the click looked for below belongs
  // to the tab.
  frames(30);
  tap("PucksTab");
  EXPECT_TRUE(shown("PuckStorePanel"));
  EXPECT_TRUE(clicking("click"));
}

TEST_F(LaunchFlowTest, TheBotAcceptsConsentAndPicksALevelOnTheMap) {
  // The bot's settings are in place before the menu opens. From there the test taps nothing and
  // only lets frames run.
  MenuBot::enabled = true;
  MenuBot::level = 4;
  openMenu();
  ASSERT_TRUE(stepUntil([&] { return eng().activeSceneIndex() != 1; }, 10));
  EXPECT_EQ(eng().activeSceneIndex(), Mainmenu::LevelBuildIndex(4));
  EXPECT_EQ(eng().prefs().getInt("ConsentAccepted"), 1);
  EXPECT_TRUE(logged("autoplay: accepting consent"));
}

TEST_F(LaunchFlowTest, TheDevelopersCornerShowsWithTheFlagOrADeveloperLoginAndAnExplicitFalseWins) {
  // The flag has three states. Absent, the developer login decides: login.json alone shows the
  // corner. Present, the flag decides: false hides it even with the same login. Only whether the
  // login is empty counts here, so no such file is needed.
  struct Case {
    const char* name;
    const char* settings;
    bool shown;
  } cases[] = {
      {"neither", R"({})", false},
      {"the flag", R"({"account": {"developerCorner": true}})", true},
      {"a developer login", R"({"sso": {"developerLogin": "login.json"}})", true},
      {"the flag off, a developer login", R"({"account": {"developerCorner": false}, "sso": {"developerLogin": "login.json"}})",
       false},
      {"the flag off", R"({"account": {"developerCorner": false}})", false},
  };
  eng().prefs().setInt("ConsentAccepted", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded first because the decision below reads these settings, and the menu has to be opened
    // after that decision to be built with or without the button.
    engine::Settings::loadText(c.settings);
    // As start-up decides it.
    scenes::sampleScreenInMenu =
        DeveloperCornerEnabled(!Tessra::SSO::SSOSettings::fromSettingsFile().developerLogin.empty());
    openMenu();
    EXPECT_EQ(shown("SampleScreenButton") != nullptr, c.shown);
    if (c.shown) {
      EXPECT_FALSE(shown("SampleScreen"));
      tap("SampleScreenButton");
      EXPECT_TRUE(shown("SampleScreen"));
    }
  }
  // The static and the loaded settings would otherwise carry the last case over into later tests.
  scenes::sampleScreenInMenu = false;
  engine::Settings::reset();
}


// The account screens at a desktop window and at phone-sized ones (landscape and
// portrait): every button of the developer corner and the account screens lies on
// the screen, its caption fits it, nothing it can be tapped for lies under another
// element, and the delete confirmation covers the profile card it opens over.
TEST_F(LaunchFlowTest, TheAccountScreensFitTheWindowAtDesktopAndPhoneSizes) {
  engine::UISystem::get(eng()).setFontMetrics(engine::makeFontMetrics());
  eng().prefs().setInt("ConsentAccepted", 1);
  scenes::sampleScreenInMenu = true;
  auto rectOf = [&](GameObject& go) { return go.getComponent<engine::RectTransform>()->screenRect(); };
  auto overlaps = [](const engine::Rect& a, const engine::Rect& b) { return !engine::Rect::intersect(a, b).empty(); };
  for (glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(844, 390), glm::ivec2(720, 1280)}) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    // Set before the menu opens, so each round builds and lays out a fresh scene at its own size.
    eng().screenWidth = size.x;
    eng().screenHeight = size.y;
    openMenu();
    engine::UISystem& ui = engine::UISystem::get(eng());
    const engine::Rect screen{{0, 0}, glm::vec2(size)};
    auto checkButtons = [&](GameObject& under) {
      ui.layout();
      for (auto* b : under.getComponentsInChildren<engine::Button>()) {
        SCOPED_TRACE(b->gameObject().name());
        engine::Rect r = rectOf(b->gameObject());
        // The overlap equals the button only when the button lies wholly inside. At a width of
        // 844, one spanning 800 to 860 is cut to 800 to 844 and fails.
        EXPECT_EQ(engine::Rect::intersect(r, screen), r) << "on the screen";
        engine::Transform* caption = b->transform().find("Caption");
        if (!caption) continue;
        auto* text = caption->gameObject().getComponent<engine::Text>();
        float width = b->gameObject().getComponent<engine::RectTransform>()->rect().width();
        // Keeps 16 units free beside the caption: a button 200 wide takes a text of at most 184.
        EXPECT_LE(text->preferredWidth(ui.fontMetrics()), width - 16) << "\"" << text->text << "\" fits its button";
      }
    };

    // The developer corner's button: clear of the islands, their tags and the play buttons.
    GameObject* backend = shown("SampleScreenButton");
    ASSERT_NE(backend, nullptr);
    GameObject& play = *shown("PlayMenuPanel");
    checkButtons(play);
    for (auto* b : play.getComponentsInChildren<engine::Button>()) {
      // The button would overlap itself.
      if (&b->gameObject() == backend) continue;
      EXPECT_FALSE(overlaps(rectOf(*backend), rectOf(b->gameObject()))) << b->gameObject().name();
      if (engine::Transform* tag = b->transform().find("Tag")) {
        EXPECT_FALSE(overlaps(rectOf(*backend), rectOf(tag->gameObject()))) << b->gameObject().name() << " tag";
      }
    }

    // The sample screen: the operations between the form and the results.
    tap("SampleScreenButton");
    GameObject* sample = shown("SampleScreen");
    ASSERT_NE(sample, nullptr);
    checkButtons(*sample);
    engine::Rect form = rectOf(sample->transform().find("CustomEvent")->gameObject());
    engine::Rect results = rectOf(sample->transform().find("Results")->gameObject());
    for (auto* b : sample->transform().find("Operations")->gameObject().getComponentsInChildren<engine::Button>()) {
      EXPECT_FALSE(overlaps(rectOf(b->gameObject()), form)) << b->gameObject().name();
      EXPECT_FALSE(overlaps(rectOf(b->gameObject()), results)) << b->gameObject().name();
    }
    sample->setActive(false);

    // The account screens, all opened.
    SSOManager* account = SSOManager::SSM.get();
    ASSERT_NE(account, nullptr);
    // Each screen is switched on before its buttons are checked, and all stay on until the cards
    // have been compared.
    for (auto* h : {&account->LoginScreen, &account->ProfileScreen, &account->DeletePopup, &account->ClaimRewards}) {
      (*h)->setActive(true);
      checkButtons(**h);
    }
    engine::Rect profileCard = rectOf(account->ProfileScreen->transform().find("Card")->gameObject());
    for (auto* over : {&account->DeletePopup, &account->ClaimRewards}) {
      engine::Rect card = rectOf((*over)->transform().find("Card")->gameObject());
      // The overlap equals the profile card only if the other card contains it completely; a
      // partial cover gives a smaller rectangle.
      EXPECT_EQ(engine::Rect::intersect(profileCard, card), profileCard) << (*over)->name() << " covers the profile card";
    }
    for (auto* h : {&account->LoginScreen, &account->ProfileScreen, &account->DeletePopup, &account->ClaimRewards})
      (*h)->setActive(false);
  }
  scenes::sampleScreenInMenu = false;
}


// The screenshot tour taps through the account screens with the pointer: each
// moment comes in order, each screen it opened is closed again, and the run ends.
TEST_F(LaunchFlowTest, TheAccountTourShowsEachAccountScreenThenQuits) {
  eng().prefs().setInt("ConsentAccepted", 1);
  eng().prefs().setInt(SSOManager::kLoginKey, 1);  // as a launch still logged in
  MenuBot::enabled = true;
  MenuBot::accountTour = true;
  scenes::sampleScreenInMenu = true;
  openMenu();
  std::vector<std::string> moments;
  bool deleteSeen = false;
  // The condition also does the collecting: it takes the new moments after each step and notes
  // which screens are up when the delete moment arrives, since both are closed again by the end.
  ASSERT_TRUE(stepUntil([&] {
    for (auto& m : eng().application().takeMoments()) {
      moments.push_back(m);
      if (m == "account-delete") deleteSeen = shown("DeletePopup") && shown("ProfileScreen");
    }
    return eng().application().quitRequested();
  }, 30));
  // Compares the whole list, so a missing, repeated or swapped moment fails.
  EXPECT_EQ(moments, (std::vector<std::string>{"account-menu", "account-menu-logged-in", "account-profile",
                                               "account-delete", "account-rewards", "account-sample"}));
  EXPECT_TRUE(deleteSeen) << "the confirmation over the profile screen";
  EXPECT_FALSE(shown("DeletePopup"));
  EXPECT_FALSE(shown("ProfileScreen"));
  EXPECT_FALSE(shown("ClaimRewards"));
  // The sample screen is the last stop and is still open when the tour asks to quit.
  EXPECT_TRUE(shown("SampleScreen"));
  // The fixture's TearDown switches off only MenuBot::enabled, so the tour flag is put back here.
  MenuBot::accountTour = false;
  scenes::sampleScreenInMenu = false;
}

}  // namespace
