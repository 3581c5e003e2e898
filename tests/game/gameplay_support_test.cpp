// Around the shot cycle: coins and selection state, the level result components
// and the ambience.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/GameplaySoundController.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/settings.h"
#include "engine/ui.h"
#include "game/Ambience.h"
#include "game/ApplicationController.h"
#include "game/CoinCollector.h"
#include "game/CoinController.h"
#include "game/DataController.h"
#include "game/GameController.h"
#include "game/LevelCompletePercent.h"
#include "game/Main_Menu.h"
#include "game/PanelOpener.h"
#include "game/RestartLevel.h"
#include "game/ScoringSystem.h"
#include "game/Window_Confetti.h"
#include "tests/support/runner.h"
#include "tests/support/support_fixture.h"

using engine::GameObject;
using engine::Handle;
using testing_support::clip;
using testing_support::EngineFixture;
using testing_support::h;
using testing_support::SupportTest;

namespace {

// ---------------------------------------------------------------- coins

// Moves its object along +z every frame, as the flight step does.
struct Glide : engine::Component {
  // Units per second. A puck at this speed covers up to 60 units in the two seconds the coin test
  // allows, well past the last coin at z = 15.
  float speed = 30;
  // Scaled by the frame time, so the path covered per second does not depend on the frame length.
  // At 1/60 s it is half a unit per frame, less than the width of the puck, so no coin is jumped
  // over.
  void update() override { transform().translate({0, 0, speed * engine::Time::deltaTime()}); }
};

// The contacts come from the physics here, not from direct handler calls: a puck glides through
// three trigger boxes while the balance in the store is sampled as each coin switches itself off.
TEST_F(SupportTest, ThreeCoinsOnOnePathAddThreePersistedCoins) {
  addStore();
  auto& display = eng().createObject("Coins").addComponent<CoinController>();
  display._CoinText = h(addText("CoinText"));
  auto& sound = eng().createObject("Sound").addComponent<GameplaySoundController>();
  GameAudioPool coinPool;
  coinPool.type = AudioLibrary::Coinsfx;
  coinPool.clips = {clip("coin")};
  sound.pool = {coinPool};
  std::vector<GameObject*> coins;
  for (int i = 0; i < 3; ++i) {
    auto& coin = eng().createObject("Coin");
    // The coins stand at z = 5, 10 and 15, far enough apart for the puck to meet them one after
    // another.
    coin.transform().setPosition({0, 0, 5.0f + 5.0f * float(i)});
    coin.addComponent<engine::BoxCollider>().setIsTrigger(true);
    coin.addComponent<CoinCollector>();
    coins.push_back(&coin);
  }
  auto& puck = eng().createObject("Puck");
  puck.setTag("Player");
  auto& body = puck.addComponent<engine::Rigidbody>();
  body.setUseGravity(false);
  // Without gravity or forces only Glide moves the puck, so it stays on the line of the coins.
  body.setIsKinematic(true);
  puck.addComponent<engine::SphereCollider>().setRadius(0.3f);
  // The components start in this frame and the sound log is cleared after it, so only pickup
  // sounds are counted. Glide is added last, which keeps the puck at the origin until then.
  frames(1);
  device().clearPlayed();
  puck.addComponent<Glide>();

  std::vector<int> stored;  // the balance in the store as each coin goes
  ASSERT_TRUE(stepUntil(
      [&] {
        // A collected coin is recognised by being inactive, so n is the number taken so far.
        int n = 0;
        for (auto* c : coins) n += c->activeSelf() ? 0 : 1;
        // At most one sample is taken per check. Two coins going in the same check would leave a
        // gap in the list, so {1, 2, 3} also shows that they were paid one by one.
        if (n > int(stored.size())) stored.push_back(eng().prefs().getInt("coins", 0));
        return n == 3;
      },
      2.0));
  EXPECT_EQ(stored, (std::vector<int>{1, 2, 3})) << "each coin persisted at once";
  // The puck glides on for another half second, in which a coin paid twice or a late sound would
  // show up in the totals.
  seconds(0.5);
  EXPECT_EQ(eng().prefs().getInt("coins", 0), 3);
  EXPECT_EQ(display._CoinText->text, "3");
  EXPECT_EQ(playedClips(), (std::vector<std::string>{"coin", "coin", "coin"}));
}

TEST_F(SupportTest, CoinIgnoresEverythingButTheProjectile) {
  addStore();
  auto& coin = eng().createObject("Coin").addComponent<CoinCollector>();
  auto& other = eng().createObject("Defender");
  other.setTag("Enemy");
  frames(1);
  // The handler is called directly, so the tag is the one thing under test and no colliders are
  // needed.
  coin.onTriggerEnter(other);
  EXPECT_TRUE(coin.gameObject().activeSelf());
  EXPECT_EQ(eng().prefs().getInt("coins", 0), 0);
}

// No CoinController exists in this scene, so the collector has to reach the store without a
// display to go through.
TEST_F(SupportTest, CoinWithoutDisplayStillPersists) {
  addStore();
  auto& coin = eng().createObject("Coin").addComponent<CoinCollector>();
  auto& puck = eng().createObject("Puck");
  puck.setTag("Player");
  frames(1);
  coin.onTriggerEnter(puck);
  EXPECT_EQ(eng().prefs().getInt("coins", 0), 1);
  EXPECT_FALSE(coin.gameObject().activeSelf());
}

TEST_F(SupportTest, CoinDisplayUpdatesThroughTheEventAndDirectly) {
  // Written before the store and the display exist, so the 50 on the label after the first frame
  // can only have come from the saved balance.
  eng().prefs().setInt("coins", 50);
  auto& store = addStore();
  auto& display = eng().createObject("Coins").addComponent<CoinController>();
  auto& text = addText("CoinText");
  display._CoinText = h(text);
  frames(1);
  EXPECT_EQ(text.text, "50");
  EXPECT_EQ(CoinController::instance(), &display);

  // Each path alone writes the balance: the store's event...
  std::vector<std::string> seen;
  // Added after the display has subscribed, so it runs after the display and records the text
  // already updated by the event. The address of the list is the key used for removal.
  DataController::coinsChanged.add(&seen, [&] { seen.push_back(text.text); });
  store.AddCoins(5);
  EXPECT_EQ(text.text, "55");
  // ...and the direct update after AddCoin (event subscription off).
  display.setEnabled(false);
  // The disabled display does not hear the event but still writes its label in the call itself: 55
  // + 10 = 65.
  display.AddCoin(10);
  EXPECT_EQ(text.text, "65");
  // Enabled, both run in the same call with the same value.
  display.setEnabled(true);
  // Enabling the display subscribed it behind this listener. Left in that order, the listener
  // would record the old "65" instead of "265".
  DataController::coinsChanged.remove(&seen);  // listen after the display again
  DataController::coinsChanged.add(&seen, [&] { seen.push_back(text.text); });
  display.AddCoin(200);
  EXPECT_EQ(text.text, "265");
  // The second "55" comes from the AddCoin on the disabled display: the event fired while the
  // label still held the old figure, and 65 was written afterwards.
  EXPECT_EQ(seen, (std::vector<std::string>{"55", "55", "265"}));
  EXPECT_EQ(eng().prefs().getInt("coins", 0), 265);
}

// ---------------------------------------------------------------- selection state

TEST_F(SupportTest, SelectionStateSurvivesSceneLoads) {
  // Scenes 1 and 2 both create the controller, so going from one to the other makes a duplicate
  // that has to give way.
  addScenes([](engine::Engine& e, int i) {
    if (i == 1 || i == 2) e.createObject("App").addComponent<ApplicationController>();
  });
  eng().openScene(1);
  frames(1);
  auto* app = ApplicationController::instance();
  ASSERT_NE(app, nullptr);
  // Two kinds of state are set here: plain statics, which live in memory, and values set through
  // functions, of which the last selected level is also checked in the saved preferences.
  ApplicationController::SelectedLevel = 3;
  ApplicationController::_RewardTriggerValue = RewardTriggers::UnlockPuck;
  ApplicationController::setLastSelectedLevel(4);
  ApplicationController::setSelectedInventoryItemPuck(2);
  ApplicationController::setSelectedInventoryItemHockey(1);

  eng().loadScene(2);  // holds a second copy
  // The load and the removal of the second copy need frames to take effect before the objects are
  // counted.
  frames(2);
  EXPECT_EQ(eng().activeSceneIndex(), 2);
  EXPECT_EQ(ApplicationController::SelectedLevel, 3);
  EXPECT_EQ(ApplicationController::_RewardTriggerValue,
            ApplicationController::RewardTriggers::UnlockPuck);
  // Comparing the pointer shows that it is the same object and not a new one carrying equal
  // values.
  EXPECT_EQ(ApplicationController::instance(), app) << "the first copy survives";
  EXPECT_EQ(eng().findObjectsOfType<ApplicationController>().size(), 1u);

  EXPECT_EQ(ApplicationController::LastSelectedLevel(), 4);
  EXPECT_EQ(eng().prefs().getInt("lastSelectedLevel", 0), 4);
  EXPECT_EQ(ApplicationController::SelectedInventoryItemPuck(), 2);
  EXPECT_EQ(ApplicationController::SelectedInventoryItemHockey(), 1);

  // Statics outlive the engine of a test, so they are put back for whatever runs next in the same
  // process.
  ApplicationController::SelectedLevel = 0;
  ApplicationController::_RewardTriggerValue = RewardTriggers::Revive;
}


// ---------------------------------------------------------------- level result

TEST_F(SupportTest, ScoreCountsDownAndStopsAtZero) {
  auto& score = eng().createObject("Score").addComponent<ScoringSystem>();
  score.scoreText = h(addText("ScoreText"));
  frames(1);
  score.theScore = 200;
  // The countdown runs by itself from here: 200 falls to 100 in 2.5 s and to 0 in 5 s, about 40
  // points a second. The further second at the end would reveal a negative figure.
  score.reducescore();
  seconds(2.5);
  EXPECT_EQ(score.scoreText->text, " 100");
  seconds(2.5);
  EXPECT_EQ(score.scoreText->text, " 0");
  seconds(1);
  EXPECT_EQ(score.scoreText->text, " 0");
}

TEST_F(SupportTest, ScoreShowsTheNearestIntegerHalvesToEven) {
  auto& score = eng().createObject("Score").addComponent<ScoringSystem>();
  score.scoreText = h(addText("ScoreText"));
  frames(1);
  EXPECT_EQ(score.theScore, 0.0f);
  // 2.5 tells this rounding from rounding halves up, which would give 3, and 3.5 tells it from
  // cutting off the fraction, which would also give 3. The leading space is part of the label
  // text.
  for (auto [v, text] :
       std::vector<std::pair<float, const char*>>{{2.5f, " 2"}, {3.5f, " 4"}, {200, " 200"}}) {
    score.theScore = v;
    frames(2);
    EXPECT_EQ(score.scoreText->text, text) << v;
  }
}

TEST_F(SupportTest, PercentageShowsUncapped) {
  // The figure is static and could be left from an earlier level. The first frame has to clear it,
  // so adding 120 later shows 120 and not 180.
  LevelCompletePercent::percentage = 60;
  auto& percent = eng().createObject("Percent");
  auto& text = percent.addComponent<engine::Text>();
  eng().createObject("P").addComponent<LevelCompletePercent>().Percent = percent.handle();
  frames(1);
  EXPECT_EQ(text.text, " 0%");
  // Goes past 100 on purpose, to show that the label does not clamp the figure.
  LevelCompletePercent::percentage += 120;
  frames(1);
  EXPECT_EQ(text.text, " 120%");
}

// The label is the one on whatever Percent names now: pointed elsewhere (even
// at an object that gets its label later) and back, the figure shows there.
TEST_F(SupportTest, PercentageFollowsItsLabelObject) {
  LevelCompletePercent::percentage = 40;
  auto& first = eng().createObject("First");
  auto& firstText = first.addComponent<engine::Text>();
  auto& p = eng().createObject("P").addComponent<LevelCompletePercent>();
  p.Percent = first.handle();
  frames(1);
  EXPECT_EQ(firstText.text, " 0%");  // start resets the figure

  auto& second = eng().createObject("Second");
  p.Percent = second.handle();
  // This frame runs with Percent naming an object without a Text, which the component has to get
  // through. It must also look again later, since the label is added only afterwards.
  frames(1);  // no label there yet
  auto& secondText = second.addComponent<engine::Text>();
  LevelCompletePercent::percentage = 20;
  frames(1);
  EXPECT_EQ(secondText.text, " 20%");
  // The old label keeps its last text, as only the object named now is written.
  EXPECT_EQ(firstText.text, " 0%");

  p.Percent = first.handle();
  frames(1);
  EXPECT_EQ(firstText.text, " 20%");
}

// Opens scene 3 with the labels and the mode the component reads, so that a reload (3), the next
// level (4) and home (0) can be told apart by scene index.
class RestartLevelTest : public SupportTest {
 protected:
  RestartLevel& level(GameController::Controller mode) {
    addScenes();
    eng().openScene(3);
    // The controller is only needed for its mode; it stays asleep.
    auto& gc = eng().createObject("GameController");
    // Switched off before the component is added, so the controller does not start up. That is why
    // the instance pointer is set by hand below.
    gc.setActive(false);
    auto& game = gc.addComponent<GameController>();
    game.playerController = mode;
    GameController::instance = h(game);
    // The letters "L", "R" and "N" are markers: a test can tell a label that was written from one
    // left alone.
    addText("current Level").text = "L";
    addText("next Level").text = "R";
    auto& r = eng().createObject("Buttons").addComponent<RestartLevel>();
    r.LvlNum = h(addText("LevelNumber"));
    r.LvlNum->text = "N";
    // The labels are filled during this frame, so the mode and the marker texts have to be in
    // place before it.
    frames(1);
    return r;
  }
  std::string text(const char* name) {
    return eng().find(name)->getComponent<engine::Text>()->text;
  }
};

TEST_F(RestartLevelTest, LevelTextsOnlyInStrikerMode) {
  level(GameController::Controller::Hockey);
  EXPECT_EQ(text("LevelNumber"), "LEVEL 0");
  EXPECT_EQ(text("current Level"), "0");
  EXPECT_EQ(text("next Level"), "1");
}

TEST_F(RestartLevelTest, GoalkeeperModeLeavesTheTexts) {
  level(GameController::Controller::GoalKeeper);
  EXPECT_EQ(text("LevelNumber"), "N");
  EXPECT_EQ(text("current Level"), "L");
  EXPECT_EQ(text("next Level"), "R");
}

TEST_F(RestartLevelTest, RetryTwiceCyclesTheFailCounter) {
  auto& r = level(GameController::Controller::Hockey);
  r.ReloadLevel();
  EXPECT_EQ(eng().prefs().getInt("Levelfailads", -1), 1);
  // Called before a frame has passed, so both retries act on the same component. The counter goes
  // 1, then 0, and the scene changes only in the frame after.
  r.ReloadLevel();
  EXPECT_EQ(eng().prefs().getInt("Levelfailads", -1), 0);
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 3);
}

