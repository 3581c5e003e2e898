/*
 * Moves values over time by keeping one shared state per tween in a list that is stepped once a
 * frame. The service owns the states, while the handles given to callers hold weak references and
 * do nothing once a state is gone. A step turns elapsed time into a pass number and a fraction of
 * that pass, eases the fraction and writes the result to the target. Ending a tween only marks it
 * done; the entry leaves the list at the end of the next frame step, so callbacks may start or
 * stop tweens while the list is being walked.
 */
#include "engine/tween.h"

// tweeny's headers need <cstdint> first under GCC 12.
#include <cstdint>
#include <tweeny/tweeny.h>

#include <cmath>

#include "engine/ui.h"

namespace engine {

float easeValue(Ease ease, float t) {
  using E = tweeny::easing;
  switch (ease) {
    case Ease::Linear: return E::linear.run(t, 0.0f, 1.0f);
    case Ease::InSine: return E::sinusoidalIn.run(t, 0.0f, 1.0f);
    case Ease::OutSine: return E::sinusoidalOut.run(t, 0.0f, 1.0f);
    case Ease::InOutSine: return E::sinusoidalInOut.run(t, 0.0f, 1.0f);
    case Ease::InQuad: return E::quadraticIn.run(t, 0.0f, 1.0f);
    case Ease::OutQuad: return E::quadraticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutQuad: return E::quadraticInOut.run(t, 0.0f, 1.0f);
    case Ease::InCubic: return E::cubicIn.run(t, 0.0f, 1.0f);
    case Ease::OutCubic: return E::cubicOut.run(t, 0.0f, 1.0f);
    case Ease::InOutCubic: return E::cubicInOut.run(t, 0.0f, 1.0f);
    case Ease::InQuart: return E::quarticIn.run(t, 0.0f, 1.0f);
    case Ease::OutQuart: return E::quarticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutQuart: return E::quarticInOut.run(t, 0.0f, 1.0f);
    case Ease::InQuint: return E::quinticIn.run(t, 0.0f, 1.0f);
    case Ease::OutQuint: return E::quinticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutQuint: return E::quinticInOut.run(t, 0.0f, 1.0f);
    case Ease::InExpo: return E::exponentialIn.run(t, 0.0f, 1.0f);
    case Ease::OutExpo: return E::exponentialOut.run(t, 0.0f, 1.0f);
    case Ease::InOutExpo: return E::exponentialInOut.run(t, 0.0f, 1.0f);
    case Ease::InCirc: return E::circularIn.run(t, 0.0f, 1.0f);
    case Ease::OutCirc: return E::circularOut.run(t, 0.0f, 1.0f);
    case Ease::InOutCirc: return E::circularInOut.run(t, 0.0f, 1.0f);
    case Ease::InElastic: return E::elasticIn.run(t, 0.0f, 1.0f);
    case Ease::OutElastic: return E::elasticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutElastic: return E::elasticInOut.run(t, 0.0f, 1.0f);
    case Ease::InBack: return E::backIn.run(t, 0.0f, 1.0f);
    case Ease::OutBack: return E::backOut.run(t, 0.0f, 1.0f);
    case Ease::InOutBack: return E::backInOut.run(t, 0.0f, 1.0f);
    case Ease::InBounce: return E::bounceIn.run(t, 0.0f, 1.0f);
    case Ease::OutBounce: return E::bounceOut.run(t, 0.0f, 1.0f);
    case Ease::InOutBounce: return E::bounceInOut.run(t, 0.0f, 1.0f);
  }
  // Reached only by a value outside the enumeration, which then behaves as a linear curve.
  return t;
}

namespace detail {

struct TweenState {
  enum class Kind { AnchorPos, Rotation, Scale, Value } kind = Kind::Value;
  Handle<GameObject> owner;
  Handle<RectTransform> rect;
  std::function<void(glm::vec3)> setter;
  glm::vec3 from{0.0f}, to{0.0f};
  float duration = 0, delayLeft = 0;
  Ease ease = Ease::Linear;
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  bool unscaled = false;
  std::function<void()> onComplete;
  double elapsed = 0;
  std::uint64_t madeInFrame = 0;
  bool done = false;

