/*
 * Runs the animator and the path follower frame by frame and reads states and transforms back. The
 * animator tests on the rig set a parameter or play a state, advance the clock and compare the
 * state's name, its normalized time or the pose. A parameter takes effect when a later frame
 * evaluates the transitions, while play() switches at once, so the frames between calls matter.
 * The path tests turn speed times time into a distance and fold or wrap it onto the path. Time
 * moves in whole frames, hence the tolerances on moving objects.
 */
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/animator.h"
#include "engine/path_follower.h"
#include "engine/physics.h"
#include "tests/support/runner.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

// Compares each axis on its own. A failure is reported at these lines rather than at the caller,
// and moving objects need a wider eps than the default.
void expectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A keeper-like rig: "Body" with a "Body/Glove" child (the collider object) and
// a kicker's "Leg". Idle holds still; Kick swings the leg while "Kicking" is on;
// the triggers dive from any state and come back to Idle when the dive ends.
std::shared_ptr<AnimatorController> makeController() {
  auto idle = std::make_shared<AnimationClip>("Idle", 1.0f, true);
  // Single keys hold a fixed pose, so Idle puts the body back at height 1 and the leg at the
  // origin after a dive or a kick.
  idle->position("Body", 0, {0, 1, 0}).position("Leg", 0, {0, 0, 0});

  // With a length of 0 the clip lasts until its last key: one loop takes 0.5 s, so 0.625 s counts
  // as 1.25 loops.
  auto kick = std::make_shared<AnimationClip>("Kick", 0, true);
  kick->position("Leg", 0, {0, 0, 0}).position("Leg", 0.5f, {0, 0, 2});

  // Does not loop and ends at its last key, at 0.5 s. Halfway, at 0.25 s, the body is at (-1,
  // 0.75, 0) and rolled by 45 degrees.
  auto diveLeft = std::make_shared<AnimationClip>("DiveLeft");
  diveLeft->position("Body", 0, {0, 1, 0}).position("Body", 0.5f, {-2, 0.5f, 0});
  diveLeft->euler("Body", 0, {0, 0, 0}).euler("Body", 0.5f, {0, 0, 90});
  auto diveRight = std::make_shared<AnimationClip>("DiveRight");
  diveRight->position("Body", 0, {0, 1, 0}).position("Body", 0.5f, {2, 0.5f, 0});
  // Lasts one second, so its normalized time equals the seconds played. No transition leaves this
  // state on its own, which lets tests watch it hold its last pose.
  auto dive = std::make_shared<AnimationClip>("Dive");
  dive->position("Body", 0, {0, 1, 0}).position("Body", 1.0f, {0, 0, 3});

  auto c = std::make_shared<AnimatorController>();
  // Parameters are found by their exact text, so the spelling KickingRIght has to be the same
  // here, in the transition and in the tests.
  c->addBool("Kicking").addTrigger("KickingLeft").addTrigger("KickingRIght").addTrigger("Wave");
  // No default state is named; the tests expect the animator to start in Idle, the first one
  // added.
  c->addState("Idle", idle);
  c->addState("Kick", kick);
  c->addState("DiveLeft", diveLeft);
  c->addState("DiveRight", diveRight);
  c->addState("Dive", dive);
  c->addState("Wave");  // no clip: an empty state of one second
  c->addTransition("Idle", "Kick").when("Kicking", true);
  c->addTransition("Kick", "Idle").when("Kicking", false);
  c->addAnyStateTransition("DiveLeft").when("KickingLeft");
  c->addAnyStateTransition("DiveRight").when("KickingRIght");
  // The exit time is in normalized units: 1 is the end of the clip, 0.5 s after the dive began.
  c->addTransition("DiveLeft", "Idle").exitAt(1);
  c->addTransition("DiveRight", "Idle").exitAt(1);
  c->addTransition("Idle", "Wave").when("Wave");  // only from Idle
  c->addTransition("Wave", "Idle");               // at its end
  return c;
}

