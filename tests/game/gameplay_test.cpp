// Scene tests of the shot cycle: a small level built per test, the pointer
// scripted, contacts delivered to the projectile as the physics would.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "audio/GameplaySoundController.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/path_follower.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "game/ApplicationController.h"
#include "game/BallLauncher.h"
#include "game/CoinController.h"
#include "game/DataController.h"
#include "game/GameController.h"
#include "game/GoalKeeperController.h"
#include "game/GoalKepperMovemnet.h"
#include "game/LevelCompletePercent.h"
#include "game/ScoringSystem.h"
#include "game/ShotOutcome.h"
#include "game/StrikerController.h"
#include "game/TargetPosition.h"
#include "game/UIGoalKeeperContoller.h"
#include "game/cameramove.h"
#include "tests/support/runner.h"
#include "ui/IngameController.h"

using engine::GameObject;
using engine::Handle;
using GC = GameController;

namespace {

// The kicker stays in Kick until the bool is cleared, so clearing it belongs to the end of a kick.
// The progress boxes use the same controller, where only the enabled state of the animator is
// looked at.
std::shared_ptr<engine::AnimatorController> kickerController() {
  auto c = std::make_shared<engine::AnimatorController>();
  c->addBool("Kicking");
  c->addState("Idle");
  c->addState("Kick");
  c->addTransition("Idle", "Kick").when("Kicking", true);
  c->addTransition("Kick", "Idle").when("Kicking", false);
  return c;
}

// There are no transitions, so a trigger by itself changes no state and nothing consumes it.
// Reaching Dive therefore takes code that plays the state directly, and the dive button test can
// read the triggers after they are set.
std::shared_ptr<engine::AnimatorController> keeperController() {
  auto c = std::make_shared<engine::AnimatorController>();
  c->addTrigger("KickingLeft");
  c->addTrigger("KickingRIght");
  c->addState("Patrol");
  c->addState("Dive");
  return c;
}

// Where the level's spots are: the first target at z = 77.4, so the first
// projectile stands at z = 0.
constexpr float kFirstTargetZ = 77.4f;

// Plain pointers into the scene for the tests to look at. The engine owns the objects, so a
// pointer is good only while its object lives, and a test that destroys one must not use it again.
struct Level {
  GC* gc = nullptr;
  BallLauncher* launcher = nullptr;
  TargetPosition* marker = nullptr;
  cameramove* follower = nullptr;
  IngameController* ui = nullptr;
  GameObject* template_ = nullptr;
  GameObject* clickArea = nullptr;
  GameObject* startPoint = nullptr;
  GameObject* target = nullptr;
  GameObject* camera = nullptr;
  std::vector<GameObject*> dashes, boxes, strikerFill, goalFill;
  GameObject *vsPanel = nullptr, *levelComplete = nullptr, *levelFail = nullptr,
             *levelIndicator = nullptr, *strikerCount = nullptr, *goalCount = nullptr,
             *keeperCanvas = nullptr, *ownKeeper = nullptr, *keeperParent = nullptr;
};

// Which spots of the level are special, handed on to the projectile template. The default of -1
// matches no spot, so a level built without arguments has five ordinary ones.
struct Spots {
  int multi = -1;
  int multiCoin = -1;
  int boss = -1;
};

// Builds a small level and plays it through helpers. A shot goes through shoot, waitForFlight and
// touch in that order, and waitForNextShot has to follow before the next one, as input stays
// locked in between.
class GameplayTest : public testing_support::EngineFixture {
 protected:
  // The events are static, so listeners left by an earlier test would still be called. Level 2 is
  // selected, which makes level 3 the one that a completed run unlocks.
  void SetUp() override {
    GC::Attack.clear();
    UIGoalKeeperContoller::LeftDive.clear();
    UIGoalKeeperContoller::RightDive.clear();
    ApplicationController::SelectedLevel = 2;
  }

  GameObject& make(engine::Engine& e, const char* name, glm::vec3 at = glm::vec3(0),
                   GameObject* parent = nullptr) {
    auto& g = e.createObject(name, parent);
    g.transform().setPosition(at);
    return g;
  }

  // Creates the objects first and then links them by handle, with the game controller last because
  // it refers to most of the others. Tests change the level only after this returns.
  void buildLevel(Spots spots = {}) {
    build([&](engine::Engine& e) {
      auto& cam = make(e, "Main Camera", {0, 1, -21});
      cam.setTag("MainCamera");
      cam.addComponent<engine::Camera>();
      auto& follow = cam.addComponent<cameramove>();
      // The follower moves the camera only while this is set.
      follow.GKT = true;
      L.camera = &cam;
      L.follower = &follow;

      L.startPoint = &make(e, "StartPoint", {0, 0.16f, 0});
      L.target = &make(e, "Target", {0, 0.18f, kFirstTargetZ});
      L.marker = &L.target->addComponent<TargetPosition>();
      L.clickArea = &make(e, "Ball Click Area", {0, 1, 0});
      auto& box = L.clickArea->addComponent<engine::BoxCollider>();
      box.setSize({12, 4, 1});
      box.setIsTrigger(true);
      make(e, "Line Renderer").addComponent<engine::LineRenderer>().setPositionCount(5);

      auto& launcherObj = make(e, "Launcher");
      L.launcher = &launcherObj.addComponent<BallLauncher>();
      L.launcher->startPoint = engine::transformHandle(*L.startPoint);
      // With a single entry of 0 the computer has one aim to draw, so the shots of the keeper
      // turns go straight and the tests do not depend on chance.
      L.launcher->TargetVal = {0.0f};

      // The in-level interface.
      auto& canvas = make(e, "Canvas");
      auto& ui = canvas.addComponent<IngameController>();
      L.ui = &ui;
      // Things that the game reveals later start inactive, so a test can see the moment they are
      // shown.
      auto hidden = [&](const char* name) {
        auto& g = make(e, name, {}, &canvas);
        g.setActive(false);
        return &g;
      };
      L.vsPanel = hidden("VS Panel");
      L.levelComplete = hidden("Level Complete");
      L.levelFail = hidden("Level Fail");
      L.levelIndicator = &make(e, "Level Indicator", {}, &canvas);
      L.strikerCount = hidden("Striker Count");
      L.goalCount = hidden("Goal Count");
      L.keeperCanvas = hidden("Keeper Canvas");
      // The pointers kept for the tests and the handles given to the interface are added in step,
      // so index i means the same mark in both.
      for (int i = 0; i < 3; ++i) {
        L.strikerFill.push_back(hidden("Striker Fill"));
        L.goalFill.push_back(hidden("Goal Fill"));
        ui.StrikerFill.push_back(L.strikerFill.back()->handle());
        ui.GoalFill.push_back(L.goalFill.back()->handle());
      }
      ui.VSPanel = L.vsPanel->handle();
      ui.LevelComplete = L.levelComplete->handle();
      ui.LevelFail = L.levelFail->handle();
      ui.LevelIndicator = L.levelIndicator->handle();
      ui.StrikerCount = L.strikerCount->handle();
      ui.GoalCount = L.goalCount->handle();
      ui.GoalKeeperCanvas = L.keeperCanvas->handle();
      ui.Panelopener = canvas.addComponent<engine::AudioSource>().handle<engine::AudioSource>();
      ui.Panelopener->playOnAwake = false;

      make(e, "Data").addComponent<DataController>();
      make(e, "Coins").addComponent<CoinController>();
      make(e, "Scoring System").addComponent<ScoringSystem>();
      make(e, "Percent").addComponent<LevelCompletePercent>();

      // The projectile template.
      auto& puck = make(e, "Puck", {0, 0.16f, 0});
      puck.setTag("Player");
      // Gravity stays off so that the flight can follow its path. It is switched on only where the
      // path ends.
      puck.addComponent<engine::Rigidbody>().setUseGravity(false);
      puck.addComponent<engine::SphereCollider>().setRadius(0.3f);
      puck.addComponent<engine::MeshRenderer>().mesh = "sphere";
      puck.addComponent<engine::TrailRenderer>();
      auto& striker = puck.addComponent<StrikerController>();
      striker.MultiplelevelIndex = spots.multi;
      striker.MultipleCoinlevelIndex = spots.multiCoin;
      striker.BosslevelIndex = spots.boss;
      striker.camerapos = engine::transformHandle(cam);
      striker.ingameController = ui.handle<IngameController>();
      // The template sleeps and takes no part in play. Tests reach the projectile in play through
      // someObject.
      puck.setActive(false);
      L.template_ = &puck;

      auto& copy = make(e, "Bounce Copy");
      copy.addComponent<engine::Rigidbody>();
      copy.setActive(false);

      // The kicker stands 3.177 behind the start point, a distance that has to be kept when the
      // level moves to the next spot.
      auto& kicker = make(e, "Kicker", {-2.49f, 0.01f, -3.177f});
      auto& kickAnim = kicker.addComponent<engine::Animator>(kickerController());

      L.ownKeeper = &make(e, "Own Keeper");
      L.ownKeeper->setActive(false);
      L.keeperParent = &make(e, "Keepers");

      auto& ctl = make(e, "GameController");
      ctl.addComponent<engine::AudioSource>().playOnAwake = false;
      auto& gc = ctl.addComponent<GC>();
      gc.RealsomeObject = puck.handle();
      gc.DuplicatePuck = copy.handle();
      gc.Character = kicker.handle();
      gc.playerAnimator = kickAnim.handle<engine::Animator>();
      gc.Goalkeeper = L.ownKeeper->handle();
      gc.GoalkeeperParent = L.keeperParent->handle();
      gc.ingameController = ui.handle<IngameController>();
      gc.mCameraPosition = {{{0, 1, 0}, {0, 0, 0}}, {{0, 2, 500}, {0, 180, 0}}};
      gc.Fill.clear();
      // Five boxes for the five spots and a sixth that is revealed at the end.
      for (int i = 0; i < 6; ++i) {
        auto& b = make(e, "Box", {}, &canvas);
        b.addComponent<engine::Animator>(kickerController());
        L.boxes.push_back(&b);
        gc.Fill.push_back(b.handle());
      }
      for (int i = 0; i < 20; ++i) {
        L.dashes.push_back(&make(e, "Dash"));
        gc.lineObj.push_back(L.dashes.back()->handle());
      }
      ui.gameController = gc.handle<GC>();
      L.gc = &gc;
    });
    // The components start in this frame. Only after it is there a projectile to shoot.
    frames(1);
  }