  // Pass numbers start at 0. With from 0, to 10, a linear ease, pass 1 and t 0.25, Restart gives
  // 2.5, Yoyo runs backwards and gives 7.5, and Incremental gives 12.5.
  glm::vec3 valueAt(int pass, float t) const {
    glm::vec3 span = to - from;
    switch (loopType) {
      case LoopType::Restart: return from + span * easeValue(ease, t);
      case LoopType::Yoyo:
        return from + span * easeValue(ease, pass % 2 == 0 ? t : 1.0f - t);
      case LoopType::Incremental: return from + span * (float(pass) + easeValue(ease, t));
    }
    return to;
  }
  // The resting value after the last pass: an even number of Yoyo passes ends back at the start,
  // and three Incremental passes from 0 to 10 end at 30. An endless tween has no last pass, so
  // completing it by hand goes to the target value.
  glm::vec3 endValue() const {
    if (loops < 0) return to;
    switch (loopType) {
      case LoopType::Restart: return to;
      case LoopType::Yoyo: return loops % 2 == 0 ? from : to;
      case LoopType::Incremental: return from + (to - from) * float(loops);
    }
    return to;
  }
  // False when the target is gone.
  bool apply(glm::vec3 v) {
    GameObject* o = owner.get();
    if (!o) return false;
    switch (kind) {
      case Kind::AnchorPos:
        if (RectTransform* r = rect.get()) {
          r->anchoredPosition = {v.x, v.y};
          return true;
        }
        return false;
      case Kind::Rotation: o->transform().setLocalEulerAngles(v); return true;
      case Kind::Scale: o->transform().setLocalScale(v); return true;
      case Kind::Value:
        if (setter) setter(v);
        return true;
    }
    return false;
  }
  // Marked done before the setter or callback runs, so a stop or kill made from inside them finds
  // the tween ended and cannot complete it twice. When the target is gone the callback is skipped.
  void complete() {
    done = true;
    if (!apply(endValue())) return;
    if (onComplete) {
      // Moved to a local so the callable stays alive while it runs and the state no longer holds
      // its captures afterwards.
      auto cb = std::move(onComplete);
      onComplete = nullptr;
      cb();
    }
  }
  void advance(float dt) {
    if (delayLeft > 0) {
      delayLeft -= dt;
      if (delayLeft > 0) return;
      // The part of the frame beyond the delay counts towards the first pass: with 0.1 s of delay
      // left and a frame of 0.25 s, the tween starts 0.15 s in.
      dt = -delayLeft;
      delayLeft = 0;
    }
    elapsed += dt;
    // A zero duration would divide by zero below. A finite tween completes at once, while an
    // endless one holds the target value until it is stopped or its object goes.
    if (duration <= 0) {
      if (loops >= 0) {
        complete();
      } else if (!apply(to)) {
        done = true;
      }
      return;
    }
    // With a duration of 2 and 5 s elapsed, passes is 2 and t is 0.5. A long frame can skip whole
    // passes, and since everything comes from the total elapsed time no error builds up from pass
    // to pass.
    double passes = std::floor(elapsed / duration);
    if (loops >= 0 && passes >= double(loops)) {
      complete();
      return;
    }
    // Wrapped to stay within int on an endless tween. The wrap value is even, so Yoyo keeps its
    // direction across it.
    int pass = int(std::fmod(passes, 1e9));
    float t = float((elapsed - passes * duration) / duration);
    if (!apply(valueAt(pass, t))) done = true;
  }
};

}  // namespace detail

// ---------------------------------------------------------------- Tween

Tween& Tween::setDelay(float seconds) {
  if (auto s = state_.lock()) s->delayLeft = std::max(0.0f, seconds);
  return *this;
}
Tween& Tween::setEase(Ease ease) {
  if (auto s = state_.lock()) s->ease = ease;
  return *this;
}
Tween& Tween::setLoops(int count, LoopType type) {
  if (auto s = state_.lock()) {
    s->loops = count < 0 ? -1 : count;
    s->loopType = type;
  }
  return *this;
}
Tween& Tween::setUnscaled(bool unscaled) {
  if (auto s = state_.lock()) s->unscaled = unscaled;
  return *this;
}
Tween& Tween::onComplete(std::function<void()> callback) {
  if (auto s = state_.lock()) s->onComplete = std::move(callback);
  return *this;
}
bool Tween::isActive() const {
  auto s = state_.lock();
  return s && !s->done;
}
void Tween::stop(bool complete) {
  auto s = state_.lock();
  if (!s || s->done) return;
  if (complete)
    s->complete();
  else
    s->done = true;
}

// ---------------------------------------------------------------- Tweens

Tweens& Tweens::get(Engine& e) {
  if (auto* s = e.service<Tweens>()) return *s;
  return e.addService(std::make_unique<Tweens>(e));
}

Tweens::Tweens(Engine& e) : engine_(&e) {}
Tweens::~Tweens() = default;

// Stamps the frame number, which makes the step skip the tween for the rest of this frame. The
// caller can therefore chain delay, ease and loops onto the returned handle before the first value
// is written.
Tween Tweens::add(std::shared_ptr<detail::TweenState> s) {
  s->madeInFrame = engine_->frameCount();
  std::weak_ptr<detail::TweenState> w = s;
  tweens_.push_back(std::move(s));
  return Tween(std::move(w));
}

// The start value is read now, not when a delay runs out, so a position set during the delay is
// overwritten by the first step.
Tween Tweens::anchorPosTo(RectTransform& rect, glm::vec2 target, float duration) {
  auto s = std::make_shared<detail::TweenState>();
  s->kind = detail::TweenState::Kind::AnchorPos;
  s->owner = rect.gameObject().handle();
  s->rect = rect.handle<RectTransform>();
  s->from = glm::vec3(rect.anchoredPosition, 0);
  s->to = glm::vec3(target, 0);
  s->duration = duration;
  return add(std::move(s));
}

Tween Tweens::localRotateTo(Transform& transform, glm::vec3 eulerDegrees, float duration,
                            RotateMode mode) {
  return localRotateFromTo(transform, transform.localEulerAngles(), eulerDegrees, duration, mode);
}

Tween Tweens::localRotateFromTo(Transform& transform, glm::vec3 fromEuler, glm::vec3 toEuler,
                                float duration, RotateMode mode) {
  auto s = std::make_shared<detail::TweenState>();
  s->kind = detail::TweenState::Kind::Rotation;
  s->owner = transform.gameObject().handle();
  s->from = fromEuler;
  switch (mode) {
    // Each difference is folded into the range above -180 up to and including 180. From 350 to 10
    // the raw difference is -340, which becomes 20, so the tween runs from 350 to 370 instead of
    // turning back almost a full circle.
    case RotateMode::Fast: {
      glm::vec3 d = toEuler - fromEuler;
      for (int i = 0; i < 3; ++i) {
        d[i] = std::fmod(d[i], 360.0f);
        if (d[i] > 180.0f) d[i] -= 360.0f;
        if (d[i] <= -180.0f) d[i] += 360.0f;
      }
      s->to = fromEuler + d;
      break;
    }
    case RotateMode::FastBeyond360: s->to = toEuler; break;
    case RotateMode::LocalAxisAdd: s->to = fromEuler + toEuler; break;
  }
  s->duration = duration;
  return add(std::move(s));
}

Tween Tweens::scaleTo(Transform& transform, glm::vec3 target, float duration) {
  auto s = std::make_shared<detail::TweenState>();
  s->kind = detail::TweenState::Kind::Scale;
  s->owner = transform.gameObject().handle();
  s->from = transform.localScale();
  s->to = target;
  s->duration = duration;
  return add(std::move(s));
}

Tween Tweens::valueTo(GameObject& owner, glm::vec3 from, glm::vec3 to, float duration,
                      std::function<void(glm::vec3)> setter) {
  auto s = std::make_shared<detail::TweenState>();
  s->kind = detail::TweenState::Kind::Value;
  s->owner = owner.handle();
  s->from = from;
  s->to = to;
  s->duration = duration;
  s->setter = std::move(setter);
  return add(std::move(s));
}

int Tweens::kill(const GameObject& target, bool complete) {
  int n = 0;
  // A completion callback may start new tweens: walk a snapshot.
  for (std::size_t i = 0, size = tweens_.size(); i < size; ++i) {
    // The copied pointer keeps this state alive if a callback grows the list and moves its
    // elements. The done test is made for each entry in turn, because an earlier callback may have
    // ended a later tween.
    auto s = tweens_[i];
    if (s->done || s->owner.get() != &target) continue;
    ++n;
    if (complete)
      s->complete();
    else
      s->done = true;
  }
  return n;
}

int Tweens::activeCount() const {
  int n = 0;
  for (auto& s : tweens_)
    if (!s->done) ++n;
  return n;
}

void Tweens::afterUpdate() {
  // Setters and callbacks may add tweens, which can reallocate the main list, so the walk goes
  // over a copy. Erasing waits until after the walk.
  running_.assign(tweens_.begin(), tweens_.end());
  const std::uint64_t frame = engine_->frameCount();
  const float scaled = engine_->deltaTime(), unscaled = engine_->unscaledDeltaTime();
  for (auto& s : running_) {
    if (s->done || s->madeInFrame == frame) continue;
    s->advance(s->unscaled ? unscaled : scaled);
  }
  running_.clear();
  std::erase_if(tweens_, [](const auto& s) { return s->done; });
}

}  // namespace engine