// Builds a fresh rig and controller for each test. The keeper stands at x = 10, so a mix-up of
// local and world positions shows up in the numbers.
class AnimatorTest : public EngineFixture {
 protected:
  void SetUp() override {
    controller = makeController();
    build([&](Engine& e) {
      keeper = &e.createObject("Keeper");
      keeper->transform().setPosition({10, 0, 0});
      body = &e.createObject("Body", keeper);
      glove = &e.createObject("Glove", body);
      // Half a unit above the body: the 0.5 in the later world position and raycast checks comes
      // from here.
      glove->transform().setLocalPosition({0, 0.5f, 0});
      leg = &e.createObject("Leg", keeper);
      animator = &keeper->addComponent<Animator>(controller);
    });
  }
  std::shared_ptr<AnimatorController> controller;
  // Plain pointers to objects created through the engine; the fixture does not delete them.
  GameObject *keeper = nullptr, *body = nullptr, *glove = nullptr, *leg = nullptr;
  Animator* animator = nullptr;
};

TEST_F(AnimatorTest, StartsInTheDefaultState) {
  frames(1);
  EXPECT_EQ(animator->currentStateName(), "Idle");
  // The set-up gives the body no position, so height 1 can only come from Idle's key.
  expectNear(body->transform().localPosition(), {0, 1, 0});
}

TEST_F(AnimatorTest, TriggerFiresItsTransitionOnceAndIsConsumed) {
  frames(1);
  animator->setTrigger("KickingLeft");
  EXPECT_TRUE(animator->isTriggerSet("KickingLeft"));
  frames(1);
  EXPECT_EQ(animator->currentStateName(), "DiveLeft");
  EXPECT_FALSE(animator->isTriggerSet("KickingLeft"));
  // The dive runs to its end and goes back to Idle; the spent trigger does not
  // dive again.
  seconds(0.6);
  // 0.6 s is longer than the 0.5 s dive, so the exit transition has already been taken.
  EXPECT_EQ(animator->currentStateName(), "Idle");
  seconds(1);
  EXPECT_EQ(animator->currentStateName(), "Idle");
}

TEST_F(AnimatorTest, TriggerWaitsForATransitionThatCanUseIt) {
  frames(1);
  animator->setBool("Kicking", true);
  frames(1);
  ASSERT_EQ(animator->currentStateName(), "Kick");
  // "Wave" only leaves Idle: it stays set while the kick goes on.
  animator->setTrigger("Wave");
  frames(10);
  EXPECT_EQ(animator->currentStateName(), "Kick");
  EXPECT_TRUE(animator->isTriggerSet("Wave"));
  animator->setBool("Kicking", false);
  // One transition is taken per frame here: this frame goes from Kick to Idle, and the next one
  // uses the waiting trigger to reach Wave.
  frames(1);
  EXPECT_EQ(animator->currentStateName(), "Idle");
  frames(1);
  EXPECT_EQ(animator->currentStateName(), "Wave");
  EXPECT_FALSE(animator->isTriggerSet("Wave"));
  // The empty state lasts a second, then its exit goes back.
  seconds(1.1);
  EXPECT_EQ(animator->currentStateName(), "Idle");
  animator->resetTrigger("Wave");
  EXPECT_FALSE(animator->isTriggerSet("Wave"));
}

TEST_F(AnimatorTest, BoolTransitionsFollowTheParameter) {
  frames(1);
  struct Case {
    bool kicking;
    const char* state;
  };
  // Values are repeated on purpose: setting a parameter to what it already is must not change the
  // state.
  for (Case c : {Case{true, "Kick"}, Case{true, "Kick"}, Case{false, "Idle"}, Case{false, "Idle"},
                 Case{true, "Kick"}}) {
    animator->setBool("Kicking", c.kicking);
    EXPECT_EQ(animator->getBool("Kicking"), c.kicking);
    frames(3);
    EXPECT_EQ(animator->currentStateName(), c.state) << "Kicking = " << c.kicking;
  }
  // Staying true does not restart the state: its time keeps growing.
  float before = animator->normalizedTime();
  frames(6);
  EXPECT_GT(animator->normalizedTime(), before);
}

