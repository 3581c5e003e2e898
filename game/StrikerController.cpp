/*
 * Carries a projectile from its judged contact to the next shot or the end of the level. A contact
 * callback works out the outcome, HockeyCounter or HockeyCounterFail updates the counts and the
 * turn, report raises ShotJudged, and HockeyShot goes on after a second. Contacts that lose the
 * level outright skip the counters and raise LevelEnded at once. The counts are static members of
 * GameController, so they outlast the projectile, which HockeyShot destroys once its successor is
 * placed or the level has ended.
 */
#include "game/StrikerController.h"

#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/render_components.h"
#include "game/ApplicationController.h"
#include "game/DataController.h"
#include "game/GameController.h"
#include "game/GameplayPhysics.h"
#include "game/LevelCompletePercent.h"
#include "game/Pitch.h"
#include "game/ScoringSystem.h"
#include "game/cameramove.h"

using engine::GameObject;
using engine::Handle;
using GC = GameController;

namespace {
constexpr int kSpots = 5;
// A counted duel result hands the turn to the other side, so six results make three turns a side.
constexpr int kDuelResults = 6;
constexpr int kMultiGoals = 3;
constexpr int kLevelCoins = 200;
constexpr int kLastUnlockingLevel = 4;
constexpr float kSpotDistance = pitch::kSpotSpacing;

using engine::setActive;

// An index outside the list is ignored, so a count may run past the markers a level has.
void setActiveAt(const std::vector<Handle<GameObject>>& list, int i, bool on) {
  if (i >= 0 && std::size_t(i) < list.size()) setActive(list[std::size_t(i)], on);
}

void play(const Handle<engine::AudioSource>& s) { gameplay::play(s.get()); }
}  // namespace

void StrikerController::start() {
  auto& e = engine();
  if (auto* board = e.find("Scoring System")) {
    if (auto* s = board->getComponent<ScoringSystem>()) score = s->handle<ScoringSystem>();
  }
  // Has to come before the next step, which points camerapos at the main camera; the follower is
  // sought on the object camerapos named before that.
  if (auto* follower = camerapos ? camerapos->gameObject().getComponent<cameramove>() : nullptr)
    cam = follower->handle<cameramove>();
  if (auto* main = engine::Camera::main()) camerapos = engine::transformHandle(main->gameObject());
  if (auto* gc = e.findObjectOfType<GameController>()) collide = gc->handle<GameController>();
  if (!gameController) gameController = collide;
  if (!ingameController)
    if (auto* ui = e.findObjectOfType<LevelInterface>())
      ingameController = ui->handle<LevelInterface>();
  // Undoes hideRenderers, in case this projectile was cloned from one already hidden.
  for (auto* r : gameObject().getComponents<engine::MeshRenderer>()) r->setEnabled(true);
  for (auto* r : gameObject().getComponents<engine::TrailRenderer>()) r->setEnabled(true);
  // Left true, it would make both contact callbacks return at once.
  Generated = false;
}

// ---- contacts

void StrikerController::onCollisionEnter(const engine::Collision& collision) {
  // Contacts with other tags leave Generated false, so the projectile can touch them and still be
  // judged later.
  if (Generated || !collision.other) return;
  GameObject& other = *collision.other;
  auto* gc = collide.get();
  if (other.compareTag("water")) {
    Generated = true;
    if (WaterSplash) {
      glm::vec3 p = transform().position();
      auto& splash = engine().instantiate(*WaterSplash);
      // Takes the projectile's x and z but a fixed height, however deep the projectile is.
      splash.transform().setPosition({p.x, 0.87f, p.z});
      splash.transform().setRotation(engine::eulerToQuat({90, 0, 0}));
    }
    // Comes before the events, so their listeners find the projectile inactive.
    gameObject().setActive(false);
    hazardFail();
  } else if (other.compareTag("Enemy")) {
    bounceBack();
    if (gc && gc->BossShots) {
      hideRenderers();
      // Read before HockeyCounterFail flips the turn: a goal conceded in a keeper turn would
      // otherwise be reported as Blocked.
      const ShotOutcome outcome = against();
      HockeyCounterFail();
      report(outcome);
      startSequence(HockeyShot());
    } else {
      if (gc) gc->EnemyCollide();
      hideRenderers();
      report(ShotOutcome::Blocked);
      failLevel();
    }
    Generated = true;
  }
}

