// Physics launchers with trajectory previews, the ballistic solver and the two
// small helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "game/BallController.h"
#include "game/LineRendererFollow.h"
#include "game/Parabola.h"
#include "game/Test.h"
#include "game/Trajectory3d.h"
#include "game/trajectoryScript.h"
#include "tests/support/runner.h"

using namespace engine;

namespace {

// Compares component by component, so a failure names the axis that is off. The tolerance is
// absolute and defaults to 0.001; callers widen it where float error adds up, as for coordinates
// in the hundreds. The checks are non-fatal, so the calling test goes on after a mismatch.
void expectNear(glm::vec3 a, glm::vec3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// ---------------------------------------------------------------- Parabola

TEST(ParabolaTest, LevelTargetAtTheEdgeOfReachHasOneArcAt45Degrees) {
  // With speed 10 and gravity 10 the level reach is 10 * 10 / 10 = 10, exactly the target
  // distance. The flat and the lobbed solutions then coincide, so both values of the flag must
  // give the same arc.
  for (bool shortest : {true, false}) {
    Parabola p;
    float t = p.Plot({0, 0, 0}, {10, 0, 0}, 10, {0, -10, 0}, shortest);
    // Plot returns the flight time: 10 units at a horizontal speed of 10 / sqrt(2) take sqrt(2),
    // about 1.414.
    EXPECT_NEAR(t, std::sqrt(2.0f), 1e-4f);
    expectNear(p.GetStartVelocity(), {10 / std::sqrt(2.0f), 10 / std::sqrt(2.0f), 0});
    expectNear(p.GetPosition(t), {10, 0, 0});
    expectNear(p.acceleration, {0, -10, 0});
    expectNear(p.GetDirection(0), glm::normalize(glm::vec3(1, 1, 0)));
    expectNear(p.GetDirection(t), glm::normalize(glm::vec3(1, -1, 0)));
  }
}

TEST(ParabolaTest, TooSlowToReachThrows) {
  Parabola p;
  try {
    // Speed 5 reaches just 5 * 5 / 10 = 2.5 on level ground, far short of 10, so no launch angle
    // works.
    p.Plot({0, 0, 0}, {10, 0, 0}, 5, {0, -10, 0}, true);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No valid solution for parabola");
  }
}

TEST(ParabolaTest, EveryArcLandsOnItsTarget) {
  // Speeds lie above the minimum for their target, so two distinct arcs exist. In the third case
  // the horizontal distance is about 8.49 while the level reach is 81 / 9.81, about 8.26; the
  // target is reachable because it lies 5 lower.
  struct Case {
    glm::vec3 from, to;
    float speed;
    glm::vec3 gravity;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, 12, {0, -10, 0}},
      {{1, 2, 3}, {1, 4, 11}, 15, {0, -9.81f, 0}},   // climbing along z
      {{0, 5, 0}, {-6, 0, 6}, 9, {0, -9.81f, 0}},    // dropping
  };
  for (const Case& c : cases) {
    Parabola flat, lob;
    float tf = flat.Plot(c.from, c.to, c.speed, c.gravity, true);
    float tl = lob.Plot(c.from, c.to, c.speed, c.gravity, false);
    // The flag picks between the two roots: true must give the quicker, lower arc and false the
    // slower, higher one. The strict comparison would fail at the edge of reach, where both times
    // are equal.
    EXPECT_LT(tf, tl);
    EXPECT_LT(flat.GetStartVelocity().y, lob.GetStartVelocity().y);
    expectNear(flat.GetPosition(tf), c.to, 2e-3f);
    expectNear(lob.GetPosition(tl), c.to, 2e-3f);
    // The solver may choose the direction only; the launch speed must remain the one passed in.
    EXPECT_NEAR(glm::length(flat.GetStartVelocity()), c.speed, 1e-3f);
  }
}

TEST(ParabolaTest, MaximumDistances) {
  EXPECT_FLOAT_EQ(Parabola::GetMaxDistance(10, 10), 10);
  EXPECT_FLOAT_EQ(Parabola::GetMaxDistance(10, 0, 10), 10);
  // The middle argument is the target's height above the start. The result follows speed / gravity
  // * sqrt(speed^2 - 2 * gravity * height) = 1 * sqrt(100 - 36) = 8, and with height 0 it falls
  // back to the 10 of the two-argument form.
  EXPECT_FLOAT_EQ(Parabola::GetMaxDistance(10, 1.8f, 10), 8);
}

// ---------------------------------------------------------------- scenes

class LaunchTest : public testing_support::EngineFixture {
 protected:
  // A camera looking straight down from above `at`.
  void cameraAbove(glm::vec3 at) {
    // The camera sits 10 above the point and is pitched by 90 degrees, so the ray through the
    // screen centre falls straight down and meets the ground at the x and z of `at`. That lets
    // tests set the finger point in world units instead of pixels.
    auto& cam = eng().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition(at + glm::vec3(0, 10, 0));
    cam.transform().setEulerAngles({90, 0, 0});
    cam.addComponent<Camera>();
  }
  // Builds a 40 by 40 slab whose top is at y = -0.9, below the balls and any blocking object. The
  // trigger flag is read here once, so a test has to set triggerArea before it builds its scene.
  GameObject& clickArea() {
    auto& area = eng().createObject("Ball Click Area");
    area.transform().setPosition({0, -1, 0});
    auto& box = area.addComponent<BoxCollider>();
    box.setSize({40, 0.2f, 40});
    box.setIsTrigger(triggerArea);
    return area;
  }
  bool triggerArea = false;  // the touch area as the levels have it
  // A group with markers prefix + i + ")", each with a renderer.
  GameObject& markers(const std::string& group, const std::string& prefix, int n) {
    auto& g = eng().createObject(group);
    for (int i = 0; i < n; ++i) {
      // Names run from 0, for example "Dot (0)" to "Dot (39)", and the markers become children of
      // the group, so hiding the group hides them all.
      auto& m = eng().createObject(prefix + std::to_string(i) + ")", &g);
      m.addComponent<MeshRenderer>();
    }
    return g;
  }
  GameObject& launchBall() {
    auto& b = eng().createObject("Ball");
    b.addComponent<SphereCollider>().setRadius(0.1f);
    // Gravity is off so that the ball rests in place until a script launches it; otherwise the
    // zero-velocity checks before a launch would fail.
    b.addComponent<Rigidbody>().setUseGravity(false);
    return b;
  }
  glm::vec2 centre() { return {eng().screenWidth / 2.0f, eng().screenHeight / 2.0f}; }
  // Reads the renderer's own switch, not whether the object is active. The object must have a
  // MeshRenderer, since the pointer is used unchecked.
  bool rendererOn(GameObject* o) { return o->getComponent<MeshRenderer>()->enabled(); }
};

TEST_F(LaunchTest, BallControllerLaysItsArcAndLaunchesAfterOneSecond) {
  BallController* bc = nullptr;
  build([&](Engine& e) {
    auto& prefab = e.createObject("TrajectoryDot");
    prefab.setActive(false);
    auto& ball = launchBall();
    bc = &ball.addComponent<BallController>();
    bc->trajectoryDotPrefab = prefab.handle();
  });
  // The first frame lets the controller start up; the dots exist after it, not straight after
  // build.
  frames(1);
  ASSERT_EQ(bc->dots().size(), 30u);
  expectNear(bc->dots()[0]->transform().position(), {0, 0, 0});
  // The expected places follow (i, -0.3 * i^2, 4 * i): dot 10 is at (10, -30, 40) and dot 29 at
  // (29, -252.3, 116). The x and z steps are the launch velocity (20, 80) times 0.05.
  expectNear(bc->dots()[29]->transform().position(), {29, -252.3f, 116}, 1e-2f);
  expectNear(bc->dots()[10]->transform().position(), {10, -30, 40}, 1e-3f);
  EXPECT_TRUE(bc->rigidBody);
  seconds(0.9);
  EXPECT_FALSE(bc->launched);
  expectNear(bc->rigidBody->velocity(), {0, 0, 0});
  // The two waits bracket the one-second delay: about 0.9 s is still too early, about 1.05 s is
  // past it.
  seconds(0.15);
  EXPECT_TRUE(bc->launched);
  expectNear(bc->rigidBody->velocity(), {20, 0, 80});
}

// Plain pointers into the scene built by the fixture. They own nothing and must not be used after
// that scene is gone.
struct TrajectoryScene {
  trajectoryScript* script = nullptr;
  GameObject* ball = nullptr;
  GameObject* group = nullptr;
};

class TrajectoryScriptTest : public LaunchTest {
 protected:
  // The finger point is the camera's position on the ground, so the drag is
  // the ball's offset from the camera.
  TrajectoryScene scene(glm::vec3 cameraOffset, int dots = 10) {
    TrajectoryScene s;
    build([&](Engine&) {
      cameraAbove(cameraOffset);
      clickArea();
      s.group = &markers("Trajectory Dots", "Dot (", 40);
      s.ball = &launchBall();
      s.script = &s.ball->addComponent<trajectoryScript>();
      s.script->numberOfDots = dots;
      s.script->dotSprite = "sphere";
      s.script->initialDotSize = 0.5f;
      // Separation 5 and shift 2 put dot i at flight time 0.02 * (5 * i + 2). The three shooting
      // powers differ, so swapped axes would show up in the force.
      s.script->dotSeparation = 5;
      s.script->dotShift = 2;
      s.script->shootingPowerX = 2;
      s.script->shootingPowerY = 1;
      s.script->shootingPowerZ = 3;
      s.script->explodeEnabled = true;
    });
    // Runs the script's start-up, which looks up the dots and hides the group; the tests begin
    // from that state.
    frames(1);
    return s;
  }
};

TEST_F(TrajectoryScriptTest, StartFindsDotsAndHidesThem) {
  auto s = scene({0, 0, -2}, 12);
  EXPECT_FALSE(s.group->activeSelf());
  // The dot size goes to x and z, while y keeps its scale of 1.
  expectNear(s.group->transform().localScale(), {0.5f, 1, 0.5f});
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(s.script->dots[i]) << i;
    // All 40 markers are found and given the mesh, but those from numberOfDots on are switched
    // off.
    EXPECT_EQ(s.script->dots[i]->activeSelf(), i < 12) << i;
    EXPECT_EQ(s.script->dots[i]->getComponent<MeshRenderer>()->mesh, "sphere");
  }
  EXPECT_EQ(s.script->ballClick->name(), "Ball Click Area");
}