TEST_F(RestartLevelTest, NextLevelWrapsTheNumberAndCountsCompletions) {
  auto& r = level(GameController::Controller::Hockey);
  // 20 is the number that wraps to 1. The scene index does not follow it: it still advances from 3
  // to 4.
  r.levelno = 20;
  r.NextLevel();
  EXPECT_EQ(r.levelno, 1);
  EXPECT_EQ(eng().prefs().getInt("LevelCompleteads", -1), 1);
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 4);
}

TEST_F(RestartLevelTest, HomeGoesToTheSplashAndPrivacyOpensThePage) {
  auto& r = level(GameController::Controller::Hockey);
  r.Privacy_Policy();
  ASSERT_EQ(eng().application().openedURLs().size(), 1u);
  EXPECT_EQ(eng().application().openedURLs()[0], "https://www.rinkshot.example/privacy-policy");
  engine::Settings::loadText(R"({"web": {"site": "https://maker.test/"}})");
  r.Privacy_Policy();
  // The settings are global, so the override is dropped as soon as the page has been opened with
  // it.
  engine::Settings::reset();
  EXPECT_EQ(eng().application().openedURLs().back(), "https://maker.test/privacy-policy");
  r.Home();
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 0);
}

class PanelOpenerTest : public SupportTest {
 protected:
  // Builds a fresh zone with its own panel, indicator, launcher and puck on each call, so a loop
  // can test several cases without one leaving state for the next. puck_ points to the latest
  // puck.
  PanelOpener& opener() {
    auto& o = eng().createObject("Zone").addComponent<PanelOpener>();
    auto& panel = eng().createObject("Panel");
    panel.setActive(false);
    o.Panel = panel.handle();
    o.LevelIndicator = eng().createObject("HUD").handle();
    o.Launcher = eng().createObject("Launcher").handle();
    puck_ = &eng().createObject("Puck");
    puck_->setTag("Player");
    frames(1);
    return o;
  }
  GameObject* puck_ = nullptr;
};

