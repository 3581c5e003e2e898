/*
 * Plays the level scenes by queueing pointer presses, moves and releases, while reading the game's
 * state from its two controllers. frameStart is a state machine that takes a small step and then
 * sets waitUntil_, so nothing blocks between steps. A striker's shot goes from Idle through Grab,
 * Drag and Judge to Release, and returns from Judge to Drag while the predicted path is blocked.
 * Panel buttons and keeper dives go through clickElement, whose press is released by a later
 * frameStart. pointer_ holds the last queued position, so that press and release match.
 */
#include "scenes/autoplay.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/path_follower.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "game/GameController.h"
#include "ui/IngameController.h"

namespace scenes {

using engine::GameObject;
using GC = GameController;

namespace {

// A person's pace: how long each step of a shot takes, in seconds.
constexpr double kLookBeforeAim = 0.35;
// Pause between the press and the first move. The moves after it are 0.04 seconds apart.
constexpr double kDragStep = 0.12;
constexpr double kJudge = 0.12;
constexpr double kReadPanel = 2.5;
constexpr double kDiveReaction = 0.3;
// The tenth blocked aim is released anyway, so a spot without a clear path cannot stall the run.
constexpr int kMaxTries = 10;
// Room kept between the path and anything that would end the shot badly.
constexpr float kMargin = 2.0f;

// Tags are compared exactly, including case. A hazard with another tag is not seen by the path
// check.
bool activeTagged(const GameObject& go) {
  const std::string& t = go.tag();
  return go.activeInHierarchy() && (t == "water" || t == "snowpass" || t == "Enemy");
}

// Passes a null root or an unknown path on as null, which clickElement accepts, so callers can
// chain the two without checks.
GameObject* child(GameObject* root, const char* path) {
  if (!root) return nullptr;
  engine::Transform* t = root->transform().find(path);
  return t ? &t->gameObject() : nullptr;
}

}  // namespace

// Keeps one Autoplay per engine. If one is already installed it is returned unchanged and the new
// options are ignored.
Autoplay& Autoplay::install(engine::Engine& e, Options options) {
  if (auto* a = find(e)) return *a;
  return e.addService(std::make_unique<Autoplay>(e, options));
}

Autoplay::Autoplay(engine::Engine& e, Options options)
    : engine_(e), options_(options), rng_(options.seed) {}

double Autoplay::now() const {
  return engine_.realtimeSinceStartup();
}

glm::vec2 Autoplay::screenOf(glm::vec3 world) {
  auto* cam = engine::Camera::main();
  if (!cam) return glm::vec2(0);
  glm::vec3 s = cam->worldToScreenPoint(world);
  return {s.x, s.y};
}

// Turns a world x into a screen point at the height and depth of Ta. It is worked out anew on each
// call, so a moving camera is taken into account.
glm::vec2 Autoplay::aimScreenPoint(float aimX) {
  auto* gc = GC::instance.get();
  glm::vec3 start = gc && gc->Ta ? gc->Ta->position() : glm::vec3(0);
  return screenOf({aimX, start.y, start.z});
}

// out may be used only when this returns true: it stays unset for hidden or not yet laid out
// elements, and is written but meaningless for an empty rectangle.
bool Autoplay::screenCentre(const GameObject& element, glm::vec2& out) {
  auto* rt = element.getComponent<engine::RectTransform>();
  if (!rt || !rt->laidOut() || !element.activeInHierarchy()) return false;
  engine::Rect r = rt->screenRect();
  out = (r.min + r.max) * 0.5f;
  return !r.empty();
}

bool Autoplay::clickElement(const GameObject* element) {
  glm::vec2 at;
  if (!element || !screenCentre(*element, at)) return false;
  engine_.input().queuePress(at);
  pointer_ = at;
  phase_ = Phase::ClickUp;
  waitUntil_ = now() + 0.08;
  ++panelButtons_;
  return true;
}

void Autoplay::collectObstacles() {
  obstacles_.clear();
  for (auto* c : engine_.findObjectsOfType<engine::BoxCollider>()) {
    GameObject& go = c->gameObject();
    if (!activeTagged(go)) continue;
    glm::vec3 scale = glm::abs(go.transform().lossyScale());
    glm::vec3 centre = go.transform().position() + c->center() * scale;
    glm::vec3 half = c->size() * scale * 0.5f;
    Box b{centre - half, centre + half};
    // A patrolling defender may be anywhere along its beat when the puck passes.
    for (GameObject* up = &go; up; up = up->parent()) {
      if (auto* path = up->getComponent<engine::PathFollower>(); path && path->enabled()) {
        for (glm::vec3 p : path->points()) {
          // The offset moves the collider from the follower's present place to a path point. With
          // the follower and centre at x 1, a half width of 1 and points at -3 and 4, the box
          // grows from 0..2 to -4..5. The nearest enabled follower up the hierarchy decides.
          glm::vec3 off = p - up->transform().position();
          b.min.x = std::min(b.min.x, centre.x - half.x + off.x);
          b.max.x = std::max(b.max.x, centre.x + half.x + off.x);
        }
        break;
      }
    }
    obstacles_.push_back(b);
  }
}

// Samples each segment of the predicted path at four places and compares x and z with the
// collected boxes, ignoring height. With kMargin 2, a box from -1 to 1 blocks -3 to 3. Fewer than
// two points count as clear.
bool Autoplay::pathClear() const {
  auto* gc = GC::instance.get();
  if (!gc || gc->points.size() < 2) return true;
  const auto& pts = gc->points;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    for (int k = 0; k < 4; ++k) {
      glm::vec3 p = glm::mix(pts[i], pts[i + 1], float(k) / 4.0f);
      for (const Box& b : obstacles_) {
        if (p.x > b.min.x - kMargin && p.x < b.max.x + kMargin && p.z > b.min.z - kMargin &&
            p.z < b.max.z + kMargin)
          return false;
      }
    }
  }
  return true;
}