TEST_F(TrajectoryScriptTest, DragShowsTheArcAndReleaseLaunches) {
  auto s = scene({1, 0, -2});
  press(centre());
  // The pointer moves 50 pixels, yet the finger point stays under the camera, so the pixel offset
  // does not enter the force.
  drag(centre() + glm::vec2(0, -50));
  EXPECT_TRUE(s.script->ballIsClicked2);
  expectNear(s.script->fingerPos, {1, 0, -2});
  expectNear(s.script->shotForce, {-2, 0, 6});  // (ball - finger) * powers
  EXPECT_TRUE(s.group->activeSelf());
  // Gravity is read from the engine so the expected arc follows its setting. For dot 4, t = 0.02 *
  // 22 = 0.44, which gives x = -0.88 and z = 2.64.
  float g = Physics::get(eng()).gravity().y;
  for (int i : {0, 4, 9}) {
    float t = 0.02f * (5.0f * i + 2);
    expectNear(s.script->dots[i]->transform().position(),
               glm::vec3(-2, 0, 6) * t + glm::vec3(0, 0.5f * g * t * t, 0));
  }
  release(centre());
  EXPECT_FALSE(s.group->activeSelf());
  EXPECT_FALSE(s.script->ballIsClicked2);
  expectNear(s.ball->getComponent<Rigidbody>()->velocity(), {-2, 0, 6});
  seconds(0.5);
  // At 6 units per second, half a second covers 3; the margin of 0.15 allows for about 0.025 s of
  // frame timing.
  EXPECT_NEAR(s.ball->transform().position().z, 3.0f, 0.15f);
  // While it flies the dots stay hidden and a new press does not grab it.
  press(centre());
  EXPECT_FALSE(s.group->activeSelf());
  EXPECT_FALSE(s.script->ballIsClicked2);
  release(centre());
  // The end-of-flight line comes after 0.02 * 5 * 9 = 0.9 s.
  EXPECT_FALSE(logged("exploded"));
  seconds(0.4);
  EXPECT_TRUE(logged("exploded"));
}