TEST_F(PanelOpenerTest, StayOpensAfterOneSecondHitAfterTwo) {
  for (bool stay : {true, false}) {
    SCOPED_TRACE(stay ? "stay" : "collision");
    auto& o = opener();
    if (stay) {
      o.onTriggerStay(*puck_);
      o.onTriggerStay(*puck_);  // one opening per step, all the same panel
    } else {
      engine::Collision c;
      c.other = puck_;
      o.onCollisionEnter(c);
    }
    // The launcher goes at once, at the contact, while the panel waits for its delay.
    EXPECT_FALSE(o.Launcher->activeSelf());
    // The two waits bracket the delay: for a stay the panel is still hidden at 0.9 s and open at
    // 1.1 s, for a collision hidden at 1.9 s and open at 2.1 s.
    seconds(stay ? 0.9 : 1.9);
    EXPECT_FALSE(o.Panel->activeSelf());
    seconds(0.2);
    EXPECT_TRUE(o.Panel->activeSelf());
    EXPECT_FALSE(o.LevelIndicator->activeSelf());
    eng().destroy(o.gameObject());
  }
}

TEST_F(PanelOpenerTest, NothingAfterTheShotIsResolvedOrWhilePaused) {
  for (auto status : {GameController::GameStatus::Gameover, GameController::GameStatus::Pause}) {
    auto& o = opener();
    GameController::gameStatus = status;
    o.onTriggerStay(*puck_);
    engine::Collision c;
    c.other = puck_;
    o.onCollisionEnter(c);
    // Longer than both delays, so no opening can still be pending when the panel is checked.
    seconds(2.5);
    EXPECT_FALSE(o.Panel->activeSelf());
    EXPECT_TRUE(o.Launcher->activeSelf());
  }
  // Back in play, so the last check depends on the tag alone.
  GameController::gameStatus = GameController::GameStatus::InGame;
  auto& o = opener();
  auto& other = eng().createObject("Fan");
  o.onTriggerStay(other);  // only the projectile opens it
  seconds(1.5);
  EXPECT_FALSE(o.Panel->activeSelf());
}