  // Looked up on each call because each shot gets a new object. A pointer kept from before serves
  // to tell the old one from the new, and the result is null once the last projectile has been
  // taken away.
  GameObject* projectile() { return L.gc->someObject.get(); }
  StrikerController* striker() {
    auto* p = projectile();
    return p ? p->getComponent<StrikerController>() : nullptr;
  }

  // Projects the middle of the touch area to pixels through the camera as it stands now. The
  // camera moves on with the spots, so a point from an earlier shot would miss the area.
  glm::vec2 clickPoint() {
    auto* camera = engine::Camera::main();
    glm::vec3 s = camera->worldToScreenPoint(L.clickArea->transform().position());
    return {s.x, s.y};
  }

  // Grabs the touch area, drags by `dx` pixels and releases.
  void shoot(float dx = 0) {
    glm::vec2 at = clickPoint();
    press(at);
    frames(2);
    drag(at + glm::vec2(dx, 0));
    frames(2);
    release(at + glm::vec2(dx, 0));
  }

  // gotPoints turns true when the kick lets the projectile go, about 0.6 s after the release, so
  // three seconds leave ample room.
  bool waitForFlight() {
    return stepUntil([&] { return L.gc->gotPoints; }, 3);
  }

  // A contact of the flying projectile with an object of that tag.
  void touch(const char* tag, bool trigger = true) {
    auto& other = eng().createObject(std::string(tag) + " zone");
    other.setTag(tag);
    ASSERT_NE(striker(), nullptr);
    if (trigger) {
      striker()->onTriggerEnter(other);
    } else {
      engine::Collision c;
      c.other = &other;
      striker()->onCollisionEnter(c);
    }
  }

  // Waits until a fresh projectile is placed and input unlocked.
  bool waitForNextShot(GameObject* previous) {
    return stepUntil([&] { return projectile() && projectile() != previous && !L.gc->Clickable; }, 6);
  }

  // One striker shot ending in a contact with `tag`.
  void strikerShot(const char* tag = "Finish", bool trigger = true) {
    ASSERT_EQ(L.gc->playerController, GC::Controller::Hockey);
    shoot();
    ASSERT_TRUE(waitForFlight());
    touch(tag, trigger);
  }

  // Waits for the computer's kick in a keeper turn and ends it with `tag`.
  void keeperShot(const char* tag) {
    ASSERT_TRUE(stepUntil([&] {
      return L.gc->playerController == GC::Controller::GoalKeeper && L.gc->gotPoints;
    }, 8));
    touch(tag);
  }

  void scoreOrdinaryGoals(int n) {
    for (int i = 0; i < n; ++i) {
      GameObject* before = projectile();
      strikerShot("Finish");
      // The fifth goal ends the level and no further projectile comes, so waiting after it would
      // run into the time limit.
      if (GC::countspawn < 5) {
        ASSERT_TRUE(waitForNextShot(before)) << "goal " << i;
      }
    }
  }

  // Reaches the duel at spot 4 and presses the versus panel's play button.
  void enterDuel() {
    scoreOrdinaryGoals(3);
    strikerShot("Finish");  // spot 3 done; the duel's panel locks input
    ASSERT_TRUE(stepUntil([&] { return L.vsPanel->activeSelf(); }, 3));
    seconds(1.5);
    L.ui->vsBattlePlay();
    ASSERT_TRUE(stepUntil([&] { return !L.gc->Clickable; }, 3));
  }