TEST_F(TrajectoryScriptTest, ShortDragShowsNothingAndLaunchesNothing) {
  // Grabbing and aiming are separate steps: the ball counts as clicked, but a drag of 0.3 is too
  // short to show dots or launch. The offset (1, 0, -2) used elsewhere, about 2.24 long, is
  // enough.
  auto s = scene({0, 0, -0.3f});
  press(centre());
  drag(centre() + glm::vec2(10, 0));
  EXPECT_TRUE(s.script->ballIsClicked2);
  EXPECT_NEAR(glm::length(s.script->ballFingerDiff), 0.3f, 1e-4f);
  EXPECT_FALSE(s.group->activeSelf());
  release(centre());
  // A few frames pass so that a wrongly given velocity would also show as movement.
  frames(5);
  expectNear(s.ball->getComponent<Rigidbody>()->velocity(), {0, 0, 0});
  expectNear(s.ball->transform().position(), {0, 0, 0});
  EXPECT_FALSE(logged("exploded"));
}

TEST_F(TrajectoryScriptTest, PressOffTheTouchAreaDoesNotDrag) {
  auto s = scene({1, 0, -2});
  // Something else lies under the pointer, above the touch area.
  auto& other = eng().createObject("Other");
  // At y = 0 the box lies between the camera at y = 10 and the touch area, so the pointer's ray
  // meets it first. The 3-pixel drag stays on it.
  other.transform().setPosition({1, 0, -2});
  other.addComponent<BoxCollider>();
  press(centre());
  drag(centre() + glm::vec2(3, 0));
  EXPECT_FALSE(s.script->ballIsClicked2);
  EXPECT_FALSE(s.group->activeSelf());
  // Held and moved onto the touch area, it grabs the ball.
  drag(centre() + glm::vec2(0, -100));
  EXPECT_TRUE(s.script->ballIsClicked2);
  EXPECT_TRUE(s.group->activeSelf());
}