// ---------------------------------------------------------------- ambience

TEST_F(SupportTest, WalkersRunTowardTheirMarkAndLoop) {
  auto& herdObj = eng().createObject("Herd");
  herdObj.transform().setPosition({10, 2, 50});
  auto& herd = herdObj.addComponent<movebisons>();
  herd.ifValue = -5;
  herd.Xvalue = -10;
  auto& stuckObj = eng().createObject("Walker");
  stuckObj.transform().setPosition({-8, 1, 20});
  auto& stuck = stuckObj.addComponent<navmeshwalk>();
  stuck.ifValue = 0;
  stuck.Xvalue = -20;
  frames(1);
  // The start is remembered with height 0, although the herd stands at y = 2.
  EXPECT_EQ(herd.startpos, glm::vec3(10, 0, 50));

  seconds(0.5);  // 20 units a second toward x = -10
  // The frame run before the wait moved the herd too, hence the extra 1/60 s: 10 - 20 * 0.5167 is
  // about -0.33.
  EXPECT_NEAR(herdObj.transform().position().x, 10 - 20 * (0.5 + 1.0 / 60), 0.05);
  EXPECT_FLOAT_EQ(herdObj.transform().position().y, 2);
  // Put back at y = 1 so that a return to the start, which has height 0, is visible. At x = -8 it
  // is already below its mark of 0, so each frame sends it back.
  stuckObj.transform().setPosition({-8, 1, 20});
  for (int i = 0; i < 5; ++i) {
    frames(1);
    EXPECT_EQ(stuckObj.transform().position(), glm::vec3(-8, 0, 20))
        << "a walker below its mark stays put";
  }
  // The 15 units from 10 to -5 take 0.75 s and about 1.1 s have run by now, so the herd has looped
  // once and is walking down again.
  seconds(0.5);  // the herd passes -5 and jumps back
  frames(1);
  EXPECT_GT(herdObj.transform().position().x, -5);
}

