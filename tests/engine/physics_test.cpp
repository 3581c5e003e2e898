// Physics service: bodies at rest, triggers, fast movers, ray casts, moved and
// disabled colliders.
#include "engine/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "tests/support/runner.h"

using namespace engine;

namespace {

// Counts every contact callback its object receives.
struct Recorder : Component {
  int triggerEnter = 0, triggerStay = 0, triggerExit = 0;
  int collisionEnter = 0, collisionExit = 0;
  std::vector<std::string> log;  // "enter:Other" ...
  Collision lastCollision;
  void onTriggerEnter(GameObject& o) override {
    ++triggerEnter;
    log.push_back("enter:" + o.name());
  }
  void onTriggerStay(GameObject& o) override {
    ++triggerStay;
    if (log.empty() || log.back() != "stay:" + o.name()) log.push_back("stay:" + o.name());
  }
  void onTriggerExit(GameObject& o) override {
    ++triggerExit;
    log.push_back("exit:" + o.name());
  }
  void onCollisionEnter(const Collision& c) override {
    ++collisionEnter;
    lastCollision = c;
    log.push_back("hit:" + c.other->name());
  }
  void onCollisionExit(const Collision& c) override {
    ++collisionExit;
    log.push_back("left:" + c.other->name());
  }
};

class PhysicsTest : public testing_support::EngineFixture {
 protected:
  GameObject& box(const std::string& name, glm::vec3 at, glm::vec3 size, bool trigger = false) {
    auto& o = eng().createObject(name);
    o.transform().setPosition(at);
    auto& c = o.addComponent<BoxCollider>();
    c.setSize(size);
    c.setIsTrigger(trigger);
    return o;
  }
  GameObject& ball(const std::string& name, glm::vec3 at, float radius, bool kinematic,
                   bool trigger = false) {
    auto& o = eng().createObject(name);
    o.transform().setPosition(at);
    auto& c = o.addComponent<SphereCollider>();
    c.setRadius(radius);
    c.setIsTrigger(trigger);
    auto& rb = o.addComponent<Rigidbody>();
    rb.setIsKinematic(kinematic);
    return o;
  }
  Physics& physics() { return Physics::get(eng()); }
  std::string rayName(glm::vec3 from, glm::vec3 dir, float reach = 100, bool triggers = false) {
    RaycastHit hit;
    if (!physics().raycast(from, dir, reach, hit, triggers)) return "";
    return hit.gameObject->name();
  }
};

TEST_F(PhysicsTest, SphereDroppedOnStaticBoxComesToRestOnItsTop) {
  auto& ground = box("Ground", {0, 0, 0}, {10, 1, 10});
  auto& groundLog = ground.addComponent<Recorder>();
  auto& s = ball("Ball", {0, 10, 0}, 0.5f, false);
  auto& ballLog = s.addComponent<Recorder>();
  seconds(4);
  // Box top at 0.5, radius 0.5.
  EXPECT_NEAR(s.transform().position().y, 1.0f, 0.03f);
  EXPECT_NEAR(s.transform().position().x, 0.0f, 1e-3f);
  EXPECT_LT(glm::length(s.getComponent<Rigidbody>()->velocity()), 0.05f);
  EXPECT_EQ(ballLog.collisionEnter, 1);
  EXPECT_EQ(groundLog.collisionEnter, 1);
  EXPECT_EQ(ballLog.collisionExit, 0);
  EXPECT_EQ(ballLog.lastCollision.other, &ground);
  EXPECT_GT(ballLog.lastCollision.normal.y, 0.9f);  // away from the ground, toward the ball
  EXPECT_LT(groundLog.lastCollision.normal.y, -0.9f);
  EXPECT_EQ(ballLog.triggerEnter + groundLog.triggerEnter, 0);
}

// The contact pools are sized for a level's few touching pairs, not Bullet's
// thousands; more pairs than they hold still meet, rest and are delivered.
TEST_F(PhysicsTest, ContactPoolsAreSmallAndPairsBeyondThemStillTouch) {
  EXPECT_EQ(physics().contactPoolPairs(), Physics::kContactPoolPairs);
  EXPECT_EQ(physics().collisionAlgorithmPoolSize(), Physics::kContactPoolPairs);
  EXPECT_LE(Physics::kContactPoolPairs, 512);
  const int pairs = Physics::kContactPoolPairs + 16;
  std::vector<Recorder*> logs;
  std::vector<GameObject*> balls;
  for (int i = 0; i < pairs; ++i) {
    glm::vec3 at(float(i % 20) * 3.0f, 0, float(i / 20) * 3.0f);
    box("Ground" + std::to_string(i), at, {2, 1, 2});
    GameObject& b = ball("Ball" + std::to_string(i), at + glm::vec3(0, 2, 0), 0.5f, false);
    logs.push_back(&b.addComponent<Recorder>());
    balls.push_back(&b);
  }
  seconds(3);
  for (int i = 0; i < pairs; ++i) {
    EXPECT_EQ(logs[std::size_t(i)]->collisionEnter, 1) << "ball " << i;
    EXPECT_NEAR(balls[std::size_t(i)]->transform().position().y, 1.0f, 0.03f) << "ball " << i;
  }
}

TEST_F(PhysicsTest, RigidbodyGravityKinematicAndImpulses) {
  auto& floating = ball("Floating", {0, 5, 0}, 0.5f, false);
  floating.getComponent<Rigidbody>()->setUseGravity(false);
  auto& kinematic = ball("Kinematic", {5, 5, 0}, 0.5f, true);
  auto& pushed = ball("Pushed", {10, 5, 0}, 0.5f, false);
  auto& prb = *pushed.getComponent<Rigidbody>();
  prb.setUseGravity(false);
  prb.setMass(2);
  prb.addForce({0, 0, 4}, ForceMode::Impulse);
  EXPECT_NEAR(prb.velocity().z, 2.0f, 1e-4f);  // impulse / mass
  prb.addTorque({0, 3, 0}, ForceMode::Impulse);
  EXPECT_GT(prb.angularVelocity().y, 0.1f);
  auto& falling = ball("Falling", {-5, 5, 0}, 0.5f, false);
  seconds(1);
  EXPECT_NEAR(floating.transform().position().y, 5.0f, 1e-4f);
  EXPECT_NEAR(kinematic.transform().position().y, 5.0f, 1e-6f);
  EXPECT_NEAR(pushed.transform().position().z, 2.0f, 0.05f);
  // About g t^2 / 2 after one second.
  EXPECT_NEAR(falling.transform().position().y, 5.0f - 4.905f, 0.15f);
  EXPECT_NEAR(falling.getComponent<Rigidbody>()->velocity().y, -9.81f, 0.1f);

  // Gravity back on: it falls.
  floating.getComponent<Rigidbody>()->setUseGravity(true);
  seconds(0.5);
  EXPECT_LT(floating.transform().position().y, 4.0f);
  // A kinematic body keeps no velocity of its own and is not pushed.
  kinematic.getComponent<Rigidbody>()->addForce({0, 100, 0}, ForceMode::Impulse);
  seconds(0.2);
  EXPECT_NEAR(kinematic.transform().position().y, 5.0f, 1e-6f);
}

TEST_F(PhysicsTest, KinematicMoverCrossingTriggerGetsEnterStayExitOnBothSides) {
  auto& gate = box("Gate", {0, 0, 0}, {4, 4, 1}, true);
  auto& gateLog = gate.addComponent<Recorder>();
  auto& mover = ball("Mover", {0, 0, -5}, 0.5f, true);
  auto& moverLog = mover.addComponent<Recorder>();
  // 3 units a second: inside while |z| < 1, about 0.67 s or 33 steps.
  int stepsInside = 0;
  double t = 0;
  while (mover.transform().position().z < 5) {
    t += frameDelta;
    mover.transform().setPosition({0, 0, float(-5 + 3 * t)});
    frames(1);
    if (std::abs(mover.transform().position().z) < 0.95f && gateLog.triggerEnter == 1)
      ++stepsInside;
    if (mover.transform().position().z > 1.1f) {
      EXPECT_EQ(gateLog.triggerExit, 1);
    }
  }
  for (Recorder* r : {&gateLog, &moverLog}) {
    EXPECT_EQ(r->triggerEnter, 1);
    EXPECT_EQ(r->triggerExit, 1);
    EXPECT_GT(r->triggerStay, 25);
    EXPECT_LT(r->triggerStay, 40);
    EXPECT_EQ(r->collisionEnter, 0);
  }
  EXPECT_EQ(gateLog.log, (std::vector<std::string>{"enter:Mover", "stay:Mover", "exit:Mover"}));
  EXPECT_EQ(moverLog.log, (std::vector<std::string>{"enter:Gate", "stay:Gate", "exit:Gate"}));
}

// A puck flying along a path at 200 units a second, moved each frame by setting
// its position, must not skip a 1-unit-thick trigger between two steps.
struct FastCase {
  const char* name;
  bool kinematic;
  bool moverIsTrigger;
  double frameDelta;
};

class FastMoverTest : public PhysicsTest, public ::testing::WithParamInterface<FastCase> {};

TEST_P(FastMoverTest, IsCaughtByAThinTrigger) {
  const FastCase& c = GetParam();
  frameDelta = c.frameDelta;
  // Gates at many offsets along the way, so some fall between any two steps.
  std::vector<Recorder*> gates;
  for (int k = 0; k < 24; ++k) {
    auto& gate = box("Finish", {0, 0, 10 + 1.7f * k}, {8, 6, 1}, true);
    gate.setTag("Finish");
    gates.push_back(&gate.addComponent<Recorder>());
  }
  auto& puck = ball("Puck", {0, 0, 0}, 0.16f, c.kinematic, c.moverIsTrigger);
  puck.getComponent<Rigidbody>()->setUseGravity(false);
  auto& puckLog = puck.addComponent<Recorder>();
  // A bent path, as the shot cycle samples it.
  std::vector<glm::vec3> points;
  for (int i = 0; i <= 20; ++i) {
    float t = i / 20.0f;
    points.push_back({std::sin(3.14159f * t) * 3.0f, 0, 80 * t});
  }
  std::size_t next = 1;
  while (next < points.size()) {
    glm::vec3 p = puck.transform().position();
    float step = 200.0f * float(frameDelta);
    glm::vec3 to = points[next];
    float left = glm::length(to - p);
    if (left <= step) {
      puck.transform().setPosition(to);
      ++next;
    } else {
      puck.transform().setPosition(p + (to - p) / left * step);
    }
    frames(1);
  }
  frames(3);
  for (std::size_t k = 0; k < gates.size(); ++k) {
    EXPECT_EQ(gates[k]->triggerEnter, 1) << "gate " << k;
    EXPECT_EQ(gates[k]->triggerExit, 1) << "gate " << k;
  }
  EXPECT_EQ(puckLog.triggerEnter, int(gates.size()));
  EXPECT_EQ(puckLog.triggerExit, int(gates.size()));
  EXPECT_EQ(puckLog.log.front(), "enter:Finish");
}

INSTANTIATE_TEST_SUITE_P(
    Movers, FastMoverTest,
    ::testing::Values(FastCase{"KinematicSolid60", true, false, 1.0 / 60},
                      FastCase{"KinematicTrigger60", true, true, 1.0 / 60},
                      FastCase{"GravityOffDynamic60", false, false, 1.0 / 60},
                      FastCase{"KinematicSolid30", true, false, 1.0 / 30},
                      FastCase{"GravityOffDynamic20", false, false, 1.0 / 20}),
    [](const auto& info) { return std::string(info.param.name); });

// A box trigger against a box body: touching exactly while the boxes overlap,
// whatever their turns, including poses whose bounds overlap but which only
// the axis across two edges (or a small gap) separates.
struct BoxPairCase {
  const char* name;
  glm::vec3 triggerAxis;
  float triggerDegrees;
  glm::vec3 bodyAxis;
  float bodyDegrees;
  glm::vec3 bodyAt;
  bool touching;
};

class BoxTriggerTest : public PhysicsTest, public ::testing::WithParamInterface<BoxPairCase> {};

TEST_P(BoxTriggerTest, TouchesExactlyWhileTheBoxesOverlap) {
  const BoxPairCase& c = GetParam();
  auto& zone = box("Zone", {0, 0, 0}, {1, 1, 1}, true);
  zone.transform().setRotation(
      glm::angleAxis(glm::radians(c.triggerDegrees), glm::normalize(c.triggerAxis)));
  auto& zoneLog = zone.addComponent<Recorder>();
  auto& body = box("Body", c.bodyAt, {1, 1, 1});
  body.transform().setRotation(
      glm::angleAxis(glm::radians(c.bodyDegrees), glm::normalize(c.bodyAxis)));
  body.addComponent<Rigidbody>().setIsKinematic(true);
  frames(3);
  EXPECT_EQ(zoneLog.triggerEnter, c.touching ? 1 : 0);
  EXPECT_EQ(zoneLog.triggerStay > 0, c.touching);
}

const glm::vec3 kAxisA{0.286f, 0.795f, -0.701f}, kAxisB{-0.808f, 0.496f, 0.833f};
INSTANTIATE_TEST_SUITE_P(
    Poses, BoxTriggerTest,
    ::testing::Values(
        BoxPairCase{"deep", {0, 1, 0}, 0, {0, 1, 0}, 0, {0.3f, 0.2f, 0.1f}, true},
        BoxPairCase{"gapOfThreeHundredths", {0, 1, 0}, 0, {0, 1, 0}, 0, {1.03f, 0, 0}, false},
        BoxPairCase{"cornerTwoHundredthsIn", {0, 1, 0}, 45, {0, 1, 0}, 0, {1.187f, 0, 0}, true},
        BoxPairCase{"cornerTwoHundredthsOff", {0, 1, 0}, 45, {0, 1, 0}, 0, {1.227f, 0, 0}, false},
        // Every face axis overlaps; one edge-pair axis parts them by about 0.1.
        BoxPairCase{"edgesApart", kAxisA, 60, kAxisB, 45, {0.259f, 1.074f, -1.091f}, false},
        BoxPairCase{"edgesCrossed", kAxisA, 60, kAxisB, 45, {0.22f, 0.913f, -0.927f}, true}),
    [](const ::testing::TestParamInfo<BoxPairCase>& info) { return std::string(info.param.name); });

// A static trigger keeps the bounds worked out when it last moved: moved by
// script, by its parent or rebuilt by a new size, it meets what is there, and
// one left still for a long while still meets what comes to it.
TEST_F(PhysicsTest, StaticTriggerMovedOrLeftStillKeepsMeetingBodies) {
  auto& holder = eng().createObject("Holder");
  auto& zone = box("Zone", {0, 0, 0}, {2, 2, 2}, true);
  zone.transform().setParent(&holder.transform());
  auto& zoneLog = zone.addComponent<Recorder>();
  auto& body = box("Body", {10, 0, 0}, {1, 1, 1});
  body.addComponent<Rigidbody>().setIsKinematic(true);
  frames(3);
  EXPECT_EQ(zoneLog.triggerEnter, 0);

  zone.transform().setPosition({9.5f, 0, 0});
  frames(3);
  EXPECT_EQ(zoneLog.triggerEnter, 1);
  holder.transform().setPosition({-6, 0, 0});  // the zone sits at x 3.5 now
  frames(3);
  EXPECT_EQ(zoneLog.triggerExit, 1);
  EXPECT_EQ(rayName({3.5f, 10, 0}, {0, -1, 0}, 100, true), "Zone");

  // Still for seconds; then the body comes to it.
  seconds(3);
  body.transform().setPosition({4.5f, 0, 0});
  frames(3);
  EXPECT_EQ(zoneLog.triggerEnter, 2);
  body.transform().setPosition({6.2f, 0, 0});
  frames(3);
  EXPECT_EQ(zoneLog.triggerExit, 2);

  // Grown in place to reach the body again.
  zone.getComponent<BoxCollider>()->setSize({6, 2, 2});
  frames(3);
  EXPECT_EQ(zoneLog.triggerEnter, 3);
  seconds(2);
  EXPECT_EQ(zoneLog.triggerExit, 2);
}

// A body asleep inside a trigger that never moves: stay every step while it
// sleeps there, exit when the trigger is moved off it, enter when moved back.
TEST_F(PhysicsTest, BodyAsleepInAStillTriggerStaysInside) {
  box("Ground", {0, 0, 0}, {10, 1, 10});
  auto& zone = box("Zone", {0, 1, 0}, {3, 3, 3}, true);
  auto& zoneLog = zone.addComponent<Recorder>();
  auto& crate = box("Crate", {0, 1.5f, 0}, {1, 1, 1});
  auto& rb = crate.addComponent<Rigidbody>();
  seconds(4);
  ASSERT_TRUE(rb.isSleeping());
  ASSERT_EQ(zoneLog.triggerEnter, 1);
  const int stays = zoneLog.triggerStay;
  seconds(1);
  EXPECT_NEAR(zoneLog.triggerStay - stays, 50, 2);
  EXPECT_EQ(zoneLog.triggerExit, 0);

  zone.transform().setPosition({20, 1, 0});
  frames(3);
  EXPECT_EQ(zoneLog.triggerExit, 1);
  EXPECT_TRUE(rb.isSleeping());
  zone.transform().setPosition({0, 1, 0});
  frames(3);
  EXPECT_EQ(zoneLog.triggerEnter, 2);
  EXPECT_TRUE(rb.isSleeping());
}

TEST_F(PhysicsTest, RaycastReturnsClosestHitAndSkipsTriggersUnlessAsked) {
  box("Far", {0, 0, 10}, {2, 2, 2});
  box("Near", {0, 0, 5}, {2, 2, 2});
  box("Sensor", {0, 0, 2}, {2, 2, 1}, true);
  frames(1);
  RaycastHit hit;
  ASSERT_TRUE(physics().raycast({0, 0, 0}, {0, 0, 2}, 100, hit));
  EXPECT_EQ(hit.gameObject->name(), "Near");
  EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 4.0f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
  EXPECT_NE(hit.collider, nullptr);
  EXPECT_EQ(hit.transform(), &hit.gameObject->transform());

  struct Ray {
    glm::vec3 from, dir;
    float reach;
    bool triggers;
    const char* expected;
  } rays[] = {
      {{0, 0, 0}, {0, 0, 1}, 100, true, "Sensor"},
      {{0, 0, 0}, {0, 0, 1}, 3.9f, false, ""},  // too short for Near
      {{0, 0, 0}, {0, 0, -1}, 100, false, ""},
      {{0, 5, 0}, {0, 0, 1}, 100, false, ""},
      {{0, 0, 20}, {0, 0, -1}, 100, false, "Far"},
      {{0, 0, 0}, {0, 0, 0}, 100, false, ""},  // no direction
  };
  for (auto& r : rays)
    EXPECT_EQ(rayName(r.from, r.dir, r.reach, r.triggers), r.expected)
        << "from z " << r.from.z << " reach " << r.reach;
}

// Each shape is met where its surface is, from any side, with the outward
// normal; a ray that starts inside a shape passes out of it unseen.
TEST_F(PhysicsTest, RaycastMeetsEachShapeOnItsSurface) {
  auto& turned = box("Turned", {0, 0, 0}, {2, 2, 2});
  turned.transform().setEulerAngles({0, 45, 0});
  auto& s = eng().createObject("Ball");
  s.transform().setPosition({10, 0, 0});
  s.addComponent<SphereCollider>().setRadius(1.5f);
  for (int axis = 0; axis < 3; ++axis) {
    auto& o = eng().createObject("Capsule" + std::to_string(axis));
    o.transform().setPosition({20.0f + 10.0f * float(axis), 0, 0});
    auto& cap = o.addComponent<CapsuleCollider>();
    cap.setRadius(0.5f);
    cap.setHeight(3);
    cap.setDirection(axis);
  }
  auto& pair = eng().createObject("Pair");
  pair.transform().setPosition({60, 0, 0});
  pair.addComponent<BoxCollider>().setCenter({0, 0, -2});
  auto& second = pair.addComponent<BoxCollider>();
  second.setCenter({0, 0, 2});
  frames(1);

  const float r2 = std::sqrt(2.0f);
  struct Case {
    const char* what;
    glm::vec3 from, dir;
    const char* expected;
    glm::vec3 point, normal;
  } cases[] = {
      {"turned box, square on", {-10, 0, -10}, {1, 0, 1}, "Turned", {-1 / r2, 0, -1 / r2},
       {-1 / r2, 0, -1 / r2}},
      {"box from above", {0, 10, 0}, {0, -1, 0}, "Turned", {0, 1, 0}, {0, 1, 0}},
      {"box from inside", {0, 0, 0}, {1, 0, 0}, "Ball", {8.5f, 0, 0}, {-1, 0, 0}},
      {"sphere, off centre", {10, 0.9f, -10}, {0, 0, 1}, "Ball", {10, 0.9f, -1.2f},
       {0, 0.6f, -0.8f}},
      {"sphere, grazed past", {10, 1.6f, -10}, {0, 0, 1}, "", {}, {}},
      {"sphere from inside", {10, 0, 0}, {0, 1, 0}, "", {}, {}},
      {"capsule x, end", {15, 0, 0}, {1, 0, 0}, "Capsule0", {18.5f, 0, 0}, {-1, 0, 0}},
      {"capsule x, side", {20.9f, 10, 0}, {0, -1, 0}, "Capsule0", {20.9f, 0.5f, 0}, {0, 1, 0}},
      {"capsule y, end", {30, 10, 0}, {0, -1, 0}, "Capsule1", {30, 1.5f, 0}, {0, 1, 0}},
      {"capsule y, side", {25, 0.9f, 0}, {1, 0, 0}, "Capsule1", {29.5f, 0.9f, 0}, {-1, 0, 0}},
      {"capsule y, rounded end", {30.3f, 10, 0}, {0, -1, 0}, "Capsule1",
       {30.3f, 1.0f + 0.4f, 0}, {0.6f, 0.8f, 0}},
      {"capsule z, end", {40, 0, -10}, {0, 0, 1}, "Capsule2", {40, 0, -1.5f}, {0, 0, -1}},
      {"capsule z, missed", {40.6f, 10, 0}, {0, -1, 0}, "", {}, {}},
      {"second of two colliders", {60, 10, 2}, {0, -1, 0}, "Pair", {60, 0.5f, 2}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    bool got = physics().raycast(c.from, c.dir, 100, hit);
    ASSERT_EQ(got ? hit.gameObject->name() : "", c.expected) << c.what;
    if (!got) continue;
    EXPECT_NEAR(glm::length(hit.point - c.point), 0.0f, 1e-3f) << c.what;
    EXPECT_NEAR(glm::length(hit.normal - c.normal), 0.0f, 1e-3f) << c.what;
    EXPECT_NEAR(hit.distance, glm::length(c.point - c.from), 1e-3f) << c.what;
  }
  RaycastHit hit;
  ASSERT_TRUE(physics().raycast({60, 10, 2}, {0, -1, 0}, 100, hit));
  EXPECT_EQ(hit.collider, &second);
  ASSERT_TRUE(physics().raycast({60, 10, -2}, {0, -1, 0}, 100, hit));
  EXPECT_NE(hit.collider, &second);
}

TEST_F(PhysicsTest, MovingAStaticColliderMovesIt) {
  auto& wall = box("Wall", {0, 0, 0}, {1, 1, 1});
  frames(1);
  EXPECT_EQ(rayName({0, 10, 0}, {0, -1, 0}), "Wall");
  wall.transform().setPosition({5, 0, 0});  // no frame in between
  EXPECT_EQ(rayName({0, 10, 0}, {0, -1, 0}), "");
  EXPECT_EQ(rayName({5, 10, 0}, {0, -1, 0}), "Wall");

  // Through a parent, and by scale.
  auto& parent = eng().createObject("Parent");
  wall.transform().setParent(&parent.transform());
  parent.transform().setPosition({0, 0, 20});
  frames(1);
  EXPECT_EQ(rayName({5, 10, 20}, {0, -1, 0}), "Wall");
  EXPECT_EQ(rayName({6.2f, 10, 20}, {0, -1, 0}), "");
  parent.transform().setLocalScale({3, 3, 3});  // the wall sits at x 15 now, 3 wide
  EXPECT_EQ(rayName({16.2f, 10, 20}, {0, -1, 0}), "Wall");
  RaycastHit hit;
  ASSERT_TRUE(physics().raycast({15, 10, 20}, {0, -1, 0}, 100, hit));
  EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);

  // A body asleep on it wakes and falls when it moves away.
  parent.transform().setLocalScale({1, 1, 1});
  auto& s = ball("Ball", {5, 3, 20}, 0.5f, false);
  seconds(5);
  EXPECT_NEAR(s.transform().position().y, 1.0f, 0.05f);
  EXPECT_TRUE(s.getComponent<Rigidbody>()->isSleeping());
  parent.transform().setPosition({0, 0, 100});
  seconds(1);
  EXPECT_LT(s.transform().position().y, -1.0f);
}

TEST_F(PhysicsTest, DisabledOrDeactivatedCollidersStopContacts) {
  auto& ground = box("Ground", {0, 0, 0}, {10, 1, 10});
  auto& s = ball("Ball", {0, 2, 0}, 0.5f, false);
  auto& ballLog = s.addComponent<Recorder>();
  seconds(1.5);
  ASSERT_EQ(ballLog.collisionEnter, 1);
  ground.getComponent<BoxCollider>()->setEnabled(false);
  EXPECT_EQ(rayName({0, 10, 0}, {0, -1, 0}), "Ball");
  seconds(1);
  EXPECT_EQ(ballLog.collisionExit, 1);
  EXPECT_LT(s.transform().position().y, -1.0f);

  // A trigger switched off while something is inside: exit, and enter again
  // when it comes back.
  auto& zone = box("Zone", {20, 0, 0}, {4, 4, 4}, true);
  auto& zoneLog = zone.addComponent<Recorder>();
  auto& mover = ball("Mover", {20, 0, 0}, 0.5f, true);
  auto& moverLog = mover.addComponent<Recorder>();
  frames(3);
  EXPECT_EQ(moverLog.triggerEnter, 1);
  zone.getComponent<BoxCollider>()->setEnabled(false);
  frames(3);
  EXPECT_EQ(moverLog.triggerExit, 1);
  zone.getComponent<BoxCollider>()->setEnabled(true);
  frames(3);
  EXPECT_EQ(moverLog.triggerEnter, 2);

  // Deactivating the mover: the zone hears it leave, the mover hears nothing.
  int moverExits = moverLog.triggerExit;
  mover.setActive(false);
  frames(3);
  EXPECT_EQ(zoneLog.triggerExit, 2);
  EXPECT_EQ(moverLog.triggerExit, moverExits);
  mover.setActive(true);
  frames(3);
  EXPECT_EQ(zoneLog.triggerEnter, 3);

  // Destroying it: it just goes (no exit names a destroyed object), and the
  // zone stops hearing of it.
  eng().destroy(mover);
  frames(1);
  int stays = zoneLog.triggerStay;
  frames(3);
  EXPECT_EQ(zoneLog.triggerStay, stays);
  EXPECT_EQ(zoneLog.triggerExit, 2);
  EXPECT_EQ(rayName({20, 10, 0}, {0, -1, 0}, 100, true), "Zone");
}

TEST_F(PhysicsTest, CallbacksMayDestroyAndDeactivateWhileContactsAreDelivered) {
  // Each coin deactivates itself when touched; the collector destroys whatever it touches.
  struct SelfOff : Component {
    void onTriggerEnter(GameObject&) override { gameObject().setActive(false); }
  };
  struct Eater : Component {
    int eaten = 0;
    void onTriggerEnter(GameObject& other) override {
      ++eaten;
      engine().destroy(other);
    }
  };
  auto& collector = ball("Collector", {0, 0, 0}, 3.0f, true, true);
  auto& eater = collector.addComponent<Eater>();
  for (int i = 0; i < 5; ++i) {
    auto& coin = box("Coin" + std::to_string(i), {float(i) - 2, 0, 0}, {0.5f, 0.5f, 0.5f}, true);
    if (i % 2) coin.addComponent<SelfOff>();
  }
  frames(5);
  EXPECT_EQ(eater.eaten, 5);
  EXPECT_EQ(eng().find("Coin0"), nullptr);
  EXPECT_EQ(physics().objectCount(), 2);  // the collector's body and its trigger
}

TEST_F(PhysicsTest, ClonesAndCapsulesTakePart) {
  auto& t = eng().createObject("Post");
  auto& cap = t.addComponent<CapsuleCollider>();
  cap.setRadius(0.5f);
  cap.setHeight(4);
  cap.setDirection(1);
  cap.setCenter({0, 2, 0});
  frames(1);
  RaycastHit hit;
  ASSERT_TRUE(physics().raycast({0, 10, 0}, {0, -1, 0}, 100, hit));
  EXPECT_NEAR(hit.point.y, 4.0f, 1e-3f);
  auto& copy = eng().instantiate(t);
  copy.setName("Copy");
  copy.transform().setPosition({10, 0, 0});
  EXPECT_EQ(rayName({10, 10, 0}, {0, -1, 0}), "Copy");
  EXPECT_EQ(rayName({0, 10, 0}, {0, -1, 0}), "Post");
  ASSERT_TRUE(physics().raycast({-5, 1, 0}, {1, 0, 0}, 100, hit));
  EXPECT_NEAR(hit.point.x, -0.5f, 1e-2f);
}

}  // namespace