// The levels' touch areas are triggers; the pointer's ray sees them.
TEST_F(TrajectoryScriptTest, ATriggerTouchAreaIsGrabbedToo) {
  // Has to come before scene(), which builds the touch area from this flag.
  triggerArea = true;
  auto s = scene({1, 0, -2});
  press(centre());
  drag(centre() + glm::vec2(0, -50));
  EXPECT_TRUE(s.script->ballIsClicked2);
  release(centre());
  expectNear(s.ball->getComponent<Rigidbody>()->velocity(), {-2, 0, 6});
}

TEST_F(TrajectoryScriptTest, TouchedDotsCutTheRowAndRestoreIt) {
  auto s = scene({1, 0, -2}, 10);
  auto dot = [&](int i) { return s.script->dots[i].get(); };
  // Gives one character per dot in use, '1' when its renderer is on, so a whole row is checked at
  // once.
  auto shown = [&] {
    std::string out;
    for (int i = 0; i < 10; ++i) out += rendererOn(dot(i)) ? '1' : '0';
    return out;
  };
  // The touched dot itself stays visible and those after it go dark: touching 6 leaves 0 to 6
  // shown. The handlers are called directly, without a physical contact.
  s.script->collided(*dot(6));
  EXPECT_EQ(shown(), "1111111000");
  s.script->collided(*dot(2));
  EXPECT_EQ(shown(), "1110000000");
  s.script->uncollided(*dot(5));  // dots below it are still hidden: no change
  EXPECT_EQ(shown(), "1110000000");
  s.script->uncollided(*dot(3));  // the first hidden one: back on down to 1
  EXPECT_EQ(shown(), "1111000000");
  s.script->uncollided(*dot(2));  // already shown: no change
  EXPECT_EQ(shown(), "1111000000");
  s.script->collided(*s.script->dots[20]);  // beyond numberOfDots: ignored
  EXPECT_EQ(shown(), "1111000000");
}

class Trajectory3dTest : public LaunchTest {
 protected:
  Trajectory3d* scene(glm::vec3 cameraOffset, GameObject** ballOut = nullptr) {
    Trajectory3d* t = nullptr;
    build([&](Engine&) {
      cameraAbove(cameraOffset);
      clickArea();
      auto& g = markers("Trajectory Balls", "Ball (", 21);
      g.transform().setLocalScale({1, 1, 4});
      // Height 7 sets the markers well away from the ball's height, so a script that overwrote y
      // would be noticed.
      for (auto& m : g.children()) m->transform().setPosition({0, 7, 0});
      auto& ball = launchBall();
      ball.transform().setPosition({0, 0.5f, 0});
      t = &ball.addComponent<Trajectory3d>();
      t->numberOfBalls = 8;
      t->initialBallSize = 2;
      t->shootingPowerX = 2;
      t->shootingPowerZ = 3;
      // The ball is handed out only to callers that ask for it; the others pass nothing.
      if (ballOut) *ballOut = &ball;
    });
    frames(1);
    return t;
  }
};