TEST_F(SupportTest, RepeatedPositionalSounds) {
  auto& a = eng().createObject("Crowd").addComponent<audioatplace>();
  a.clip = clip("cheer");
  a.XValue = 1;
  a.Yvalue = 2;
  a.Zvalue = 3;
  auto& twoObj = eng().createObject("Horn");
  twoObj.transform().setPosition({4, 5, 6});
  twoObj.addComponent<playatplacelvl2>().clip = clip("horn");
  // Cleared before the first frame, not after it, because the first round of sounds belongs to the
  // result.
  device().clearPlayed();
  frames(1);
  seconds(7.1);
  auto played = device().played();
  std::vector<std::string> clips;
  for (auto& p : played) clips.push_back(p.clip);
  EXPECT_EQ(clips, (std::vector<std::string>{"cheer", "horn", "horn", "cheer", "horn", "horn"}));
  EXPECT_EQ(played[0].position, glm::vec3(1, 2, 3));
  // The horns keep the x and y of their object but use two fixed depths, so the object's own z of
  // 6 does not appear. The cheer takes its whole position from its three fields.
  EXPECT_EQ(played[1].position, glm::vec3(4, 5, 253.8f));
  EXPECT_EQ(played[2].position, glm::vec3(4, 5, 1213.4f));
  EXPECT_FLOAT_EQ(played[1].volume, 1.0f);
}

