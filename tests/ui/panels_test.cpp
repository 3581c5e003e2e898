// The loading screen and its percentage, and the in-level result and pause panels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/settings.h"
#include "engine/ui.h"
#include "GamingApi/GamingAPIController.h"
#include "game/DataController.h"
#include "game/GameController.h"
#include "tests/support/runner.h"
#include "tests/support/support_fixture.h"
#include "ui/IngameController.h"
#include "ui/LoadProgress.h"
#include "ui/LoadingController.h"
#include "ui/PauseController.h"

using engine::GameObject;
using engine::Handle;
using testing_support::clip;
using testing_support::EngineFixture;
using testing_support::h;
using testing_support::SupportTest;

namespace {

// ---------------------------------------------------------------- progress loop

TEST(ProgressLoop, PercentRoundsHalvesToEven) {
  // The text is rounded to a whole percent, and a tie goes to the even neighbour. Both ties are
  // exact in binary, so 42.5 drops to 42 while 43.5 rises to 44; rounding halves up would give 43
  // in the first row and fail. 89.99999 shows that a product just under the end still reads 90%.
  struct Case {
    float product;
    const char* text;
  };
  for (auto c : std::vector<Case>{{42.5f, "42%"},
                                  {43.5f, "44%"},
                                  {0.0f, "0%"},
                                  {44.9f, "45%"},
                                  {89.99999f, "90%"},
                                  {90.0f, "90%"}})
    EXPECT_EQ(ProgressPercentText(c.product), c.text) << c.product;
}

// Drives LoadingController against real scenes. The loading screen is built as part of the scene,
// so it goes away with it, and tests tell that a load has finished by the old scene's marker
// object disappearing. PanelTest reuses this fixture as the base of a full level.
class LoadingTest : public SupportTest {
 protected:
  // Level scene 3 with a loading screen (alpha 0) and its label.
  void openLevel(int index = 3) {
    // Scenes 0 and 1 get no loading screen, so panelAlpha() and label() have nothing to read once
    // a test has moved on to scene 1.
    addScenes([](engine::Engine& e, int i) {
      if (i < 2) return;
      auto& panel = e.createObject("LoadingPanel");
      panel.addComponent<engine::CanvasGroup>().alpha = 0;
      auto& label = e.createObject("LoadingText", &panel).addComponent<engine::Text>();
      auto& loader = e.createObject("Loader").addComponent<LoadingController>();
      loader.LoadingPanel = panel.handle();
      loader.m_TextLoading = label.handle<engine::Text>();
    });
    eng().openScene(index);
    frames(1);
  }
  // The lookup is not checked for null, so call this only while a scene with index 2 or higher is
  // open.
  float panelAlpha() {
    return eng().find("LoadingPanel")->getComponent<engine::CanvasGroup>()->alpha;
  }
  std::string label() { return eng().find("LoadingText")->getComponent<engine::Text>()->text; }
  // Null means that scene is not loaded. Waiting for marker(3) to vanish proves the level was
  // really torn down, whichever scene replaces it.
  GameObject* marker(int i) { return eng().find("scene " + std::to_string(i)); }
};

// Reads the label late in every frame, after the sequences have run.
struct LabelProbe : engine::Component {
  Handle<engine::Text> label;
  std::vector<int>* shown = nullptr;
  // The handle is tested first because the label dies with its scene. Empty text is skipped
  // because std::stoi throws when it finds no digits; with "42%" it stops at the percent sign and
  // gives 42.
  void lateUpdate() override {
    if (label && !label->text.empty()) shown->push_back(std::stoi(label->text));
  }
};

TEST_F(LoadingTest, LabelClimbsToNinetyThenTheSceneSwitches) {
  openLevel();
  ASSERT_EQ(LoadingController::instance.get(), eng().findObjectOfType<LoadingController>());
  std::vector<int> shown;
  auto& probe = eng().createObject("Probe").addComponent<LabelProbe>();
  probe.label = LoadingController::instance->m_TextLoading;
  probe.shown = &shown;
  // The panel must be opaque as soon as this call returns, which is why the alpha is read before
  // another frame runs.
  LoadingController::instance->LoadScene(1);
  EXPECT_FLOAT_EQ(panelAlpha(), 1.0f);

  ASSERT_TRUE(stepUntil([&] { return eng().activeSceneIndex() == 1; }, 2.0));
  EXPECT_NE(marker(1), nullptr);
  // With fewer than three readings the order check below would say next to nothing. Equal
  // neighbours still count as sorted, so a percentage that stays on screen for several frames is
  // fine.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(shown.back(), 90) << "the label ends at 90%, never 100%";
  EXPECT_LT(shown.front(), 90);
}

TEST_F(LoadingTest, ScreenShowsBeforeTheFirstFrameEvenForAnInstantLoad) {
  // With no load time there is no progress to wait for, so the panel has to be shown by LoadScene
  // itself and not by the loop that follows.
  eng().asyncLoadSeconds = 0;
  openLevel();
  LoadingController::instance->LoadScene(2);
  EXPECT_FLOAT_EQ(panelAlpha(), 1.0f);
  EXPECT_EQ(label(), "");  // the loop waits one frame before it starts
  ASSERT_TRUE(stepUntil([&] { return marker(3) == nullptr; }, 1.0));
  EXPECT_EQ(eng().activeSceneIndex(), 2);
}

TEST_F(LoadingTest, SecondLoadWhileLoadingIsIgnored) {
  openLevel();
  LoadingController::instance->LoadScene(1);
  // Three frames put the first load well under way. The later request for scene 4 must neither
  // replace it nor queue behind it, so the level ends in scene 1.
  frames(3);
  LoadingController::instance->LoadScene(4);
  ASSERT_TRUE(stepUntil([&] { return marker(3) == nullptr; }, 2.0));
  EXPECT_EQ(eng().activeSceneIndex(), 1);
}

// ---------------------------------------------------------------- in-level panels

class PanelTest : public LoadingTest {
 protected:
  // Raw pointers into the level that level() has just built. They do not outlive that scene, so
  // the tests that loop take a fresh Level on each turn.
  struct Level {
    IngameController* ui = nullptr;
    PauseController* pause = nullptr;
    GameController* game = nullptr;
    engine::Component* host = nullptr;  // runs the result sequence, like the projectile
  };
  // The level scene (index 3): loading screen, store, panels, controller, pause panel.
  Level level(bool withStore = true, bool withPanels = true) {
    // The scene is opened first because everything below is added on top of it.
    openLevel();
    Level l;
    if (withStore) addStore();
    auto& ui = eng().createObject("Canvas").addComponent<IngameController>();
    // The names matter: shown() later looks for them among the children of Canvas. That is also
    // why the pause panel is created here although PauseController sits on an object of its own.
    auto add = [&](const char* name, bool active) {
      auto& o = eng().createObject(name, &ui.gameObject());
      o.setActive(active);
      return o.handle();
    };
    ui.LevelIndicator = add("HUD", true);
    if (withPanels) {
      ui.LevelComplete = add("Complete", false);
      ui.LevelFail = add("Fail", false);
    }
    auto& opener =
        eng().createObject("PanelSound").addComponent<engine::AudioSource>(clip("panel"));
    opener.playOnAwake = false;
    ui.Panelopener = h(opener);
    auto& game = eng().createObject("GameController").addComponent<GameController>();
    ui.gameController = h(game);
    auto& pause = eng().createObject("Pause").addComponent<PauseController>();
    pause.PausePanel = add("PausePanel", false);
    l.ui = &ui;
    l.pause = &pause;
    l.game = &game;
    // A bare component on a separate object. The result sequence switches the GameController
    // object off at once, so the sequence is run from somewhere else.
    l.host = &eng().createObject("Puck").addComponent<engine::Component>();
    // The backend client, without a sign-on manager (so it announces nothing).
    if (!eng().findObjectOfType<GamingAPI::GamingAPIController>())
      eng().createObject("GamingAPIController").addComponent<GamingAPI::GamingAPIController>();
    // The request counts are static and would carry over between levels. Resetting them lets every
    // case expect exactly 0 or 1 custom events instead of a running total.
    GamingAPI::GamingAPIController::ResetForTests();
    frames(1);
    return l;
  }
  // Custom events the result sequence handed to the backend client.
  static int customEventsSent() {
    for (auto& [name, n] : GamingAPI::GamingAPIController::RequestCounts())
      if (name == "SetCustomEvent") return n.sent;
    return 0;
  }
  // A panel that does not exist and one that is switched off both give false, so the cases without
  // panels need no special handling.
  bool shown(const char* name) {
    auto* t = eng().find("Canvas")->transform().find(name);
    return t && t->gameObject().activeSelf();
  }
};

TEST_F(PanelTest, CompleteSequenceWaitsOutAPauseThenOpensAndHandsOver) {
  auto l = level();
  DataController::instance()->AddCoins(50);
  device().clearPlayed();
  // The sequence runs up to its first wait inside this call, which is why the sound and the
  // stopped controller can be checked with no frame in between. The coin total is read only after
  // the wait: 50 before the start plus 200 after it gives the 250 logged at the end.
  l.host->startSequence(l.ui->CompletePanel(0.1f));
  DataController::instance()->AddCoins(200);  // the award follows the start at once
  EXPECT_EQ(playedClips(), std::vector<std::string>{"panel"});
  EXPECT_FALSE(l.game->gameObject().activeSelf()) << "the shot cycle stops at once";

  l.pause->PausePanelStatus(true);
  EXPECT_TRUE(shown("PausePanel"));
  EXPECT_EQ(GameController::gameStatus, GameController::GameStatus::Pause);
  EXPECT_EQ(eng().timeScale(), 0.0);
  // Two seconds is far more than the 0.1 s delay, so only the pause can be holding the panel back.
  seconds(2);
  EXPECT_FALSE(shown("Complete")) << "held back while paused";
  EXPECT_TRUE(shown("HUD"));

  l.pause->PausePanelStatus(false);
  EXPECT_FALSE(shown("PausePanel"));
  EXPECT_EQ(GameController::gameStatus, GameController::GameStatus::InGame);
  EXPECT_EQ(eng().timeScale(), 1.0);
  seconds(0.2);
  EXPECT_TRUE(shown("Complete"));
  EXPECT_FALSE(shown("HUD"));
  EXPECT_FALSE(shown("Fail"));
  EXPECT_TRUE(logged("Coin total: 250"));
  EXPECT_EQ(customEventsSent(), 1);
  EXPECT_TRUE(logged("Experience points 60"));
}

TEST_F(PanelTest, ResultVariantsAndMissingPieces) {
  struct Case {
    const char* what;
    bool complete, withStore, withPanels;
    const char* panel;  // expected open, or nullptr
    bool coinLogged, xpLogged;
  };
  // The coin line and the custom event depend on the store being there, the experience line on the
  // level being completed. Neither depends on the panels, as the last two rows show.
  std::vector<Case> cases = {
      {"fail", false, true, true, "Fail", true, false},
      {"complete without store", true, false, true, "Complete", false, true},
      {"fail without panels", false, true, false, nullptr, true, false},
      {"complete without panels", true, true, false, nullptr, true, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Otherwise a line logged by one case could satisfy the check of the next.
    engine::Log::clearCaptured();
    auto l = level(c.withStore, c.withPanels);
    l.host->startSequence(c.complete ? l.ui->CompletePanel(0.1f) : l.ui->FailPanel(1.0f));
    // The checks fall at 0.5 s and 1.1 s. A fail with its 1 s delay is still waiting at the first
    // and done by the second; a complete with 0.1 s is long done.
    seconds(0.5);
    if (!c.complete) {
      EXPECT_TRUE(shown("HUD")) << "fail waits 1 s";
    }
    seconds(0.6);
    if (c.panel) {
      EXPECT_TRUE(shown(c.panel));
      EXPECT_FALSE(shown("HUD"));
    } else {
      EXPECT_TRUE(shown("HUD")) << "no panel: the heads-up display stays";
    }
    EXPECT_EQ(logged("Coin total: 0"), c.coinLogged);
    EXPECT_EQ(customEventsSent(), c.coinLogged ? 1 : 0);
    EXPECT_EQ(logged("Experience points 60"), c.xpLogged);
  }
}

TEST_F(PanelTest, RespawnHidesWhicheverPanelAndRestartsPlay) {
  for (bool failed : {true, false}) {
    SCOPED_TRACE(failed ? "after fail" : "after complete");
    auto l = level();
    l.host->startSequence(failed ? l.ui->FailPanel(1.0f) : l.ui->CompletePanel(0.1f));
    seconds(1.2);
    ASSERT_TRUE(shown(failed ? "Fail" : "Complete"));
    l.ui->Respawn();
    EXPECT_FALSE(shown("Fail"));
    EXPECT_FALSE(shown("Complete"));
    EXPECT_TRUE(shown("HUD"));
    EXPECT_TRUE(l.game->gameObject().activeSelf());
    EXPECT_EQ(GameController::countspawn, 4);
  }
}

TEST_F(PanelTest, ButtonsLeaveTheLevelTheRightWay) {
  struct Case {
    const char* what;
    std::function<void(Level&)> press;
    int scene;
    bool throughLoadingScreen;
    double timeScaleAfter;  // pressed while paused
  };
  // Pausing has already set the time scale to 0. A 0 in the last column therefore means the button
  // leaves it alone, and a 1 means the button restores it.
  std::vector<Case> cases = {
      {"Retry", [](Level& l) { l.ui->Retry(); }, 3, true, 1},
      {"Home", [](Level& l) { l.ui->Home(); }, 1, true, 0},
      {"pause Home", [](Level& l) { l.pause->Home(); }, 1, true, 1},
      {"NextLevel", [](Level& l) { l.ui->NextLevel(); }, 4, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto l = level();
    auto built = builds;
    l.pause->PausePanelStatus(true);
    c.press(l);
    EXPECT_EQ(panelAlpha(), c.throughLoadingScreen ? 1.0f : 0.0f);
    EXPECT_EQ(eng().timeScale(), c.timeScaleAfter);
    frames(1);
    if (!c.throughLoadingScreen) {
      EXPECT_EQ(eng().activeSceneIndex(), c.scene) << "at the end of the same frame";
      EXPECT_EQ(builds[std::size_t(c.scene)], built[std::size_t(c.scene)] + 1);
      // The time scale belongs to the engine and not to the scene, so it is put back before the
      // next case builds its level.
      eng().setTimeScale(1);
      continue;
    }
    EXPECT_EQ(builds, built) << "the loading screen holds the scene for a while";
    // Waiting on the build counts works for Retry too, where the active scene index is 3 both
    // before and after the reload.
    ASSERT_TRUE(stepUntil([&] { return builds != built; }, 2.0));
    EXPECT_EQ(eng().activeSceneIndex(), c.scene);
    EXPECT_EQ(builds[std::size_t(c.scene)], built[std::size_t(c.scene)] + 1);
    eng().setTimeScale(1);
  }
}

TEST_F(PanelTest, NextLevelAfterTheLastSceneGoesHome) {
  addScenes();
  // Scene 5 is the last one, so going one further must wrap to scene 1. The error count shows that
  // no load of a missing scene was tried on the way.
  eng().openScene(5);
  auto& ui = eng().createObject("Canvas").addComponent<IngameController>();
  frames(1);
  ui.NextLevel();
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 1);
  EXPECT_EQ(errorsLogged(), 0);
}

TEST_F(PanelTest, VersusPlayForwardsToTheController) {
  auto l = level();
  auto& vs = eng().createObject("VS");
  l.ui->VSPanel = vs.handle();
  // level() links the interface to the controller; this is the link back. The call goes from the
  // interface to the controller, while the panel to hide hangs on the interface.
  l.game->ingameController = h(*l.ui);
  l.ui->vsBattlePlay();
  EXPECT_FALSE(vs.activeSelf());
}

}  // namespace