TEST_F(AnimatorTest, PlayByNameSwitchesAtOnceAndUnknownNamesAreLogged) {
  frames(1);
  animator->play("Dive");
  EXPECT_EQ(animator->currentStateName(), "Dive");
  EXPECT_FLOAT_EQ(animator->normalizedTime(), 0);
  seconds(0.5);
  EXPECT_NEAR(animator->normalizedTime(), 0.5, 0.02);
  // Halfway through a move from z = 0 to z = 3, hence 1.5.
  EXPECT_NEAR(body->transform().localPosition().z, 1.5f, 0.05f);

  animator->play("Missing");
  // An unknown name is logged and leaves the running state as it was.
  EXPECT_EQ(animator->currentStateName(), "Dive");
  EXPECT_TRUE(logged("state 'Missing' does not exist"));

  animator->setBool("NoSuchParameter", true);
  EXPECT_TRUE(logged("parameter 'NoSuchParameter' does not exist"));
  // A one-shot state holds its last pose once it has ended.
  seconds(2);
  EXPECT_EQ(animator->currentStateName(), "Dive");
  expectNear(body->transform().localPosition(), {0, 0, 3});
}

TEST_F(AnimatorTest, ClipMovesChildLocalTransformAndWhatHangsBelowIt) {
  frames(1);
  animator->setTrigger("KickingLeft");
  frames(1);  // enters the dive at its start
  // 0.25 s in: halfway between the two keys.
  seconds(0.25);
  glm::vec3 p = body->transform().localPosition();
  EXPECT_NEAR(p.x, -1.0f, 0.05f);
  EXPECT_NEAR(p.y, 0.75f, 0.02f);
  EXPECT_NEAR(body->transform().localEulerAngles().z, 45.0f, 2.0f);
  // The glove (where a collider would sit) follows the body in the world.
  glm::vec3 glove_ = glove->transform().position();
  glm::vec3 expected = body->transform().transformPoint({0, 0.5f, 0});
  expectNear(glove_, expected);
  // The glove's offset of 0.5 is tilted by 45 degrees, which moves it 0.5 * sin 45 = 0.354 to the
  // left: 10 - 1 - 0.354 = 8.646.
  EXPECT_NEAR(glove_.x, 10 - 1.0f - 0.5f * std::sin(glm::radians(45.0f)), 0.1f);
  // Just before its end the pose is nearly the last key.
  seconds(0.2);
  ASSERT_EQ(animator->currentStateName(), "DiveLeft");
  // 0.45 s of 0.5 s is 0.9 of the way: x = -2 * 0.9 = -1.8 and y = 1 - 0.5 * 0.9 = 0.55.
  expectNear(body->transform().localPosition(), {-1.8f, 0.55f, 0}, 0.02f);
}

TEST_F(AnimatorTest, AnimatedChildCarriesItsCollider) {
  auto& box = glove->addComponent<BoxCollider>();
  box.setSize({0.6f, 0.6f, 0.6f});
  frames(1);
  RaycastHit hit;
  // Shoots straight down at the keeper's x. Each call writes into the shared hit, so the checks
  // after it must run before the next shot.
  auto downAt = [&](float z) {
    return Physics::get(eng()).raycast({10, 10, z}, {0, -1, 0}, 20, hit);
  };
  ASSERT_TRUE(downAt(0));  // the glove above the keeper's spot
  EXPECT_EQ(hit.gameObject, glove);
  EXPECT_FALSE(downAt(3));
  animator->play("Dive");  // ends with the body 3 units forward, on the ground
  seconds(1.2);
  ASSERT_TRUE(downAt(3));
  EXPECT_EQ(hit.gameObject, glove);
  // The body ends at height 0, the glove's centre is 0.5 above it and the box reaches 0.3 further,
  // so the ray meets its top at 0.8.
  EXPECT_NEAR(hit.point.y, 0.5f + 0.3f, 0.02f);
  EXPECT_FALSE(downAt(0));
}

TEST_F(AnimatorTest, LoopingClipWrapsAndCountsLoops) {
  frames(1);
  animator->setBool("Kicking", true);
  frames(1);
  ASSERT_EQ(animator->currentStateName(), "Kick");
  seconds(0.5 + 0.125);  // a whole loop and a quarter
  EXPECT_NEAR(animator->normalizedTime(), 1.25, 0.05);
  // A quarter of the 0.5 s loop is 0.125 s, which puts the leg at a quarter of its 2 unit swing.
  EXPECT_NEAR(leg->transform().localPosition().z, 0.5f, 0.1f);
}

