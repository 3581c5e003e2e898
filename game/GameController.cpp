/*
 * Runs a shot as a chain of flags that Trajectory reads every frame. A pointer release or
 * AutomaticShoot sets done, done starts the kick countdown, and fireball sets gotPoints, which
 * lets MoveTowards carry the projectile along points. InstantiateBall then sets up the next spot
 * and starts one-second sequences that bring back the dashes and unlock input. Clickable works as
 * a lock: while it is true, releases are ignored. The turn methods switch camera, keepers and
 * speed, and Respawn resets the whole chain before placing a new projectile.
 */
#include "game/GameController.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/render_components.h"
#include "game/BallLauncher.h"
#include "game/GameplayPhysics.h"
#include "game/LevelInterface.h"
#include "game/Pitch.h"
#include "game/TargetPosition.h"
#include "game/cameramove.h"

using engine::GameObject;
using engine::Handle;
using engine::Transform;

namespace {
constexpr int kPathSegments = 20;
constexpr float kKickLength = 1.05f;
constexpr float kSpotToTarget = pitch::kTargetAhead;
constexpr float kProjectileY = 0.16f;
constexpr float kTargetY = 0.18f;
constexpr float kArcPerAim = -3.81f;
constexpr float kMaxArc = 24.0f;
constexpr float kReachDistance = 0.1f;

using engine::setActive;

Handle<Transform> findTransform(engine::Engine& e, std::string_view name) {
  if (auto* g = e.find(name)) return engine::transformHandle(*g);
  return {};
}

void setKicking(const Handle<engine::Animator>& animator, bool on) {
  if (auto* an = animator.get()) an->setBool("Kicking", on);
}
}  // namespace

// ---- lifecycle

void GameController::awake() {
  SingleInstance::awake();
  points.reserve(kPathSegments + 1);
}

void GameController::start() {
  // These counters are static and outlive the controller, so a new level has to clear them itself.
  countspawn = extrashots = BossLevelShots = goalshots = hockeyshots = goalshot = 0;

  for (std::size_t i = 0; i < Fill.size(); ++i) {
    auto* box = Fill[i].get();
    if (!box) continue;
    if (auto* an = box->getComponent<engine::Animator>()) an->setEnabled(false);
    // Box 0 stays visible with its animator stopped; the others wait for InstantiateAfterDelay to
    // show them one by one.
    if (i > 0) box->setActive(false);
  }

  auto& e = engine();
  if (auto* line = e.find("Line Renderer"))
    if (auto* lr = line->getComponent<engine::LineRenderer>()) lr->setPositionCount(int(points.size()));
  Ta = findTransform(e, "StartPoint");
  // Has to be found before spawnPuck below, which returns without making a projectile when Tb is
  // empty.
  Tb = findTransform(e, "Target");
  clickArea = findTransform(e, "Ball Click Area");
  if (auto* bl = e.findObjectOfType<BallLauncher>()) ball = ballLaunch = bl->handle<BallLauncher>();
  if (auto* tp = e.findObjectOfType<TargetPosition>()) boolean = tp->handle<TargetPosition>();

  startAutomaticShoot();
  gameStatus = GameStatus::InGame;
  cam = cameramove::instance;
  spawnPuck();
}

void GameController::update() { Trajectory(); }

// ---- the per-frame step