void StrikerController::onTriggerEnter(GameObject& other) {
  if (Generated) return;
  auto* gc = collide.get();
  if (other.compareTag("snowpass")) {
    Generated = true;
    if (Snowpass) {
      glm::vec3 p = transform().position();
      auto& puff = engine().instantiate(*Snowpass);
      puff.transform().setPosition({p.x, 0.1f, p.z});
      puff.transform().setRotation(engine::eulerToQuat({-90, 0, 0}));
    }
    hazardFail();
  } else if (other.compareTag("Goullie")) {
    bounceBack();
    hideRenderers();
    // Read before HockeyCounter, which flips the turn and may clear MultipleShots; a save would
    // otherwise be reported as a Goal.
    const ShotOutcome outcome = scored();
    HockeyCounter();
    report(outcome);
    startSequence(HockeyShot());
    GC::gameStatus = GC::GameStatus::Gameover;
    Generated = true;
  } else if (other.compareTag("Enemy")) {
    if (gc && gc->BossShots) {
      bounceBack();
      hideRenderers();
      const ShotOutcome outcome = against();
      HockeyCounterFail();
      report(outcome);
      startSequence(HockeyShot());
    } else {
      report(ShotOutcome::Blocked);
      failLevel();
      GC::gameStatus = GC::GameStatus::Gameover;
    }
    Generated = true;
  } else if (other.compareTag("Finish")) {
    GC::gameStatus = GC::GameStatus::Gameover;
    // The same tag counts against the player in a keeper turn and for the player otherwise. The
    // turn is kept in a local because the counters change it.
    const bool keeperTurn = gc && gc->GoalKeeperTurn;
    const ShotOutcome outcome = keeperTurn ? against() : scored();
    if (keeperTurn)
      HockeyCounterFail();
    else
      HockeyCounter();
    report(outcome);
    startSequence(HockeyShot());
    Generated = true;
  }
}

void StrikerController::bounceBack() {
  if (auto* gc = collide.get()) gc->GoalkeeperCollider(transform());
}

// Hides the projectile without deactivating it, because HockeyShot and the HoldShot sequences
// still run on this object.
void StrikerController::hideRenderers() {
  for (auto* r : gameObject().getComponents<engine::MeshRenderer>()) r->setEnabled(false);
  for (auto* r : gameObject().getComponents<engine::TrailRenderer>()) r->setEnabled(false);
}

void StrikerController::report(ShotOutcome outcome) { ShotJudged(ShotReport{outcome, *this}); }

void StrikerController::failLevel() {
  // The fail sound and the fail panel hear it.
  LevelEnded(LevelEnd{LevelResult::Failed, 0, *this});
}

void StrikerController::hazardFail() {
  // The puck stays where it landed (or under the water): the flight ends here,
  // and the level fails the way every other failure does.
  if (auto* gc = collide.get()) {
    gc->enemyhit = true;
    gc->gotPoints = false;
  }
  gameplay::setGravity(&gameObject(), true);
  report(ShotOutcome::Hazard);
  failLevel();
  GC::gameStatus = GC::GameStatus::Gameover;
}

// ---- counters

bool StrikerController::isMultiSpot(int spot) const {
  return spot == MultiplelevelIndex || spot == MultipleCoinlevelIndex;
}

ShotOutcome StrikerController::scored() const {
  auto* gc = collide.get();
  bool save = gc && gc->MultipleShots && gc->BossShots && gc->GoalKeeperTurn;
  return save ? ShotOutcome::Save : ShotOutcome::Goal;
}