TEST_F(AnimatorTest, EulerKeysInterpolateAngleByAngle) {
  // Quaternion keys would take the short way round; Euler keys go through 135°.
  auto spin = std::make_shared<AnimationClip>("Spin");
  // The short way from 0 to 270 degrees runs backwards through 315, so a halfway angle of 135
  // tells the two methods apart.
  spin->euler("Body", 0, {0, 0, 0}).euler("Body", 1, {0, 270, 0});
  auto c = std::make_shared<AnimatorController>();
  c->addState("Spin", spin);
  animator->setController(c);
  seconds(0.5);
  EXPECT_NEAR(body->transform().localEulerAngles().y, 135.0f, 3.0f);
}

TEST_F(AnimatorTest, TimeScaleZeroStopsAnimation) {
  frames(1);
  animator->play("Dive");
  seconds(0.25);
  float t = animator->normalizedTime();
  eng().setTimeScale(0);
  seconds(1);
  // Frames still run while the game time stands still, so the value must be equal, not merely
  // close.
  EXPECT_FLOAT_EQ(animator->normalizedTime(), t);
  eng().setTimeScale(1);
  seconds(0.25);
  EXPECT_GT(animator->normalizedTime(), t);
}

TEST_F(AnimatorTest, DisabledFreezesAndReEnabledStartsOver) {
  frames(1);
  animator->play("Dive");
  // Dive has no transition on this parameter, so the state stays; the value is set to see whether
  // re-enabling clears it.
  animator->setBool("Kicking", true);
  seconds(0.25);
  glm::vec3 pose = body->transform().localPosition();
  animator->setEnabled(false);
  seconds(0.5);
  expectNear(body->transform().localPosition(), pose);
  animator->setEnabled(true);
  // Checked without a frame in between: enabling alone goes back to the default state and resets
  // the parameters.
  EXPECT_EQ(animator->currentStateName(), "Idle");
  EXPECT_FALSE(animator->getBool("Kicking"));
}

TEST_F(AnimatorTest, ClonesShareTheControllerButNotTheirState) {
  frames(1);
  GameObject& copy = eng().instantiate(*keeper);
  copy.transform().setPosition({-10, 0, 0});
  auto* copyAnimator = copy.getComponent<Animator>();
  ASSERT_NE(copyAnimator, nullptr);
  EXPECT_EQ(copyAnimator->controller(), animator->controller());
  frames(1);
  animator->setTrigger("KickingRIght");
  seconds(0.25);
  EXPECT_EQ(animator->currentStateName(), "DiveRight");
  EXPECT_EQ(copyAnimator->currentStateName(), "Idle");
  // Each animator moves its own children.
  EXPECT_NEAR(body->transform().localPosition().x, 1.0f, 0.1f);
  // The body is looked up below the copy. Its x stays 0, while the original's is halfway to 2.
  EXPECT_NEAR(copy.transform().find("Body")->localPosition().x, 0.0f, 1e-4f);
}

TEST(AnimatorControllerTest, BadTransitionsAreLoggedAndDropped) {
  // There is no engine fixture here, so the test turns the log capture on itself and clears it
  // before and after use.
  Log::setCapture(true);
  Log::clearCaptured();
  AnimatorController c;
  c.addBool("On");
  c.addState("A");
  c.addState("B");
  c.addTransition("A", "Nowhere");
  c.addTransition("A", "B").when("Off");
  c.addTransition("A", "B").when("On");
  // A transition with an unknown parameter is dropped whole. Kept without its condition, it would
  // fire at the end of the state.
  EXPECT_EQ(c.compiled().transitions.size(), 1u);
  EXPECT_TRUE(Log::contains("names an unknown state"));
  EXPECT_TRUE(Log::contains("unknown parameter 'Off'"));
  Log::clearCaptured();
}

// ---------------------------------------------------------------- path follower

class PathFollowerTest : public EngineFixture {
 protected:
  PathFollower& make(std::vector<glm::vec3> points, float speed, bool closed = false,
                     PathFollower::Space space = PathFollower::Space::World) {
    // Filled in by the callback, which build has to run before it returns, since f is dereferenced
    // right after.
    PathFollower* f = nullptr;
    build([&](Engine& e) {
      parent = &e.createObject("Keepers");
      walker = &e.createObject("Keeper", parent);
      f = &walker->addComponent<PathFollower>(std::move(points), speed, closed, space);
    });
    return *f;
  }
  GameObject* parent = nullptr;
  GameObject* walker = nullptr;
};