void GameController::Trajectory() {
  if (gameStatus == GameStatus::Pause || afterClick) return;
  // Uses a, b and h as the previous call left them, since they are refreshed further down. Once
  // MoveTowards sets inAction the sampling stops, so moving the target or the aim cannot bend a
  // flight under way.
  if (!inAction) OnDrawLine();
  if (!Ta || !Tb) return;

  a = Ta->position();
  b = Tb->position();
  if (playerController == Controller::Hockey) {
    float aimX = ball ? ball->before_clamp.x : 0.0f;
    // The arc leans against the aim and is capped: an aim x of 2 gives -7.62, while -10 would give
    // 38.1 and is held at 24. The cap is reached at about 6.3 either way.
    h = std::clamp(aimX * kArcPerAim, -kMaxArc, kMaxArc);
  } else {
    h = 0.0f;
  }

  if (!dashesDrawn()) {
    // Each dash needs a point and its successor, so 21 points serve at most 20 dashes. The size
    // test keeps the unsigned subtraction from wrapping round when points is empty.
    const std::size_t dashes = std::min(points.size() > 0 ? points.size() - 1 : 0, lineObj.size());
    drawnDashes_.resize(lineObj.size());
    // Raw pointers kept only to compare identities in dashesDrawn; they are not dereferenced, so a
    // destroyed dash does no harm here.
    for (std::size_t i = 0; i < lineObj.size(); ++i) drawnDashes_[i] = lineObj[i].get();
    for (std::size_t i = 0; i < dashes; ++i) {
      auto* dash = lineObj[i].get();
      if (!dash) continue;
      dash->transform().setPosition(points[i]);
      dash->transform().lookAt(points[i + 1], glm::vec3(0, 1, 0));
    }
    drawnPoints_ = points;
    // Read after the loop, so that the moves just made do not count as later changes and force the
    // dashes to be laid again next frame.
    drawnTick_ = engine::Transform::changeClock();
  }

  // Only the striker shoots by releasing the pointer. Setting Clickable at once keeps a second
  // release from starting another kick before CanClickable unlocks input for the next projectile.
  if (engine().input().pointerReleased() && playerController == Controller::Hockey && !Clickable) {
    done = true;
    Clickable = true;
    for (auto& d : lineObj) setActive(d, false);
  }

  // Without a live projectile done stays set, and the kick waits for one. Clearing CheckDone opens
  // the first gate to MoveTowards; gotPoints, set at the release, is the second.
  if (done && someObject) {
    done = false;
    kicking = true;
    CheckDone = false;
    setKicking(playerAnimator, true);
    if (!Attack.empty()) Attack();
  }

  if (!CheckDone && !points.empty() && gotPoints) MoveTowards();

  if (kicking) {
    // From 1.05 down to 0.4897 takes about 0.56 s, or 34 frames of 1/60 s. The flight check sits
    // above this block, so the projectile first moves in the call after the release.
    animationLength -= engine::Time::deltaTime();
    // Released on the first frame at or below the release point, so a long
    // frame cannot step over it.
    if (animationLength <= kReleaseAt) {
      gameplay::play(gameObject().getComponent<engine::AudioSource>(), kickingBallSfx);
      // Rewound here so the next kick gets the full countdown; fireball clears kicking, which
      // stops it from running on.
      animationLength = kKickLength;
      fireball();
    }
  }
}

// True only if the points, the list of dashes and their objects are the same as when last laid,
// and no dash transform reports a change since drawnTick_.
bool GameController::dashesDrawn() const {
  if (points != drawnPoints_ || lineObj.size() != drawnDashes_.size()) return false;
  for (std::size_t i = 0; i < lineObj.size(); ++i) {
    const engine::GameObject* dash = lineObj[i].get();
    if (dash != drawnDashes_[i]) return false;
    if (dash && dash->transform().lastChangeAbove() > drawnTick_) return false;
  }
  return true;
}

void GameController::OnDrawLine() {
  // Exact float comparison is enough, because unmoved ends keep identical values. The size test
  // forces a rebuild if points was emptied or altered in length elsewhere.
  if (sampled_ && a == sampledA_ && b == sampledB_ && h == sampledH_ &&
      points.size() == std::size_t(kPathSegments) + 1)
    return;
  sampled_ = true;
  sampledA_ = a;
  sampledB_ = b;
  sampledH_ = h;
  points.clear();
  // The bound is inclusive: 20 segments need 21 points, with t running 0, 0.05 and so on up to 1,
  // so the path includes both ends.
  for (int i = 0; i <= kPathSegments; ++i)
    points.push_back(SampleParabola(a, b, h, float(i) / float(kPathSegments)));
}