TEST_F(Trajectory3dTest, LaysTheArcInTheGroundPlaneAndLaunchesOnce) {
  GameObject* ball = nullptr;
  auto* t = scene({1, 0, -2}, &ball);
  GameObject* group = t->trajectory.get();
  ASSERT_TRUE(group);
  // The size of 2 replaces x and y, while the group's z scale of 4 is kept. This differs from
  // trajectoryScript, which keeps y.
  expectNear(group->transform().localScale(), {2, 2, 4});
  EXPECT_TRUE(t->balls[7]->activeSelf());
  EXPECT_FALSE(t->balls[8]->activeSelf());
  // Read after start-up instead of assuming 7, because rescaling the group can move its children.
  float ownY = t->balls[3]->transform().position().y;
  press(centre());
  EXPECT_TRUE(logged("Did Hit"));
  drag(centre());
  EXPECT_TRUE(group->activeSelf());
  // diff = (-1, 0.5, 2): F = (-2, 6, 0).
  expectNear(t->shotForce, {-2, 6, 0});
  float g = Physics::get(eng()).gravity().y;
  for (int i : {0, 3, 7}) {
    // The vertical arc is drawn flat on the ground: world z holds the height, starting from the
    // ball's y of 0.5, and F.y is the z drag of 2 times the power of 3. Dot 3 has tt = 0.02 * 18 =
    // 0.36, so x = -0.72.
    float tt = 0.02f * (5.0f * i + 3);
    glm::vec3 p = t->balls[i]->transform().position();
    EXPECT_NEAR(p.x, -2 * tt, 1e-3f);
    EXPECT_NEAR(p.z, 0.5f + 6 * tt + 0.5f * g * tt * tt, 1e-3f);
    EXPECT_NEAR(p.y, ownY, 1e-4f);  // its own height is kept
  }
  release(centre());
  EXPECT_TRUE(t->done);
  EXPECT_FALSE(group->activeSelf());
  auto* rb = ball->getComponent<Rigidbody>();
  // (F.x, 0, 0) plus the unit impulse on a unit mass.
  expectNear(rb->velocity(), {-1, 0, 0});
  EXPECT_LT(rb->angularVelocity().y, -0.1f);  // 2 F.x about world up
  EXPECT_GT(rb->angularVelocity().x, 0.1f);   // F.y about world right
  // Done: later drags change nothing.
  rb->setVelocity({0, 0, 0});
  press(centre());
  drag(centre());
  EXPECT_FALSE(group->activeSelf());
  EXPECT_FALSE(t->ballIsClicked2);
}

TEST_F(Trajectory3dTest, ATriggerTouchAreaIsGrabbedToo) {
  triggerArea = true;
  GameObject* ball = nullptr;
  auto* t = scene({1, 0, -2}, &ball);
  press(centre());
  drag(centre());
  EXPECT_TRUE(t->ballIsClicked2);
  release(centre());
  expectNear(ball->getComponent<Rigidbody>()->velocity(), {-1, 0, 0});
}

TEST_F(Trajectory3dTest, StopsAfterTheFirstReleaseEvenWithoutADrag) {
  auto* t = scene({1, 0, -2});
  GameObject* area = eng().find("Ball Click Area");
  // With the area off, the click hits no touch area, yet its release alone must mark the launcher
  // as done.
  area->setActive(false);
  click({5, 5});
  EXPECT_TRUE(t->done);
  area->setActive(true);
  // The area is active again, so only the done state can block the press. Clearing the log keeps
  // earlier lines from being counted.
  Log::clearCaptured();
  press(centre());
  drag(centre());
  EXPECT_FALSE(logged("Did Hit"));
  EXPECT_FALSE(t->ballIsClicked2);
  EXPECT_FALSE(t->trajectory->activeSelf());
}