ShotOutcome StrikerController::against() const {
  auto* gc = collide.get();
  return gc && gc->GoalKeeperTurn ? ShotOutcome::Conceded : ShotOutcome::Blocked;
}

// A single-shot spot moves countspawn on at once. A duel or multi-goal spot leaves it alone until
// ResetStriker, so HockeyShot keeps returning to the same spot. With three goals, extrashots goes
// 1, 2, 3 and the third closes the spot.
void StrikerController::HockeyCounter() {
  auto* gc = collide.get();
  if (!gc) return;
  auto* ui = ingameController.get();
  if (!gc->MultipleShots) {
    ++GC::countspawn;
    gc->fillbox();
    play(win);
    play(win2);
  } else if (gc->BossShots) {
    if (gc->GoalKeeperTurn) {
      // A save.
      gc->done = false;
      gc->StopAutomaticShoot();
      gc->playerController = GC::Controller::Hockey;
      // Uses the count before it is raised, so the first keeper turn has marker 0. A conceded goal
      // raises goalshots too but lights nothing, leaving that turn's marker dark.
      if (ui) setActiveAt(ui->GoalFill, GC::goalshots, true);
      ++GC::goalshots;
      play(scoresound);
      play(GoalkeeperBuzzer);
      gc->GoalKeeperTurn = false;
      startSequence(HoldShotPlyr());
    } else {
      if (ui) setActiveAt(ui->StrikerFill, GC::extrashots, true);
      ++GC::extrashots;
      // Counts duel goals alone, unlike extrashots, which also counts misses; HockeyShot compares
      // it with goalshot at the end.
      ++GC::hockeyshots;
      play(win);
      play(win2);
      gc->GoalKeeperTurn = true;
      startSequence(HoldShotGK());
    }
    if (++GC::BossLevelShots == kDuelResults) ResetStriker();
  } else {
    if (ui) setActiveAt(ui->StrikerFill, GC::extrashots, true);
    ++GC::extrashots;
    play(win);
    play(win2);
    if (GC::extrashots == kMultiGoals) ResetStriker();
  }

  play(applause);
  auto& e = engine();
  if (burst) {
    auto& b = e.instantiate(*burst);
    b.transform().setPosition(transform().position());
    b.transform().setRotation(transform().rotation());
  }
  if (particles) {
    auto& p = e.instantiate(*particles);
    glm::vec3 own = particles->transform().position();
    // The effect stands one unit before Tb. Without Tb, the 1 added here cancels the 1 taken off
    // below, and the effect stays at its own z.
    float targetZ = gc->Tb ? gc->Tb->position().z : own.z + 1.0f;
    p.transform().setPosition({own.x, own.y, targetZ - 1.0f});
    p.transform().setRotation(particles->transform().rotation());
    e.destroy(p, 1.0);
  }
}

void StrikerController::HockeyCounterFail() {
  auto* gc = collide.get();
  // Outside the duel there is nothing to count.
  if (!gc || !gc->BossShots) return;
  if (gc->GoalKeeperTurn) {
    // A goal conceded.
    gc->done = false;
    gc->StopAutomaticShoot();
    gc->playerController = GC::Controller::Hockey;
    ++GC::goalshots;
    // goalshots counts keeper turns whatever their result, goalshot just the goals conceded.
    ++GC::goalshot;
    play(scoresound);
    play(GoalkeeperBuzzer);
    gc->GoalKeeperTurn = false;
    startSequence(HoldShotPlyr());
  } else {
    // A miss.
    ++GC::extrashots;
    play(win);
    play(win2);
    gc->GoalKeeperTurn = true;
    startSequence(HoldShotGK());
  }
  if (++GC::BossLevelShots == kDuelResults) ResetStriker();
}