// Takes the straight-line point at t and pushes it along a unit vector perpendicular to the line.
// The push is zero at both ends and equals height at t = 0.5.
glm::vec3 GameController::SampleParabola(glm::vec3 start, glm::vec3 end, float height, float t) {
  glm::vec3 d = end - start;
  glm::vec3 p = start + t * d;
  float s = std::sin(glm::pi<float>() * t) * height;
  // With almost no x difference the cross products below shrink towards zero and give no reliable
  // direction, so the x axis is used directly.
  if (std::abs(start.x - end.x) < 0.1f) return p + glm::vec3(s, 0, 0);
  glm::vec3 level(0, end.y - start.y, end.z - start.z);
  glm::vec3 right = glm::cross(d, level);
  glm::vec3 up = glm::cross(right, d);
  // Keeps a positive height bending towards +x whichever way the line leans. For d = (1, 0, 10) up
  // is (-100, 0, 10), flipped to (100, 0, -10).
  if (end.x > start.x) up = -up;
  float len = glm::length(up);
  if (len > 0.00001f) return p + s * up / len;
  return p;
}

// Advances by at most one point per call, so a flight from count 0 takes at least 20 calls however
// high speed is. The caller has made sure points is not empty, which the clamp below relies on.
void GameController::MoveTowards() {
  if (enemyhit) return;
  inAction = true;
  auto* projectile = someObject.get();
  if (!projectile) return;
  auto& tr = projectile->transform();
  const int last = int(points.size()) - 1;
  count = std::clamp(count, 0, last);
  if (glm::distance(tr.position(), points[std::size_t(count)]) < kReachDistance) {
    if (count < last) ++count;
    // Reached as soon as the last point becomes the goal, not on arrival. This call still takes
    // one step towards it, then gravity takes over.
    if (count >= last) {
      gotPoints = false;
      gameplay::setGravity(projectile, true);
    }
  }
  float step = speed * engine::Time::deltaTime();
  tr.setPosition(gameplay::moveTowards(tr.position(), points[std::size_t(count)], step));
}

// The moment of release: gotPoints lets MoveTowards run from the next Trajectory call, and
// clearing kicking ends the countdown.
void GameController::fireball() {
  gotPoints = true;
  kicking = false;
  setKicking(playerAnimator, false);
}

// ---- projectiles

namespace {
// The next projectile: a copy of the template, standing before the spot's target
// at z = targetZ, facing as the controller does.
void clonePuck(GameController& gc, float targetZ) {
  // Without a template someObject keeps its old value.
  if (!gc.RealsomeObject) return;
  auto& clone = gc.engine().instantiate(*gc.RealsomeObject);
  clone.setName(gc.RealsomeObject->name());
  clone.transform().setPosition({0, kProjectileY, targetZ - kSpotToTarget});
  clone.transform().setRotation(gc.transform().rotation());
  clone.setActive(true);
  gc.someObject = clone.handle();
}
}  // namespace

void GameController::spawnPuck() {
  if (!Tb) return;
  Tb->setPosition({0, kTargetY, Tb->position().z});
  clonePuck(*this, Tb->position().z);
}

// Moves the target on by distance, then places the projectile, start point, click area and
// character relative to it. A distance of 0 repeats the same spot, which Respawn uses.
void GameController::InstantiateBall() {
  gameStatus = GameStatus::InGame;
  auto& e = engine();
  float targetZ = 0.0f;
  if (Tb) {
    Tb->setPosition({0, kTargetY, Tb->position().z + distance});
    targetZ = Tb->position().z;
  }

  clonePuck(*this, targetZ);

  // Must follow clonePuck, so that the sampled path begins where the new projectile stands.
  if (Ta && someObject) Ta->setPosition(someObject->transform().position());
  if (clickArea && Ta) {
    glm::vec3 p = clickArea->position();
    clickArea->setPosition({p.x, p.y, Ta->position().z});
  }

  startSequence(lineRender());
  count = 0;
  gameplay::setGravity(someObject.get(), false);

  if (ball) {
    float depth = 0.0f;
    if (auto* camera = engine::Camera::main()) depth = camera->worldToScreenPoint(transform().position()).z;
    // An x of 0 centres the aim, so the new path starts without an arc.
    ball->before_clamp = {0.0f, e.input().pointerPosition().y, depth};
  }

  // The character is replaced by a copy at the new spot. Character and playerAnimator must both
  // move to the copy, because the old object is destroyed.
  if (auto* old = Character.get()) {
    auto& fresh = e.instantiate(*old);
    fresh.setName(old->name());
    float startZ = Ta ? Ta->position().z : 0.0f;
    fresh.transform().setPosition({-2.49f, 0.01f, startZ - 3.177f});
    fresh.transform().setRotation(engine::eulerToQuat({0, 90, 0}) * transform().rotation());
    e.destroy(*old);
    Character = fresh.handle();
    if (auto* an = fresh.getComponentInChildren<engine::Animator>(true))
      playerAnimator = an->handle<engine::Animator>();
  }

  startAutomaticShoot();
  startSequence(CanClickable());
  // Holds MoveTowards back until the next kick clears it.
  CheckDone = true;
}