float Autoplay::nextCandidate() {
  // The first try is a near-straight shot with a little spread; later ones bend
  // the path further out, to one side or the other.
  std::normal_distribution<float> spread(0.0f, 0.8f);
  if (tries_ == 0) return std::clamp(spread(rng_), -2.0f, 2.0f);
  std::uniform_real_distribution<float> bend(1.8f, 5.8f);
  float side = (tries_ % 2 == 1) ? 1.0f : -1.0f;
  // The coin flip makes both sides equally likely whatever the parity of tries_, so the sides do
  // not strictly alternate.
  if (std::bernoulli_distribution(0.5)(rng_)) side = -side;
  return side * bend(rng_);
}

// Expects a live GameController, which frameStart has checked. The obstacles are gathered once per
// shot, and the later aims of that shot are judged against the same boxes.
void Autoplay::startAim() {
  auto* gc = GC::instance.get();
  collectObstacles();
  tries_ = 0;
  aim_ = nextCandidate();
  glm::vec3 grab = gc->clickArea ? gc->clickArea->position() : gc->Ta->position();
  pointer_ = screenOf({0, grab.y, grab.z});
  engine_.input().queuePress(pointer_);
  phase_ = Phase::Drag;
  waitUntil_ = now() + kDragStep;
}

void Autoplay::frameStart() {
  if (!enabled) return;
  double t = now();
  // Comes before the wait check so that a deadline from the old scene cannot delay the reset. The
  // -1 values mean not seen yet, and the zero serials mean no shot handled yet.
  if (engine_.activeSceneIndex() != scene_) {
    scene_ = engine_.activeSceneIndex();
    phase_ = Phase::Idle;
    lastProjectile_ = divedFor_ = 0;
    panelSeen_ = vsSeen_ = -1;
    waitUntil_ = t + 0.5;
  }
  if (t < waitUntil_) return;
  engine::Input& in = engine_.input();

  // Handled before the panels and controllers are looked at, so a press is completed even if its
  // panel has gone by then.
  if (phase_ == Phase::ClickUp) {
    in.queueRelease(pointer_);
    phase_ = Phase::Idle;
    waitUntil_ = t + 0.3;
    return;
  }

  auto* ui = IngameController::instance.get();
  auto* gc = GC::instance.get();
  if (!ui) return;  // not a level scene

  // Result panels: read them a moment, then move on while the run allows.
  GameObject* complete = ui->LevelComplete.get();
  GameObject* fail = ui->LevelFail.get();
  bool completeShown = complete && complete->activeInHierarchy();
  bool failShown = fail && fail->activeInHierarchy();
  if (completeShown || failShown) {
    // In these phases the pointer is still down from startAim. It has to be lifted first, or the
    // later press on the panel button would come on top of a held one. Grab is absent because
    // nothing is pressed yet.
    if (phase_ == Phase::Drag || phase_ == Phase::Judge || phase_ == Phase::Release) {
      in.queueRelease(pointer_);
      phase_ = Phase::Idle;
    }
    if (panelSeen_ < 0) panelSeen_ = t;
    if (t - panelSeen_ > 1.0) engine_.application().markMoment("result");
    if (t - panelSeen_ < kReadPanel || t > options_.leavePanelsUntil) return;
    int next = engine_.activeSceneIndex() + 1;
    bool nextIsLevel = next < engine_.sceneCount();
    engine::Log::info(std::string("autoplay: leaving the ") +
                      (completeShown ? "complete" : "fail") + " panel");
    // A completed last level and a failed one both lead to Retry. panelSeen_ is cleared only if
    // the press was queued, otherwise the next frame tries again.
    if (completeShown && nextIsLevel) {
      if (clickElement(child(complete, "Card/Next Level"))) panelSeen_ = -1;
    } else {
      if (clickElement(child(completeShown ? complete : fail, "Card/Retry"))) panelSeen_ = -1;
    }
    return;
  }
  panelSeen_ = -1;
  if (!gc || !gc->gameObject().activeInHierarchy()) return;

  GameObject* vs = ui->VSPanel.get();
  if (vs && vs->activeInHierarchy()) {
    if (vsSeen_ < 0) vsSeen_ = t;
    if (t - vsSeen_ > 1.5) {
      vsSeen_ = -1;
      clickElement(child(vs, "Card/Play"));
    }
    return;
  }

  // Keeper turns: watch the kicker, then dive toward where the marker shows.
  GameObject* keeperCanvas = ui->GoalKeeperCanvas.get();
  if (gc->playerController == GC::Controller::GoalKeeper) {
    std::uint64_t shot = gc->someObject ? gc->someObject->serial() : 0;
    if (keeperCanvas && keeperCanvas->activeInHierarchy() && (gc->kicking || gc->gotPoints) &&
        shot != divedFor_) {
      // Recorded before the reaction delay, so each shot gets a single attempt even if the click
      // fails.
      divedFor_ = shot;
      waitUntil_ = t + kDiveReaction;
      phase_ = Phase::Click;
      return;
    }
    if (phase_ == Phase::Click) {
      engine_.application().markMoment("duel");
      // Where the marker shows the shot going, by the time a person reacts.
      float markerX = gc->Tb ? screenOf(gc->Tb->position()).x : 0.0f;
      diveLeft_ = markerX < float(engine_.screenWidth) * 0.5f;
      // diveRightChance is the chance of the correct side, not of the right-hand side: at 0.7 the
      // dive follows the marker in 70% of cases and goes the other way in the rest.
      if (!std::bernoulli_distribution(options_.diveRightChance)(rng_)) diveLeft_ = !diveLeft_;
      if (clickElement(child(keeperCanvas, diveLeft_ ? "Dive Left" : "Dive Right"))) {
        ++dives_;
        // clickElement counted this as a panel button, so that is taken back.
        --panelButtons_;
        engine::Log::info(std::string("autoplay: dive ") + (diveLeft_ ? "left" : "right"));
      }
      // Still Click means that no press was queued. On success the phase is already ClickUp and
      // must stay so for the release.
      if (phase_ == Phase::Click) phase_ = Phase::Idle;
    }
    return;
  }

  // Striker turns.
  std::uint64_t projectile = gc->someObject ? gc->someObject->serial() : 0;
  switch (phase_) {
    case Phase::Idle:
    case Phase::Click:
    case Phase::ClickUp:
      // A shot starts only for a projectile not yet shot and while the game is otherwise at rest.
      // Grab checks part of this again, since things can change during the delay.
      if (!projectile || projectile == lastProjectile_ || gc->Clickable || gc->kicking ||
          gc->gotPoints || gc->inAction || GC::gameStatus != GC::GameStatus::InGame)
        return;
      phase_ = Phase::Grab;
      waitUntil_ = t + kLookBeforeAim;
      return;
    case Phase::Grab:
      if (!projectile || gc->Clickable) {
        phase_ = Phase::Idle;
        return;
      }
      startAim();
      return;
    case Phase::Drag:
      // Two moves on the way to the aim, as a finger slides.
      pointer_ = glm::mix(pointer_, aimScreenPoint(aim_), 0.6f);
      in.queueMove(pointer_);
      if (glm::distance(pointer_, aimScreenPoint(aim_)) < 3.0f) {
        in.queueMove(aimScreenPoint(aim_));
        pointer_ = aimScreenPoint(aim_);
        phase_ = Phase::Judge;
        waitUntil_ = t + kJudge;
      } else {
        waitUntil_ = t + 0.04;
      }
      return;
    case Phase::Judge:
      engine_.application().markMoment("aim");
      // tries_ goes up only when the path is blocked, so reaching kMaxTries always means that no
      // clear aim was found. A new aim drags on from the present point without lifting the
      // pointer.
      if (pathClear() || ++tries_ >= kMaxTries) {
        phase_ = Phase::Release;
        waitUntil_ = t + 0.05;
      } else {
        aim_ = nextCandidate();
        phase_ = Phase::Drag;
      }
      return;
    case Phase::Release:
      in.queueRelease(pointer_);
      // Remembering the serial keeps Idle from shooting the same projectile again before the next
      // one appears.
      lastProjectile_ = projectile;
      ++shots_;
      engine::Log::info("autoplay: shot " + std::to_string(shots_) + " at spot " +
                        std::to_string(GC::countspawn + 1) + ", aim " + std::to_string(aim_) +
                        (tries_ >= kMaxTries ? " (no clear path)" : ""));
      phase_ = Phase::Idle;
      waitUntil_ = t + 0.5;
      return;
  }
}

}  // namespace scenes