TEST_F(LaunchTest, LineRendererFollowCollapsesTheLineOntoItsStart) {
  LineRenderer* line = nullptr;
  GameObject* startObj = nullptr;
  build([&](Engine& e) {
    auto& l = e.createObject("Line Renderer");
    line = &l.addComponent<LineRenderer>();
    // Starts with two points away from the start point, so both the new count of 30 and the new
    // places must come from the follower.
    line->setPositions({{1, 1, 1}, {2, 2, 2}});
    auto& s = e.createObject("StartPoint");
    s.transform().setPosition({3, 0.5f, -7});
    startObj = &s;
    auto& f = l.addComponent<LineRendererFollow>();
    f.lineRenderer = line->handle<LineRenderer>();
    f.startPoint = transformHandle(s);
  });
  frames(1);
  ASSERT_EQ(line->positionCount(), 30);
  for (int i = 0; i < 30; ++i) expectNear(line->position(i), {3, 0.5f, -7});
  // Moving the start point afterwards shows that the line is updated while running, not just once
  // at start-up.
  startObj->transform().setPosition({0, 0, 0});
  frames(1);
  expectNear(line->position(29), {0, 0, 0});
}

// The leading :: is needed because gtest's own base class is also called Test and would be found
// first inside a test body.
TEST(TestArcTest, SideBulgeWhenXMatchesAndVerticalPlaneOtherwise) {
  // Ends with nearly the same x: the game controller's sideways arc.
  expectNear(::Test::SampleParabola({0, 0, 0}, {0.05f, 0, 10}, 2, 0.5f), {0.025f + 2, 0, 5});
  // At 0 and 1 the bulge must vanish, so the arc begins and ends exactly on its two points.
  expectNear(::Test::SampleParabola({0, 0, 0}, {0.05f, 0, 10}, 2, 0), {0, 0, 0});
  expectNear(::Test::SampleParabola({0, 0, 0}, {0.05f, 0, 10}, 2, 1), {0.05f, 0, 10});
  // Otherwise the bulge is perpendicular to the travel, in its vertical plane.
  struct Case {
    glm::vec3 a, b;
  } cases[] = {{{0, 0, 0}, {10, 2, 10}}, {{0, 3, 0}, {-4, 1, 8}}};
  for (auto& c : cases) {
    glm::vec3 d = c.b - c.a;
    glm::vec3 mid = c.a + 0.5f * d;
    glm::vec3 off = ::Test::SampleParabola(c.a, c.b, 3, 0.5f) - mid;
    // At the midpoint the offset from the straight line is the full height of 3. Being
    // perpendicular to the travel and inside its vertical plane leaves two opposite directions,
    // and the sign of y picks one.
    EXPECT_NEAR(glm::length(off), 3, 1e-3f);
    EXPECT_NEAR(glm::dot(off, d), 0, 1e-3f);
    EXPECT_NEAR(glm::dot(off, glm::cross(d, glm::vec3(0, 1, 0))), 0, 1e-3f);
    // Upward, whether the flight climbs or drops.
    EXPECT_GT(off.y, 0);
  }
}

TEST_F(LaunchTest, TestMovesItsObjectAlongTheArcOncePerSecond) {
  GameObject* mover = nullptr;
  ::Test* test = nullptr;
  build([&](Engine& e) {
    auto& a = e.createObject("A");
    auto& b = e.createObject("B");
    b.transform().setPosition({0, 0, 10});
    mover = &e.createObject("Mover");
    test = &e.createObject("Runner").addComponent<::Test>();
    test->Ta = transformHandle(a);
    test->Tb = transformHandle(b);
    test->someObject = mover->handle();
    test->h = 2;
  });
  for (int i = 0; i < 100; ++i) {
    frames(1);
    // The arc parameter is the fractional part of the engine time, so at 1.25 s the object is at
    // 0.25 of a new pass. Both ends have x = 0, which selects the sideways arc.
    float t = float(std::fmod(eng().time(), 1.0));
    expectNear(mover->transform().position(), ::Test::SampleParabola({0, 0, 0}, {0, 0, 10}, 2, t));
    EXPECT_LE(mover->transform().position().z, 10.0f);
  }
  // Without an end it leaves the object where it is.
  test->Tb.reset();
  glm::vec3 before = mover->transform().position();
  frames(10);
  expectNear(mover->transform().position(), before);
}

}  // namespace