TEST_F(PathFollowerTest, OpenPathPingPongsAtSpeed) {
  auto& f = make({{0, 0, 0}, {4, 0, 0}, {4, 0, 6}}, 2);  // 10 units long
  expectNear(walker->transform().position(), {0, 0, 0});  // placed at the start
  struct Case {
    double at;
    glm::vec3 where;
    int direction;
  };
  // Time from the start; 60 frames a second.
  double t = 0;
  // At 2 units a second the distance is folded on the 10 unit path: 6 s gives 12, which is 8 from
  // the start on the way back, so 4 past the corner. At 11 s, 22 is one full round trip and 2
  // more.
  for (Case c : {Case{1, {2, 0, 0}, 1}, Case{3, {4, 0, 2}, 1}, Case{6, {4, 0, 4}, -1},
                 Case{9, {2, 0, 0}, -1}, Case{11, {2, 0, 0}, 1}}) {
    // Advances only by the difference from the last case, so the cases must be listed in order of
    // time.
    seconds(c.at - t);
    t = c.at;
    expectNear(walker->transform().position(), c.where, 0.05f);
    EXPECT_EQ(f.direction(), c.direction) << "at " << c.at;
  }
}

TEST_F(PathFollowerTest, DisabledStopsWhereItIsAndResumesFromThere) {
  auto& f = make({{0, 0, 0}, {10, 0, 0}}, 2);
  seconds(1);
  f.setEnabled(false);
  glm::vec3 stopped = walker->transform().position();
  EXPECT_NEAR(stopped.x, 2, 0.05f);
  seconds(2);
  expectNear(walker->transform().position(), stopped);
  f.setEnabled(true);
  seconds(1);
  // Two enabled seconds at speed 2 make 4. Had the disabled time counted, the walker would be at
  // 8.
  EXPECT_NEAR(walker->transform().position().x, 4, 0.05f);
}

TEST_F(PathFollowerTest, ClosedPathWrapsRound) {
  auto& f = make({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, 1, true);  // 4 units round
  EXPECT_FLOAT_EQ(f.pathLength(), 4);
  // 3.5 of 4 units round is halfway along the side from the last point back to the first, which
  // the point list does not spell out.
  seconds(3.5);
  expectNear(walker->transform().position(), {0, 0, 0.5f}, 0.05f);  // on the closing side
  seconds(1);
  expectNear(walker->transform().position(), {0.5f, 0, 0}, 0.05f);  // round again
  EXPECT_EQ(f.direction(), 1);
}

TEST_F(PathFollowerTest, LocalPathMovesWithItsParentAndCanFaceItsWay) {
  auto& f = make({{0, 0, 0}, {0, 0, 10}}, 5, false, PathFollower::Space::Local);
  f.faceDirection = true;
  // The parent moves after the path was made, so the walker can reach x = 105 only if the points
  // are read in the parent's space.
  parent->transform().setPosition({100, 0, 0});
  parent->transform().setEulerAngles({0, 90, 0});  // the path's +z now points along world +x
  seconds(1);
  expectNear(walker->transform().localPosition(), {0, 0, 5}, 0.05f);
  expectNear(walker->transform().position(), {105, 0, 0}, 0.05f);
  expectNear(walker->transform().forward(), {1, 0, 0}, 0.01f);
  // 15 on a 10 unit path folds to 20 - 15 = 5: the same spot as before, with only the facing
  // reversed.
  seconds(2);  // at 15 along: 5 units back from the far end, facing back
  expectNear(walker->transform().position(), {105, 0, 0}, 0.05f);
  expectNear(walker->transform().forward(), {-1, 0, 0}, 0.01f);
}

TEST_F(PathFollowerTest, DegeneratePathsStayPut) {
  auto& f = make({{3, 0, 3}}, 5);
  seconds(1);
  expectNear(walker->transform().position(), {3, 0, 3});
  // With no points at all the walker keeps its last position instead of jumping to the origin.
  f.setPoints({}, false);
  seconds(1);
  expectNear(walker->transform().position(), {3, 0, 3});
}

}  // namespace