// ---- boxes, hits

void GameController::fillbox() {
  if (fillno >= 0 && std::size_t(fillno) < Fill.size())
    if (auto* box = Fill[std::size_t(fillno)].get())
      if (auto* an = box->getComponent<engine::Animator>(); an && !an->enabled()) an->setEnabled(true);
  startSequence(InstantiateAfterDelay());
  ++fillno;
}

// Takes the projectile off its path: enemyhit makes MoveTowards return at once, so gravity and the
// backward push decide the motion.
void GameController::EnemyCollide() {
  gotPoints = false;
  enemyhit = true;
  gameplay::setGravity(someObject.get(), true);
  gameplay::addImpulse(someObject.get(), {0, 0, -2});
}

void GameController::GoalkeeperCollider(Transform& t) {
  if (!DuplicatePuck) return;
  auto& copy = engine().instantiate(*DuplicatePuck);
  copy.transform().setPosition(t.position());
  copy.transform().setRotation(t.rotation());
  Go = copy.handle();
  gameplay::setGravity(&copy, true);
  gameplay::addImpulse(&copy, {0, 0, -12});
  startSequence(DestroyGo());
}

// ---- turns and the duel

void GameController::SelectPlayer(Transform& camera) {
  LevelInterface* ui = ingameController.get();
  if (ui) setActive(ui->GoalKeeperCanvas, false);
  playerController = Controller::Hockey;
  speed = 200.0f;
  if (!mCameraPosition.empty()) {
    camera.setPosition(mCameraPosition[0].cameraPosition);
    camera.setEulerAngles(mCameraPosition[0].cameraRotation);
  }
  setActive(Goalkeeper, false);
  setActive(GoalkeeperParent, true);
  // All are hidden first, so that just the one picked at random below is showing.
  for (auto& k : Goalkeepers) setActive(k, false);
  if (!Goalkeepers.empty())
    setActive(Goalkeepers[std::size_t(engine().random().range(0, int(Goalkeepers.size())))], true);
  // Drops a release noted before the switch, which would otherwise start a kick in the new turn.
  done = false;
}

void GameController::SelectGoalKeeper(Transform& camera) {
  if (auto* ui = ingameController.get()) setActive(ui->GoalKeeperCanvas, true);
  playerController = Controller::GoalKeeper;
  speed = 100.0f;
  if (mCameraPosition.size() > 1) {
    camera.setPosition(mCameraPosition[1].cameraPosition);
    camera.setEulerAngles(mCameraPosition[1].cameraRotation);
  }
  setActive(Goalkeeper, true);
  setActive(GoalkeeperParent, false);
}

// Does nothing once BossLevelShots has left 0. Otherwise it locks input until Holdplay, started by
// vsBattlePlay, unlocks it.
void GameController::vsBattle() {
  if (BossLevelShots != 0) return;
  auto* ui = ingameController.get();
  if (ui) gameplay::play(ui->Panelopener.get());
  Clickable = true;
  if (ui) setActive(ui->VSPanel, true);
}

void GameController::vsBattlePlay() {
  if (auto* ui = ingameController.get()) setActive(ui->VSPanel, false);
  startSequence(Holdplay());
}