  Level L;
};

// ---- the shot cycle

TEST_F(GameplayTest, OrdinaryLevelCompletesAfterFiveGoals) {
  buildLevel();
  scoreOrdinaryGoals(5);
  EXPECT_EQ(GC::countspawn, 5);
  EXPECT_EQ(GC::hockeyshots, 0);
  EXPECT_EQ(GC::goalshot, 0);

  // The complete sequence starts one second after the last goal and switches the
  // controller off at once; its panel shows 0.1 s later.
  seconds(1.05);
  // The switch-off is checked first, with the panel due a little later: 1.05 s lies between the
  // start of the sequence and the 1.1 s at which the panel shows.
  EXPECT_FALSE(L.gc->gameObject().activeInHierarchy());
  seconds(0.2);
  EXPECT_TRUE(L.levelComplete->activeSelf());
  EXPECT_FALSE(L.levelFail->activeSelf());
  EXPECT_FALSE(L.levelIndicator->activeSelf());

  EXPECT_EQ(DataController::instance()->coins(), 200);
  EXPECT_EQ(eng().prefs().getInt("coins", 0), 200);
  // Level 2 was selected in SetUp, so completing it opens level 3.
  EXPECT_TRUE(DataController::instance()->GetUnlockLevel(3));
  EXPECT_EQ(eng().findObjectOfType<ScoringSystem>()->theScore, 200.0f);
  // 20 for each projectile placed after a goal: four of them; the first is the
  // scene's own.
  EXPECT_EQ(LevelCompletePercent::percentage, 80);
  // Five boxes filled (animations enabled), the sixth revealed.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(L.boxes[i]->getComponent<engine::Animator>()->enabled()) << i;
  EXPECT_TRUE(L.boxes[5]->activeSelf());
}

// The one contact here comes from a real collider at the target, which shows that the flight does
// reach the goal and that the handlers called by touch are the ones the physics uses.
TEST_F(GameplayTest, FlightIntoTheGoalIsJudgedThroughThePhysics) {
  buildLevel();
  GameObject* goal = nullptr;
  build([&](engine::Engine& e) {
    // The mouth of the goal around the target: the flight ends on the target.
    goal = &make(e, "Goal", {0, 0.5f, kFirstTargetZ});
    goal->setTag("Finish");
    auto& box = goal->addComponent<engine::BoxCollider>();
    // Four units deep along z, so a fast projectile cannot step across the goal between two
    // frames.
    box.setSize({44, 3, 4});
    box.setIsTrigger(true);
  });
  GameObject* first = projectile();
  shoot(120);  // aimed off to the side: the arc bends, the path still ends at the target
  ASSERT_TRUE(waitForFlight());
  EXPECT_NE(L.gc->h, 0.0f);
  ASSERT_TRUE(stepUntil([&] { return GC::countspawn == 1; }, 2));
  EXPECT_TRUE(first->getComponent<StrikerController>()->Generated);
  EXPECT_EQ(GC::gameStatus, GC::GameStatus::Gameover);
  ASSERT_TRUE(waitForNextShot(first));
  // The spots lie 314.3 apart and the projectile stands 77.4 in front of its target, so the second
  // one starts at z = 314.3.
  EXPECT_FLOAT_EQ(projectile()->transform().position().z, kFirstTargetZ + 314.3f - 77.4f);
  EXPECT_EQ(LevelCompletePercent::percentage, 20);
  // The next spot's target is back at x = 0 and the marker stays fixed there:
  // later shots end at x = 0 and the aim only bends the arc.
  EXPECT_FLOAT_EQ(L.target->transform().position().x, 0);
  EXPECT_TRUE(L.marker->done1);
  shoot(120);
  ASSERT_TRUE(waitForFlight());
  EXPECT_FLOAT_EQ(L.target->transform().position().x, 0);
  // The path ends at the middle although the drag was to the side, while a point on the way is off
  // by more than one unit: the aim changes the curve and not the end.
  EXPECT_NEAR(L.gc->points.back().x, 0, 1e-4);
  EXPECT_GT(std::abs(L.gc->points[10].x), 1);
}

TEST_F(GameplayTest, PauseStopsAimAndShot) {
  buildLevel();
  GC::gameStatus = GC::GameStatus::Pause;
  shoot(120);
  EXPECT_FALSE(L.launcher->ballIsClicked2);
  EXPECT_FALSE(L.gc->kicking);
  // Input is not locked, so it is the pause alone that stopped the shot. The same shot works as
  // soon as play goes on.
  EXPECT_FALSE(L.gc->Clickable);
  GC::gameStatus = GC::GameStatus::InGame;
  shoot();
  EXPECT_TRUE(L.gc->kicking);
}

TEST_F(GameplayTest, CompletingTheLastLevelUnlocksNothing) {
  // Overrides the level chosen in SetUp, and has to come before the level is built and played.
  ApplicationController::SelectedLevel = 5;
  buildLevel();
  scoreOrdinaryGoals(5);
  seconds(1.3);
  EXPECT_TRUE(L.levelComplete->activeSelf());
  EXPECT_EQ(DataController::instance()->coins(), 200);
  EXPECT_FALSE(eng().prefs().hasKey("levelUnlocked6"));
}

TEST_F(GameplayTest, TheLevelPaysItsCoinsWithoutACoinDisplay) {
  buildLevel();
  // Without the display the payout has to reach the store directly. Both the store's balance and
  // the saved one are checked, since they are separate values.
  eng().destroy(*eng().find("Coins"));
  frames(1);
  scoreOrdinaryGoals(5);
  seconds(1.3);
  EXPECT_TRUE(L.levelComplete->activeSelf());
  EXPECT_EQ(DataController::instance()->coins(), 200);
  EXPECT_EQ(eng().prefs().getInt("coins", 0), 200);
}

TEST_F(GameplayTest, MultiShotSpotRepeatsThenMovesOn) {
  buildLevel({.multi = 1});
  // The goal at spot 0 counts as usual and brings the level to the special spot, whose mark
  // display is then up.
  scoreOrdinaryGoals(1);  // spot 0 done; spot 1 needs three goals
  const float spotTarget = L.target->transform().position().z;
  EXPECT_FLOAT_EQ(spotTarget, kFirstTargetZ + 314.3f);
  EXPECT_TRUE(L.gc->MultipleShots);
  EXPECT_TRUE(L.strikerCount->activeSelf());

  // The first two goals repeat the spot: the distance to move is 0, target and projectile stay
  // where they were, and only extrashots rises while countspawn stays at 1.
  for (int goal = 1; goal <= 2; ++goal) {
    GameObject* before = projectile();
    strikerShot();
    ASSERT_TRUE(waitForNextShot(before));
    EXPECT_EQ(L.gc->distance, 0.0f) << goal;
    EXPECT_FLOAT_EQ(L.target->transform().position().z, spotTarget) << goal;
    EXPECT_FLOAT_EQ(projectile()->transform().position().z, spotTarget - 77.4f) << goal;
    EXPECT_EQ(GC::countspawn, 1) << goal;
    EXPECT_EQ(GC::extrashots, goal);
    EXPECT_TRUE(L.strikerFill[std::size_t(goal - 1)]->activeSelf());
  }

  GameObject* before = projectile();
  // Taken before the third goal to show that three goals at one spot fill one box, not three.
  const int boxesBefore = L.gc->fillno;
  strikerShot();
  EXPECT_EQ(GC::countspawn, 2);
  EXPECT_EQ(GC::extrashots, 0);
  EXPECT_EQ(L.gc->fillno, boxesBefore + 1);
  EXPECT_FALSE(L.gc->MultipleShots);
  EXPECT_FALSE(L.strikerFill[0]->activeSelf());
  EXPECT_FALSE(L.strikerCount->activeSelf());
  ASSERT_TRUE(waitForNextShot(before));
  // The normal distance is back, so the level moves on by a full 314.3 instead of repeating the
  // spot.
  EXPECT_FLOAT_EQ(L.gc->distance, 314.3f);
  EXPECT_FLOAT_EQ(L.target->transform().position().z, spotTarget + 314.3f);
}

class BlockedShotTest : public GameplayTest, public ::testing::WithParamInterface<bool> {};

// Runs once with a collision and once with a trigger. Both lose the level, but only the collision
// is checked for stopping the projectile.
TEST_P(BlockedShotTest, OutsideTheDuelFailsTheLevel) {
  const bool trigger = GetParam();
  buildLevel();
  strikerShot("Enemy", trigger);
  if (!trigger) {
    // A collision halts the flight and drops the projectile.
    EXPECT_TRUE(L.gc->enemyhit);
    EXPECT_FALSE(L.gc->gotPoints);
    EXPECT_FALSE(projectile()->getComponent<engine::MeshRenderer>()->enabled());
    EXPECT_TRUE(L.gc->Go);  // the bounce-back copy
  }
  // The two waits bracket the one-second delay: no panel at 0.9 s, panel at 1.1 s.
  seconds(0.9);
  EXPECT_FALSE(L.levelFail->activeSelf());
  seconds(0.2);
  EXPECT_TRUE(L.levelFail->activeSelf());
  EXPECT_FALSE(L.levelComplete->activeSelf());
  EXPECT_EQ(GC::countspawn, 0);
  EXPECT_EQ(DataController::instance()->coins(), 0);
  // A later contact of the same projectile changes nothing.
  touch("Finish");
  EXPECT_EQ(GC::countspawn, 0);
}

INSTANTIATE_TEST_SUITE_P(Block, BlockedShotTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Trigger" : "Collision"; });

TEST_F(GameplayTest, SecondContactAfterAJudgedOneChangesNothing) {
  buildLevel();
  // In a striker turn the goalkeeper tag counts as a passed spot, so countspawn rises. The
  // projectile has then been judged, and neither a goal nor a block may change the result.
  strikerShot("Goullie");
  EXPECT_EQ(GC::countspawn, 1);
  EXPECT_EQ(GC::gameStatus, GC::GameStatus::Gameover);
  touch("Finish");
  touch("Enemy");
  EXPECT_EQ(GC::countspawn, 1);
  seconds(2);
  EXPECT_FALSE(L.levelFail->activeSelf());
}

// ---- the duel

struct DuelCase {
  const char* name;
  // Six results alternating striker and keeper turns: the tag each shot meets.
  std::vector<const char*> results;
  // The expected goals of the striker and of the computer. The level completes when the first is
  // not smaller than the second, so a tie is enough.
  int hockeyshots, goalshot;
  bool completes;
};

class DuelTest : public GameplayTest, public ::testing::WithParamInterface<DuelCase> {};

TEST_P(DuelTest, ResultDecidesTheLevel) {
  const DuelCase& c = GetParam();
  buildLevel({.boss = 4});
  enterDuel();
  EXPECT_TRUE(L.gc->BossShots);
  EXPECT_TRUE(L.strikerCount->activeSelf());

  for (std::size_t i = 0; i < c.results.size(); ++i) {
    SCOPED_TRACE(i);
    if (i % 2 == 0) {
      // All the conditions are needed, because they change at different times. Without the check
      // of Generated, the shot could be played with the old projectile, which has already been
      // judged and ignores contacts.
      ASSERT_TRUE(stepUntil([&] {
        return L.gc->playerController == GC::Controller::Hockey && !L.gc->Clickable &&
               projectile() && !striker()->Generated && !L.gc->GoalKeeperTurn;
      }, 8));
      strikerShot(c.results[i]);
      // Inside the duel a block does not halt the flight.
      EXPECT_FALSE(L.gc->enemyhit);
      if (i + 1 < c.results.size()) {
        EXPECT_TRUE(L.gc->GoalKeeperTurn);
      }
    } else {
      keeperShot(c.results[i]);
      EXPECT_FALSE(L.gc->GoalKeeperTurn);
    }
    // Counts the shots of both sides together, from 1 up to 6, whatever their results.
    EXPECT_EQ(GC::BossLevelShots, i + 1 < c.results.size() ? int(i) + 1 : 6);
  }
  // The whole duel takes up one spot, so a lost duel also ends with a count of 5.
  EXPECT_EQ(GC::countspawn, 5);
  EXPECT_EQ(GC::hockeyshots, c.hockeyshots);
  EXPECT_EQ(GC::goalshot, c.goalshot);

  seconds(1.05);  // the after-shot wait
  EXPECT_FALSE(L.levelFail->activeSelf());
  EXPECT_FALSE(L.levelComplete->activeSelf());
  // The complete panel follows 0.1 s after the wait. The fail panel of a lost duel takes longer,
  // so it is given a whole second.
  seconds(c.completes ? 0.2 : 1.0);
  EXPECT_EQ(L.levelComplete->activeSelf(), c.completes);
  EXPECT_EQ(L.levelFail->activeSelf(), !c.completes);
  EXPECT_EQ(DataController::instance()->coins(), c.completes ? 200 : 0);
}

// A tag is read by whose turn it is: "Goullie" is a goal for the striker but a save for the
// keeper, and "Enemy" is a miss for the striker but a goal conceded by the keeper. In the second
// row the keeper turns are Finish, Enemy and Goullie, which makes two conceded.
INSTANTIATE_TEST_SUITE_P(
    Duel, DuelTest,
    ::testing::Values(
        // goal, conceded, goal, conceded, blocked (a miss), saved: 2 to 2
        DuelCase{"TwoAllCompletes", {"Finish", "Finish", "Goullie", "Finish", "Enemy", "Goullie"}, 2, 2, true},
        // goal, conceded, miss, conceded, miss, saved: 1 to 2
        DuelCase{"OneToTwoFails", {"Finish", "Finish", "Enemy", "Enemy", "Enemy", "Goullie"}, 1, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameplayTest, EnemyCollisionInTheDuelKeepsTheFlightGoing) {
  buildLevel({.boss = 4});
  enterDuel();
  shoot();
  ASSERT_TRUE(waitForFlight());
  // Lets the projectile get under way, so that the later position shows it flying on after the
  // contact.
  frames(2);
  const glm::vec3 before = projectile()->transform().position();
  touch("Enemy", /*trigger=*/false);
  EXPECT_FALSE(L.gc->enemyhit);
  EXPECT_TRUE(L.gc->gotPoints);
  frames(2);
  EXPECT_GT(projectile()->transform().position().z, before.z);
  // The blocked shot is used up as one of the striker's tries, though it adds no goal, and the
  // turn passes to the keeper.
  EXPECT_EQ(GC::extrashots, 1);
  EXPECT_EQ(GC::hockeyshots, 0);
  EXPECT_TRUE(L.gc->GoalKeeperTurn);
  // Longer than the delay of the fail panel outside the duel, so a failure wrongly started by the
  // contact would show by now.
  seconds(3);
  EXPECT_FALSE(L.levelFail->activeSelf());
  // One second after the result the keeper view is up.
  EXPECT_EQ(L.gc->playerController, GC::Controller::GoalKeeper);
  EXPECT_TRUE(L.keeperCanvas->activeSelf());
  EXPECT_TRUE(L.goalCount->activeSelf());
}

TEST_F(GameplayTest, RespawnRestartsTheDuelUnlocked) {
  buildLevel({.boss = 4});
  enterDuel();
  // The counters are set by hand to the middle of a duel, with one mark lit on each side, so that
  // each value Respawn has to put back differs from its result.
  GC::countspawn = 5;
  L.gc->spawnno = 2;
  GC::BossLevelShots = 3;
  GC::goalshot = 2;
  L.strikerFill[0]->setActive(true);
  L.goalFill[1]->setActive(true);
  L.gc->Respawn();
  // The count goes back from 5 to the duel's own spot, 4, while the results and marks of the duel
  // start again from nothing.
  EXPECT_EQ(GC::countspawn, 4);
  EXPECT_EQ(L.gc->spawnno, 5);
  EXPECT_EQ(GC::BossLevelShots, 0);
  EXPECT_EQ(GC::goalshot, 0);
  EXPECT_FALSE(L.gc->Clickable);
  EXPECT_TRUE(L.gc->BossShots);
  EXPECT_TRUE(L.follower->GKT);
  EXPECT_FALSE(L.strikerFill[0]->activeSelf());
  EXPECT_FALSE(L.goalFill[1]->activeSelf());
  // vsBattle ran while the old duel's count still stood: no panel.
  EXPECT_FALSE(L.vsPanel->activeSelf());
}

TEST_F(GameplayTest, VersusPanelOnlyBeforeTheFirstDuelResult) {
  buildLevel();
  // One result already stands, so asking for the panel neither shows it nor locks input. With the
  // count at 0 the same call does both.
  GC::BossLevelShots = 1;
  L.gc->vsBattle();
  EXPECT_FALSE(L.vsPanel->activeSelf());
  EXPECT_FALSE(L.gc->Clickable);
  GC::BossLevelShots = 0;
  L.gc->vsBattle();
  EXPECT_TRUE(L.vsPanel->activeSelf());
  EXPECT_TRUE(L.gc->Clickable);
}

// ---- what the projectile tells the level

// The events of the projectile, as the level's listeners hear them.
struct Heard {
  std::vector<std::string> events;
  // Separate from construction, so a test can first play its way to the shot it is about and leave
  // the earlier events out of the list.
  void listen() {
    StrikerController::ShotJudged.add(this, [this](const ShotReport& r) {
      // Indexed by the value of the outcome, so the words have to stand in the order of the enum.
      static const char* const names[] = {"Goal", "Save", "Conceded", "Blocked", "Hazard"};
      events.push_back(names[int(r.outcome)]);
    });
    StrikerController::LevelEnded.add(this, [this](const LevelEnd& e) {
      events.push_back((e.result == LevelResult::Complete ? "Complete " : "Failed ") +
                       std::to_string(e.coins));
    });
  }
  // The events are static and outlive the test, so both listeners must go before the list they
  // write to does.
  ~Heard() {
    StrikerController::ShotJudged.remove(this);
    StrikerController::LevelEnded.remove(this);
  }
};

// Each value stands for one short course of play, carried out in the switch of the test below.
enum class Play { LastGoal, DuelGoalThenSave, DuelConceded, Blocked, Water, Snow };

struct OutcomeCase {
  const char* name;
  Play play;
  // What the contact raises at once, and what follows within the after-shot wait.
  std::vector<std::string> atContact, after;
};

class OutcomeEventTest : public GameplayTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeEventTest, ArriveInTheirOrder) {
  const OutcomeCase& c = GetParam();
  const bool duel = c.play == Play::DuelGoalThenSave || c.play == Play::DuelConceded;
  buildLevel({.boss = duel ? 4 : -1});
  if (duel) enterDuel();
  // Four goals are played before listening starts, so only the deciding fifth is recorded.
  if (c.play == Play::LastGoal) scoreOrdinaryGoals(4);
  Heard heard;
  heard.listen();
  switch (c.play) {
    case Play::LastGoal:
      strikerShot("Finish");
      break;
    case Play::DuelGoalThenSave:
      strikerShot("Finish");
      keeperShot("Goullie");
      break;
    case Play::DuelConceded:
      strikerShot("Enemy");  // a miss: the turn passes to the keeper
      keeperShot("Finish");
      break;
    case Play::Blocked:
      strikerShot("Enemy", /*trigger=*/false);
      break;
    case Play::Water:
      strikerShot("water", /*trigger=*/false);
      break;
    case Play::Snow:
      strikerShot("snowpass");
      break;
  }
  EXPECT_EQ(heard.events, c.atContact);
  heard.events.clear();
  // Long enough for either panel: the fail panel comes after one second and the complete panel
  // after about 1.1 s.
  seconds(1.5);
  EXPECT_EQ(heard.events, c.after);
  // The expected panel follows from the events: a loss is reported with the contact itself, a
  // completed level only after the wait. The two unfinished duels report neither and show no
  // panel.
  const bool lost = !c.atContact.empty() && c.atContact.back().starts_with("Failed");
  EXPECT_EQ(L.levelFail->activeSelf(), lost);
  EXPECT_EQ(L.levelComplete->activeSelf(),
            !c.after.empty() && c.after.back().starts_with("Complete"));
}

INSTANTIATE_TEST_SUITE_P(
    Outcome, OutcomeEventTest,
    ::testing::Values(OutcomeCase{"LastGoal", Play::LastGoal, {"Goal"}, {"Complete 200"}},
                      OutcomeCase{"DuelGoalThenSave", Play::DuelGoalThenSave, {"Goal", "Save"}, {}},
                      OutcomeCase{"DuelConceded", Play::DuelConceded, {"Blocked", "Conceded"}, {}},
                      OutcomeCase{"Blocked", Play::Blocked, {"Blocked", "Failed 0"}, {}},
                      // Under the water the projectile is gone: the interface runs the panel.
                      OutcomeCase{"Water", Play::Water, {"Hazard", "Failed 0"}, {}},
                      OutcomeCase{"Snow", Play::Snow, {"Hazard", "Failed 0"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Says which listeners are present, how the level ends, and what balance and sounds must come of
// it.
struct ListenerCase {
  const char* name;
  bool interface, secondStore;
  bool blocked;  // else five goals
  int coins;
  std::vector<std::string> sounds;
};

class LevelListenerTest : public GameplayTest,
                          public ::testing::WithParamInterface<ListenerCase> {};

// Each listener hears the level's end by itself: no interface, no coin payout
// twice over, the fail sound with or without the panels.
TEST_P(LevelListenerTest, EachHearsTheEndAlone) {
  const ListenerCase& c = GetParam();
  buildLevel();
  build([&](engine::Engine& e) {
    auto& sounds = e.createObject("Gameplay Sound").addComponent<GameplaySoundController>();
    GameAudioPool fail;
    fail.type = AudioLibrary::FailSfx;
    // Ten milliseconds of silence: 80 samples at 8000 a second. Only the name matters, as the
    // silent device records which clip was played.
    fail.clips = {engine::AudioClip::fromFloat("fail", 8000, 1, std::vector<float>(80, 0.0f))};
    sounds.pool = {fail};
    // Two stores hear the same event, and the balance must still be 200 and not 400.
    if (c.secondStore) e.createObject("Data Again").addComponent<DataController>();
  });
  if (!c.interface) {
    eng().destroy(L.ui->gameObject());
    // The object is destroyed, so the pointer is cleared too.
    L.ui = nullptr;
  }
  frames(1);
  auto* device = engine::AudioSystem::get(eng()).silentDevice();
  // Cleared after the frame in which the new components start, so the list holds only what the
  // level's end plays.
  device->clearPlayed();
  Heard heard;
  heard.listen();
  if (c.blocked)
    strikerShot("Enemy");
  else
    scoreOrdinaryGoals(5);
  seconds(2.5);
  ASSERT_FALSE(heard.events.empty());
  EXPECT_EQ(heard.events.back(), c.blocked ? "Failed 0" : "Complete 200");
  EXPECT_EQ(DataController::instance()->coins(), c.coins);
  EXPECT_EQ(eng().prefs().getInt("coins", 0), c.coins);
  EXPECT_EQ(eng().prefs().hasKey("levelUnlocked3"), !c.blocked);
  std::vector<std::string> played;
  for (auto& p : device->played()) played.push_back(p.clip);
  // The pool holds only the fail sound, so a completed level is expected to leave the list empty.
  EXPECT_EQ(played, c.sounds);
  // A completed level takes its last projectile away one second after its end.
  if (!c.blocked) {
    EXPECT_EQ(projectile(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Listeners, LevelListenerTest,
    ::testing::Values(ListenerCase{"NoInterfaceCompletes", false, false, false, 200, {}},
                      ListenerCase{"NoInterfaceFails", false, false, true, 0, {"fail"}},
                      ListenerCase{"TwoStoresPayOnce", true, true, false, 200, {}},
                      ListenerCase{"InterfaceAndSoundsFail", true, false, true, 0, {"fail"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- kick and flight

TEST_F(GameplayTest, LongFrameStillReleasesTheShot) {
  buildLevel();
  shoot();
  ASSERT_TRUE(L.gc->kicking);
  // Two long frames take the countdown to about 0.53; one of 0.1 s then steps
  // straight over the 0.04 s-wide band at 0.4497-0.4897.
  frameDelta = 0.25;
  // The countdown starts at 1.05 s. After these two frames the kick must still be running, or the
  // long step below would test nothing.
  frames(2);
  ASSERT_TRUE(L.gc->kicking);
  ASSERT_GT(L.gc->animationLength, 0.4897f);
  frameDelta = 0.1;
  // This step goes from about 0.53 to 0.43 without landing in the band. A release that needed a
  // value inside it would never come, so being below it has to count as well.
  frames(1);
  EXPECT_FALSE(L.gc->kicking);
  EXPECT_TRUE(L.gc->gotPoints);
  // The countdown is back at its start, ready for the next kick.
  EXPECT_FLOAT_EQ(L.gc->animationLength, 1.05f);
  EXPECT_FALSE(L.gc->playerAnimator->getBool("Kicking"));
}

TEST_F(GameplayTest, KickReleasesAboutSixTenthsAfterTheRelease) {
  buildLevel();
  int kickListeners = 0;
  // Attack is raised when the pointer is let go, at the start of the kick, which gives the keepers
  // time to react before the projectile leaves. The listener writes to a local variable, so it is
  // removed at the end of the test.
  GC::Attack.add(this, [&] { ++kickListeners; });
  shoot();
  EXPECT_EQ(kickListeners, 1);
  EXPECT_TRUE(L.gc->kicking);
  EXPECT_TRUE(L.gc->playerAnimator->getBool("Kicking"));
  // After 0.5 s the countdown still stands near 0.55, above the release band. A further 0.12 s
  // takes it below 0.45.
  seconds(0.5);
  EXPECT_FALSE(L.gc->gotPoints);
  seconds(0.12);
  EXPECT_TRUE(L.gc->gotPoints);
  GC::Attack.remove(this);
}

TEST_F(GameplayTest, PathFrozenDuringFlightAndDropsAtItsEnd) {
  buildLevel();
  // An aim off the middle gives a curved path, so a path worked out again later would differ from
  // the saved one.
  L.launcher->before_clamp.x = 3;
  shoot();
  ASSERT_TRUE(waitForFlight());
  frames(1);
  ASSERT_TRUE(L.gc->inAction);
  // A copy, so changes to the controller's own points would show in the comparison.
  const std::vector<glm::vec3> frozen = L.gc->points;
  L.launcher->done = true;  // keep the pointer from moving the aim back
  // The opposite aim would bend the path the other way if it were still read during the flight.
  L.launcher->before_clamp.x = -8;
  frames(3);
  EXPECT_EQ(L.gc->points, frozen);
  // The flight runs on to the last point; on reaching the one before it gravity
  // takes over, one frame's step short of the end at most.
  ASSERT_TRUE(stepUntil([&] { return !L.gc->gotPoints; }, 3));
  EXPECT_EQ(L.gc->count, int(frozen.size()) - 1);
  EXPECT_LE(glm::distance(projectile()->transform().position(), frozen.back()),
            L.gc->speed * float(frameDelta) + 1e-3f);
  EXPECT_TRUE(projectile()->getComponent<engine::Rigidbody>()->useGravity());
  // With nothing at the path's end to react to, the shot stays unresolved.
  seconds(2);
  EXPECT_EQ(GC::countspawn, 0);
  EXPECT_TRUE(L.gc->inAction);
}

// Each case has a single obstacle: input locked in striker mode, or input open in keeper mode.
// This shows that either one is enough to stop the shot.
struct LockCase {
  const char* name;
  bool clickable;
  GC::Controller mode;
};

class LockedReleaseTest : public GameplayTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedReleaseTest, ReleaseDoesNotShoot) {
  const LockCase& c = GetParam();
  buildLevel();
  L.gc->Clickable = c.clickable;
  L.gc->playerController = c.mode;
  int kicks = 0;
  GC::Attack.add(this, [&] { ++kicks; });
  shoot();
  // Longer than the 0.6 s that a kick takes to release, so a kick that had started late would be
  // noticed.
  seconds(1);
  EXPECT_EQ(kicks, 0);
  EXPECT_FALSE(L.gc->kicking);
  EXPECT_FALSE(L.gc->gotPoints);
  EXPECT_FALSE(L.gc->done);
  GC::Attack.remove(this);
}

INSTANTIATE_TEST_SUITE_P(Release, LockedReleaseTest,
                         ::testing::Values(LockCase{"Locked", true, GC::Controller::Hockey},
                                           LockCase{"KeeperMode", false, GC::Controller::GoalKeeper}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameplayTest, NewProjectileLocksInputForOneSecond) {
  buildLevel();
  GameObject* first = projectile();
  strikerShot();
  // The lock begins with the contact, before the new projectile exists, and goes on for a second
  // after it has been placed.
  EXPECT_TRUE(L.gc->Clickable);
  ASSERT_TRUE(stepUntil([&] { return projectile() != first; }, 2));
  EXPECT_TRUE(L.gc->Clickable);
  EXPECT_EQ(GC::gameStatus, GC::GameStatus::InGame);
  EXPECT_FALSE(L.dashes[0]->activeSelf());
  // The gesture takes only a few frames, so it is over well before the lock ends.
  shoot();  // ignored: still locked
  EXPECT_FALSE(L.gc->kicking);
  seconds(1);
  EXPECT_FALSE(L.gc->Clickable);
  EXPECT_TRUE(L.dashes[0]->activeSelf());
  // When the lock ends, the start point and the touch area are level with the new projectile and
  // the kicker is 3.177 behind it, the same places as at the start of the level.
  EXPECT_FLOAT_EQ(L.startPoint->transform().position().z, projectile()->transform().position().z);
  EXPECT_FLOAT_EQ(L.clickArea->transform().position().z, projectile()->transform().position().z);
  EXPECT_FLOAT_EQ(L.gc->Character->transform().position().z, L.startPoint->transform().position().z - 3.177f);
  EXPECT_EQ(L.gc->Character->name(), "Kicker");
}

// ---- the arc and the aim

TEST(SampleParabola, StraightWhenEndsShareX) {
  glm::vec3 s(0, 0, 0), e(0, 0, 77.4f);
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    glm::vec3 p = GameController::SampleParabola(s, e, 0, t);
    EXPECT_NEAR(p.x, 0, 1e-5) << t;
    EXPECT_NEAR(p.z, 77.4f * t, 1e-4) << t;
  }
  // Halfway along, the sideways offset equals the height, so a height of 5 gives x = 5 here.
  EXPECT_NEAR(GameController::SampleParabola(s, e, 5, 0.5f).x, 5, 1e-5);
}

TEST(SampleParabola, BulgesTowardPlusXForPositiveHeight) {
  struct Case {
    glm::vec3 s, e;
  };
  // One path to the right, one to the left and one from a start away from the origin, since the
  // side of the bulge must not depend on the direction of travel.
  for (const Case& c : {Case{{0, 0, 0}, {10, 0, 77.4f}}, Case{{0, 0, 0}, {-10, 0, 77.4f}},
                        Case{{3, 0.16f, 10}, {-6, 0.18f, 87.4f}}}) {
    glm::vec3 straight = c.s + 0.5f * (c.e - c.s);
    // The difference from the middle of the straight line isolates the bulge, whose length must
    // equal the height of 4.
    glm::vec3 off = GameController::SampleParabola(c.s, c.e, 4, 0.5f) - straight;
    EXPECT_NEAR(glm::length(off), 4, 1e-3);
    EXPECT_GT(off.x, 0);
    EXPECT_NEAR(glm::dot(off, c.e - c.s), 0, 1e-2);  // sideways, across the travel
    EXPECT_NEAR(glm::distance(GameController::SampleParabola(c.s, c.e, 4, 1), c.e), 0, 1e-4);
  }
}

TEST_F(GameplayTest, ArcHeightFollowsTheAim) {
  struct Case {
    float aimX, h;
  };
  buildLevel();
  // The height has the opposite sign to the aim and grows by 3.81 per unit: 2 gives -7.62. An aim
  // of 10 would give -38.1 and is held at -24.
  for (const Case& c : {Case{0, 0}, Case{2, -7.62f}, Case{10, -24}, Case{-10, 24}}) {
    L.launcher->before_clamp.x = c.aimX;
    frames(1);
    EXPECT_NEAR(L.gc->h, c.h, 1e-4) << c.aimX;
  }
  // With no aim, the dashes lie on the straight segment to the target.
  L.launcher->before_clamp.x = 0;
  frames(2);
  for (auto* dash : L.dashes) EXPECT_NEAR(dash->transform().position().x, 0, 1e-4);
  L.gc->playerController = GC::Controller::GoalKeeper;
  // A large aim is set on purpose: in keeper mode it must not bend the path.
  L.launcher->before_clamp.x = 10;
  frames(1);
  EXPECT_EQ(L.gc->h, 0);
}

TEST_F(GameplayTest, TargetMarkerFollowsTheAimUntilRelease) {
  struct Case {
    float aimX, markerX;
  };
  buildLevel();
  L.launcher->done = true;  // the aim is set by the test
  // The marker moves 1.875 for each unit of aim and stops at 21 on either side: 8 gives 15, while
  // 20 would give 37.5 and is held.
  for (const Case& c : {Case{8, 15}, Case{20, 21}, Case{-12, -21}, Case{0, 0}}) {
    L.launcher->before_clamp.x = c.aimX;
    frames(1);
    EXPECT_NEAR(L.target->transform().position().x, c.markerX, 1e-4) << c.aimX;
    EXPECT_FLOAT_EQ(L.target->transform().position().y, 0.18f);
  }
  L.launcher->before_clamp.x = 8;
  // A click away from the touch area is enough to fix the marker. The aim set after it no longer
  // moves the target from 15.
  click({10, 10});
  EXPECT_TRUE(L.marker->done1);
  L.launcher->before_clamp.x = -4;
  frames(2);
  EXPECT_NEAR(L.target->transform().position().x, 15, 1e-4);
}

TEST_F(GameplayTest, AimNeedsAGrabOnTheTouchArea) {
  buildLevel();
  // Held far from the touch area: the aim stays.
  press({5, 5});
  drag({40, 5});
  frames(3);
  EXPECT_FALSE(L.launcher->ballIsClicked2);
  EXPECT_EQ(L.launcher->before_clamp.x, 0);
  release({40, 5});

  // Grabbed on the area, the aim follows the finger anywhere, at the start
  // point's depth.
  L.gc->Clickable = true;  // keep the release from shooting
  glm::vec2 at = clickPoint();
  press(at);
  frames(2);
  EXPECT_TRUE(L.launcher->ballIsClicked2);
  // Far below the touch area, to show that once grabbed the pointer need not stay on it.
  drag({at.x + 200, 5});
  frames(3);
  auto* camera = engine::Camera::main();
  // Turning a pixel into a world position needs a distance from the camera, and the aim is taken
  // at the distance of the start point. Another depth would give a different x for the same pixel.
  float depth = camera->worldToScreenPoint(L.startPoint->transform().position()).z;
  glm::vec3 expected = camera->screenToWorldPoint({at.x + 200, 5, depth});
  EXPECT_NEAR(L.launcher->before_clamp.x, expected.x, 1e-3);
  EXPECT_GT(L.launcher->before_clamp.x, 0);
  release({at.x + 200, 5});
}

TEST_F(GameplayTest, KeeperTurnIgnoresThePointer) {
  buildLevel();
  // The press lands on the touch area and would count as a grab in striker mode, so the mode alone
  // keeps the aim at 0.
  L.gc->playerController = GC::Controller::GoalKeeper;
  press(clickPoint());
  drag(clickPoint() + glm::vec2(300, 0));
  frames(3);
  EXPECT_FALSE(L.launcher->ballIsClicked2);
  EXPECT_EQ(L.launcher->before_clamp.x, 0);
}

TEST_F(GameplayTest, AutomaticShootDrawsFromTheTable) {
  buildLevel();
  L.launcher->TargetVal = {-3, 0.5f, 7};
  std::set<float> seen;
  // With three entries, 300 draws make it practically certain that each comes up at least once.
  for (int i = 0; i < 300; ++i) {
    float r = L.launcher->AutomaticShoot();
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 3);
    // The returned number is cut down to an index, so a draw of 1.7 picks the second entry, 0.5.
    ASSERT_EQ(L.launcher->before_clamp.x, L.launcher->TargetVal[std::size_t(r)]);
    seen.insert(L.launcher->before_clamp.x);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(GameplayTest, CameraFollowerStepsTenUnitsAFrame) {
  buildLevel();
  L.follower->GKT = true;
  L.follower->pos = L.camera->transform().position() + glm::vec3(0, 0, 25);
  const float z0 = L.camera->transform().position().z;
  // A goal 25 units away is reached in steps of 10, 10 and 5. The last step is shortened and the
  // fourth frame stays put, so the camera neither overshoots nor swings.
  for (float expected : {10.0f, 20.0f, 25.0f, 25.0f}) {
    frames(1);
    EXPECT_NEAR(L.camera->transform().position().z - z0, expected, 1e-4);
  }
  L.follower->pos.z += 25;
  // The goal is 25 units ahead again, but with the flag off the camera stays.
  L.follower->GKT = false;
  frames(2);
  EXPECT_NEAR(L.camera->transform().position().z - z0, 25, 1e-4);
}

TEST_F(GameplayTest, CameraTargetBehindTheStartPoint) {
  struct Case {
    const char* name;
    GC::Controller mode;
    bool duel;
    float z;
  };
  buildLevel();
  L.startPoint->transform().setPosition({0, 0.16f, 100});
  // The goal lies 21 behind the start point in an ordinary turn and 22 behind in a duel, but level
  // with it in a keeper turn. With the start at 100 that gives 79, 78 and 100.
  for (const Case& c : {Case{"striker", GC::Controller::Hockey, false, 79},
                        Case{"duel", GC::Controller::Hockey, true, 78},
                        Case{"keeper", GC::Controller::GoalKeeper, true, 100}}) {
    L.gc->playerController = c.mode;
    L.gc->BossShots = c.duel;
    // Only works out where the camera should go. The camera itself follows in later frames, and
    // its x is kept.
    L.follower->move();
    EXPECT_FLOAT_EQ(L.follower->pos.z, c.z) << c.name;
    EXPECT_FLOAT_EQ(L.follower->pos.x, L.camera->transform().position().x) << c.name;
  }
}

// ---- keepers

class KeeperTest : public GameplayTest {
 protected:
  // Makes one keeper that patrols between two points and belongs to the given spot. The references
  // are set by hand before the first frame.
  GoalKepperMovemnet& keeper(engine::Engine& e, int spot) {
    auto& g = e.createObject("Keeper " + std::to_string(spot));
    auto& an = g.addComponent<engine::Animator>(keeperController());
    auto& patrol = g.addComponent<engine::PathFollower>(
        std::vector<glm::vec3>{{-5, 0, 0}, {5, 0, 0}}, 4.0f);
    auto& k = g.addComponent<GoalKepperMovemnet>();
    k.animator = an.handle<engine::Animator>();
    k.splineAnimator = patrol.handle<engine::PathFollower>();
    k.i = spot;
    return k;
  }
};

TEST_F(KeeperTest, OnlyTheKeeperOfTheKickedSpotDives) {
  GoalKepperMovemnet *two = nullptr, *three = nullptr;
  build([&](engine::Engine& e) {
    two = &keeper(e, 2);
    three = &keeper(e, 3);
  });
  frames(1);
  // No keeper has number 1, so this kick must leave both of them on patrol.
  GC::countspawn = 1;
  GC::Attack();
  seconds(0.5);
  EXPECT_EQ(two->animator->currentStateName(), "Patrol");
  EXPECT_EQ(three->animator->currentStateName(), "Patrol");

  GC::countspawn = 2;
  GC::Attack();
  // The two waits bracket the quarter second between kick and dive: still on patrol at 0.2 s,
  // diving at 0.3 s.
  seconds(0.2);
  EXPECT_EQ(two->animator->currentStateName(), "Patrol");  // a quarter second later
  seconds(0.1);
  EXPECT_EQ(two->animator->currentStateName(), "Dive");
  EXPECT_FALSE(two->splineAnimator->enabled());
  EXPECT_EQ(three->animator->currentStateName(), "Patrol");
  EXPECT_TRUE(three->splineAnimator->enabled());
  // The patrol is off, so the place where the dive began has to hold for the next half second.
  const float stoppedAt = two->gameObject().transform().position().x;
  seconds(0.5);
  EXPECT_FLOAT_EQ(two->gameObject().transform().position().x, stoppedAt);
}

TEST_F(KeeperTest, ReenabledKeeperIsSubscribedOnceAndPatrolsAgain) {
  GoalKepperMovemnet* k = nullptr;
  build([&](engine::Engine& e) { k = &keeper(e, 0); });
  frames(1);
  // No level is built here, so the keeper is the only subscriber and the size of the event tells
  // whether it is subscribed, and how often.
  EXPECT_EQ(GC::Attack.size(), 1u);
  k->setEnabled(false);
  EXPECT_EQ(GC::Attack.size(), 0u);
  k->setEnabled(true);
  EXPECT_EQ(GC::Attack.size(), 1u);
  // Hiding the object must end and renew the subscription just as disabling the component does, or
  // each turn switch would add another dive.
  k->gameObject().setActive(false);
  k->gameObject().setActive(true);
  EXPECT_EQ(GC::Attack.size(), 1u);

  GC::countspawn = 0;
  GC::Attack();
  seconds(0.3);
  EXPECT_FALSE(k->splineAnimator->enabled());
  // Hidden and shown again by a turn switch, it patrols anew.
  k->gameObject().setActive(false);
  k->gameObject().setActive(true);
  EXPECT_TRUE(k->splineAnimator->enabled());
}

TEST_F(KeeperTest, RealKickMakesTheKeeperAtTheSpotDive) {
  buildLevel();
  GoalKepperMovemnet* k = nullptr;
  build([&](engine::Engine& e) { k = &keeper(e, 0); });
  frames(1);
  // Here Attack comes from a real shot and not from the test. The count of spots is still 0, which
  // matches the keeper, and it dives at 0.3 s, before the projectile leaves at about 0.6 s.
  shoot();
  seconds(0.3);
  EXPECT_EQ(k->animator->currentStateName(), "Dive");
}

TEST_F(KeeperTest, DiveButtonsReachOnlyAnEnabledOwnKeeper) {
  GoalKeeperController* own = nullptr;
  UIGoalKeeperContoller* buttons = nullptr;
  build([&](engine::Engine& e) {
    auto& g = e.createObject("Own Keeper");
    auto& an = g.addComponent<engine::Animator>(keeperController());
    own = &g.addComponent<GoalKeeperController>();
    // The keeper and the buttons are not linked to each other: the presses travel through the
    // static dive events alone.
    own->playerAnimator = an.handle<engine::Animator>();
    buttons = &e.createObject("Keeper Canvas").addComponent<UIGoalKeeperContoller>();
  });
  frames(1);
  buttons->LeftDiveBtn();
  EXPECT_TRUE(own->playerAnimator->isTriggerSet("KickingLeft"));
  EXPECT_FALSE(own->playerAnimator->isTriggerSet("KickingRIght"));
  buttons->RightDiveBtn();
  EXPECT_TRUE(own->playerAnimator->isTriggerSet("KickingRIght"));

  // Nothing else clears the trigger here, so it is reset to let a later press show.
  own->playerAnimator->resetTrigger("KickingLeft");
  own->setEnabled(false);
  // Switching on and off again must leave no subscription behind. The empty event and the
  // untouched trigger both confirm it.
  own->setEnabled(true);
  own->setEnabled(false);
  EXPECT_TRUE(UIGoalKeeperContoller::LeftDive.empty());
  buttons->LeftDiveBtn();
  EXPECT_FALSE(own->playerAnimator->isTriggerSet("KickingLeft"));
}

}  // namespace