TEST_F(SupportTest, SpectatorFallsOnce) {
  auto& hurt = eng().createObject("hurt");
  hurt.addComponent<engine::AudioSource>(clip("ouch")).playOnAwake = false;
  auto& fan = eng().createObject("Fan");
  auto& capsule = fan.addComponent<engine::CapsuleCollider>();
  capsule.setIsTrigger(true);
  auto& animator = fan.addComponent<engine::Animator>();
  auto& fall = fan.addComponent<fallAnimation>();
  auto& puck = eng().createObject("Puck");
  puck.setTag("Player");
  frames(1);
  // The test sets neither reference: the component has to find the sound and its own animator by
  // itself in the first frame.
  ASSERT_TRUE(fall.ouch);
  ASSERT_EQ(fall.fallAnim.get(), &animator);
  device().clearPlayed();
  fall.onTriggerEnter(puck);
  EXPECT_EQ(playedClips(), std::vector<std::string>{"ouch"});
  // With its collider off the spectator can take no second hit, which is what makes the fall
  // happen once.
  EXPECT_FALSE(capsule.enabled());
}

TEST_F(SupportTest, SmallAmbienceRules) {
  // A hit stops the walker; a walker at its trigger spawns another; the herd's
  // sound stops at its mark; a prop spins; a walker set at -18.4 turns.
  auto& walkerObj = eng().createObject("Walker");
  auto& walk = walkerObj.addComponent<navmeshwalk>();
  walkerObj.addComponent<scriptdisable>();
  auto& spawner = eng().createObject("Spawner").addComponent<instantiatewalk>();
  auto& tmpl = eng().createObject("WalkerTemplate");
  spawner.Walk1 = tmpl.handle();
  auto& stopper = eng().createObject("Stopper").addComponent<stopsound>();
  stopper.stampedeSound = eng().createObject("Stampede").handle();
  auto& prop = eng().createObject("Prop");
  eng().createObject("Spinner").addComponent<RoatateNegative>().Roatate = prop.handle();
  auto& turner = eng().createObject("Turner");
  turner.transform().setPosition({-18.4f, 0, 0});
  turner.addComponent<rotateWalking>();
  auto& puck = eng().createObject("Puck");
  puck.setTag("Player");
  auto& other = eng().createObject("Other");
  frames(1);

  engine::Collision hit;
  hit.other = &puck;
  walkerObj.getComponent<scriptdisable>()->onCollisionEnter(hit);
  EXPECT_FALSE(walk.enabled());

  // Counting the root objects shows whether a walker was spawned: the untagged visitor leaves the
  // number as it is, the tagged one adds one, and the new walker is the last root.
  auto before = eng().roots().size();
  spawner.onTriggerEnter(other);
  EXPECT_EQ(eng().roots().size(), before);
  other.setTag("instanwalk");
  spawner.onTriggerEnter(other);
  ASSERT_EQ(eng().roots().size(), before + 1);
  EXPECT_EQ(eng().roots().back()->transform().position(), glm::vec3(17.48f, 0, 261.0754f));

  stopper.onTriggerEnter(puck);
  EXPECT_TRUE(stopper.stampedeSound->activeSelf());
  other.setTag("Inst");
  stopper.onTriggerEnter(other);
  EXPECT_FALSE(stopper.stampedeSound->activeSelf());

  seconds(1);
  float yaw = prop.transform().eulerAngles().y;
  // Angles are read between 0 and 360, so turning back at 70 degrees a second for just over a
  // second gives about 288.8.
  EXPECT_NEAR(yaw, 360 - 70 * (1 + 1.0 / 60), 1.0);
  EXPECT_NEAR(turner.transform().eulerAngles().y, 90, 0.01);  // -270 degrees
}