void GameController::Respawn() {
  // A revive is a fresh shot at the boss spot: undo whatever ended the last
  // one (a hazard halting the flight, a panel opener switching the aim off, a
  // kick under way) and take the old projectile away.
  if (auto* old = someObject.get()) engine().destroy(*old);
  enemyhit = done = kicking = false;
  animationLength = kKickLength;
  setKicking(playerAnimator, false);
  if (auto* launcher = ball.get()) launcher->gameObject().setActive(true);
  // Same spot again, also when no duel result set the distance to 0 yet.
  distance = 0.0f;
  InstantiateBall();
  cameramove* follower = cam ? cam.get() : cameramove::instance.get();
  if (follower) SelectPlayer(follower->transform());
  MultipleShots = true;
  BossShots = true;
  if (follower) follower->GKT = true;
  // Runs before the counters are cleared below, so it still sees BossLevelShots as it stood before
  // the revive.
  vsBattle();
  if (follower) follower->move();
  if (auto* ui = ingameController.get()) {
    for (std::size_t i = 0; i < ui->GoalFill.size(); ++i) {
      setActive(ui->GoalFill[i], false);
      if (i < ui->StrikerFill.size()) setActive(ui->StrikerFill[i], false);
    }
  }
  goalshots = hockeyshots = extrashots = BossLevelShots = goalshot = 0;
  if (auto* ui = ingameController.get()) setActive(ui->GoalKeeperCanvas, false);
  gotPoints = inAction = Clickable = GoalKeeperTurn = false;
  // A revive before any duel result shows the versus panel again; input stays
  // locked until its play button, as when the duel was first reached.
  if (auto* ui = ingameController.get(); ui && ui->VSPanel && ui->VSPanel->activeSelf()) Clickable = true;
  // Keepers act when their i equals countspawn, so after a revive those with i = 4 answer the
  // kicks.
  countspawn = 4;
  spawnno = 5;
}

void GameController::Stop() {
  done = false;
  StopAutomaticShoot();
  playerController = Controller::Hockey;
}

// ---- timed sequences

void GameController::startAutomaticShoot() {
  // Finished handles are dropped here so the list does not grow with every projectile.
  std::erase_if(automaticShots_, [](const engine::SequenceHandle& s) { return !s.isRunning(); });
  automaticShots_.push_back(startSequence(AutomaticShoot()));
}

void GameController::StopAutomaticShoot() {
  for (auto& s : automaticShots_) stopSequence(s);
  automaticShots_.clear();
}

engine::Sequence GameController::AutomaticShoot() {
  co_await engine::WaitForSeconds{1};
  // Checked after the wait, so what counts is whose turn it is then. Calling Trajectory directly
  // starts the kick without waiting for the next update.
  if (playerController == Controller::GoalKeeper && GoalKeeperTurn) {
    if (ball) ball->AutomaticShoot();
    done = true;
    Trajectory();
  }
}

engine::Sequence GameController::CanClickable() {
  co_await engine::WaitForSeconds{1};
  auto* ui = ingameController.get();
  bool panelUp = ui && ui->VSPanel && ui->VSPanel->activeSelf();
  // Input stays locked while the versus panel is up or the keeper's turn runs; in those cases only
  // the target marker's done1 is reset.
  if (panelUp || GoalKeeperTurn) {
    if (boolean) boolean->done1 = false;
  } else {
    Clickable = false;
  }
}

engine::Sequence GameController::lineRender() {
  co_await engine::WaitForSeconds{1};
  done = false;
  if (playerController == Controller::Hockey)
    for (auto& d : lineObj) setActive(d, true);
}

engine::Sequence GameController::Holdplay() {
  // Releases within this second, such as the one from pressing play, are not taken as shots.
  co_await engine::WaitForSeconds{1};
  Clickable = false;
}

engine::Sequence GameController::InstantiateAfterDelay() {
  co_await engine::WaitForSeconds{0.16};
  if (spawnno >= 0 && std::size_t(spawnno) < Fill.size()) setActive(Fill[std::size_t(spawnno)], true);
  ++spawnno;
}

engine::Sequence GameController::DestroyGo() {
  co_await engine::WaitForSeconds{1};
  if (auto* g = Go.get()) engine().destroy(*g);
}