// Closes a multi-goal spot or the duel. Moving countspawn on lets the waiting HockeyShot see the
// next spot, and clearing extrashots makes the next row of markers start at 0.
void StrikerController::ResetStriker() {
  auto* gc = collide.get();
  auto* ui = ingameController.get();
  if (ui)
    for (auto& m : ui->StrikerFill) setActive(m, false);
  ++GC::countspawn;
  if (ui) setActive(ui->StrikerCount, false);
  if (gc) {
    gc->MultipleShots = false;
    gc->fillbox();
  }
  GC::extrashots = 0;
}

// ---- timed sequences

engine::Sequence StrikerController::HoldShotGK() {
  co_await engine::WaitForSeconds{1};
  if (auto* ui = ingameController.get()) {
    setActive(ui->GoalCount, true);
    setActive(ui->StrikerCount, false);
  }
  if (auto* gc = collide.get(); gc && camerapos) gc->SelectGoalKeeper(*camerapos);
}

engine::Sequence StrikerController::HoldShotPlyr() {
  co_await engine::WaitForSeconds{1};
  if (auto* ui = ingameController.get()) {
    setActive(ui->GoalCount, false);
    setActive(ui->StrikerCount, true);
  }
  if (auto* gc = collide.get(); gc && camerapos) gc->SelectPlayer(*camerapos);
}

engine::Sequence StrikerController::HockeyShot() {
  co_await engine::WaitForSeconds{1};
  auto& e = engine();
  // countspawn was already moved on by the counters, so it names the spot of the next shot, not of
  // the one just judged.
  if (GC::countspawn < kSpots) {
    auto* gc = collide.get();
    if (!gc) co_return;
    gc->inAction = false;
    const int spot = GC::countspawn;
    if (isMultiSpot(spot) || spot == BosslevelIndex)
      if (auto* ui = ingameController.get()) setActive(ui->StrikerCount, true);
    // Further shots from the same spot do not advance. On reaching a multi-goal spot the flag is
    // still off, so the first shot moves on by 314.3 and sets it; the next two get distance 0. The
    // third goal clears the flag, and the shot after it moves on again.
    if (gc->MultipleShots) {
      gc->distance = 0.0f;
    } else {
      gc->distance = kSpotDistance;
      if (isMultiSpot(spot)) gc->MultipleShots = true;
    }
    if (spot != BosslevelIndex) {
      gc->InstantiateBall();
      if (cam) cam->move();
      LevelCompletePercent::percentage += 20;
      e.destroy(gameObject());
      co_return;
    }
    // countspawn stands still during the duel, so this part runs on arrival and again after each
    // of the first five results.
    gc->MultipleShots = true;
    gc->BossShots = true;
    gc->vsBattle();
    co_await engine::WaitForSeconds{1};
    // Looked up again because the controller may have gone during the wait.
    if (auto* again = collide.get()) again->InstantiateBall();
    if (cam) cam->move();
    LevelCompletePercent::percentage += 20;
    co_await engine::WaitForSeconds{2};
    if (cam) cam->GKT = false;
    // Comes last, since the steps above still use this projectile's handles.
    e.destroy(gameObject());
    co_return;
  }

  // A draw is enough: 2 goals against 2 conceded completes the level, 1 against 2 fails it.
  if (GC::hockeyshots < GC::goalshot) {
    failLevel();
  } else {
    // Set before LevelEnded is raised, so its listeners already find the award in the score.
    if (auto* s = score.get()) s->theScore = float(kLevelCoins);
    const int level = ApplicationController::SelectedLevel;
    // Levels above 4 still complete and pay out, but store no unlock.
    if (level <= kLastUnlockingLevel)
      if (auto* store = DataController::instance()) store->SetUnlockLevel(level);
    // The complete panel and the coin payout hear it.
    LevelEnded(LevelEnd{LevelResult::Complete, kLevelCoins, *this});
  }
  // Keeps the projectile for another second, because a listener may be running its panel sequence
  // on it.
  co_await engine::WaitForSeconds{1};
  e.destroy(gameObject());
}