TEST_F(SupportTest, ConfettiPieceFallsAcrossThePanel) {
  auto& panel = eng().createObject("Panel");
  panel.addComponent<engine::RectTransform>().sizeDelta = {300, 400};
  auto& piece = eng().createObject("Piece");
  piece.setActive(false);
  piece.addComponent<engine::RectTransform>().sizeDelta = {10, 10};
  piece.addComponent<engine::Image>();
  // The panel sleeps while the component gets its template and colours, since the first piece is
  // made on waking and needs both.
  panel.setActive(false);
  auto& confetti = panel.addComponent<Window_Confetti>();
  confetti.pfConfetti = piece.handle();
  confetti.colorArray = {{1, 0, 0, 1}, {0, 1, 0, 1}};
  panel.setActive(true);  // wakes: one piece

  ASSERT_EQ(confetti.confettiList.size(), 1u);
  auto& c = confetti.confettiList[0];
  // The limits follow from the 300 by 400 panel with its middle as origin: y starts at 200 and
  // ends at -200, x lies within 150 on either side. The piece's size of 10 varies by a fifth, from
  // 8 to 12.
  EXPECT_EQ(c.anchoredPosition.y, 200);
  EXPECT_GE(c.anchoredPosition.x, -150);
  EXPECT_LE(c.anchoredPosition.x, 150);
  EXPECT_EQ(c.minimumY, -200);
  EXPECT_GE(std::abs(c.eulerSpeed), 100);
  EXPECT_LE(std::abs(c.eulerSpeed), 200);
  EXPECT_GE(c.moveAmount.y, -150);
  EXPECT_LE(c.moveAmount.y, -50);
  auto* clone = &c.transform->gameObject();
  EXPECT_EQ(clone->parent(), &panel);
  EXPECT_GE(clone->getComponent<engine::RectTransform>()->sizeDelta.x, 8);
  EXPECT_LE(clone->getComponent<engine::RectTransform>()->sizeDelta.x, 12);
  // Replaces the random movement by a straight fall of 100 units a second, so the 400 units take 4
  // s. At 3.9 s the piece is still listed at -190, and 0.2 s later it is past the bottom.
  c.moveAmount = {0, -100};

  seconds(3.9);
  ASSERT_EQ(confetti.confettiList.size(), 1u);
  EXPECT_NEAR(clone->getComponent<engine::RectTransform>()->anchoredPosition.y, 200 - 390, 2);
  seconds(0.2);
  EXPECT_TRUE(confetti.confettiList.empty());
  // The piece leaves the list first; its object is gone from the panel a frame later.
  frames(1);
  EXPECT_EQ(panel.transform().childCount(), 0u);
}

TEST_F(SupportTest, ThreeButtonMenu) {
  addScenes();
  eng().openScene(1);
  auto& menu = eng().createObject("Menu").addComponent<Main_Menu>();
  menu.GoalKeeper();
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 3);
  // Each scene gets a menu of its own, as the buttons are pressed after the scene has changed.
  auto& again = eng().createObject("Menu").addComponent<Main_Menu>();
  again.PlayGame();
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 4);
  auto& last = eng().createObject("Menu").addComponent<Main_Menu>();
  last.QuitGame();
  EXPECT_TRUE(eng().application().quitRequested());
}

}  // namespace
