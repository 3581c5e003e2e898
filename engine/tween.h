#pragma once
// Tweens of user-interface elements: a rectangle's anchored position, an
// object's local rotation (Euler degrees) and local scale, or any value through
// a setter. Each has a duration, start delay, ease, loops and a completion
// callback; the Tweens service advances them once per frame (game time unless
// set to unscaled), after the per-frame callbacks. A tween made during a frame
// first moves in the next one. A tween whose target object is destroyed ends
// silently.
//
//   auto t = Tweens::get().anchorPosTo(rect, {0, 200}, 0.5f);
//   t.setEase(Ease::OutBack).setDelay(0.2f).setLoops(-1, LoopType::Yoyo);
//   t.onComplete([] { ... });
//   Tweens::get().kill(rect.gameObject());  // stops without completing

#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/service.h"

namespace engine {

class RectTransform;

// The ease curves: Linear first, then In / Out / InOut of each family.
enum class Ease : std::int32_t {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
};

// How a repeat continues: from the start again, back and forth, or onward from
// where the last pass ended.
enum class LoopType : std::int32_t { Restart, Yoyo, Incremental };

// Fast: each Euler angle takes the shortest way (at most 180 degrees).
// FastBeyond360: the angles are interpolated as given, full turns included.
// LocalAxisAdd: the target is added to the starting angles.
enum class RotateMode : std::int32_t { Fast, FastBeyond360, LocalAxisAdd };

// The eased fraction (0..1 in, usually 0..1 out) of a curve.
float easeValue(Ease ease, float t);

namespace detail {
struct TweenState;
}

// A weak reference to a running tween; every call is a no-op once it ended.
class Tween {
 public:
  Tween() = default;
  explicit Tween(std::weak_ptr<detail::TweenState> s) : state_(std::move(s)) {}

  Tween& setDelay(float seconds);
  Tween& setEase(Ease ease);
  // count < 0: without end; count passes otherwise (1 = play once).
  Tween& setLoops(int count, LoopType type = LoopType::Restart);
  Tween& setUnscaled(bool unscaled = true);
  Tween& onComplete(std::function<void()> callback);

  bool isActive() const;
  // Ends the tween; with complete, it jumps to its end and calls back first.
  void stop(bool complete = false);

 private:
  std::weak_ptr<detail::TweenState> state_;
};

class Tweens : public Service {
 public:
  static Tweens& get(Engine& e = Engine::current());
  explicit Tweens(Engine& e);
  ~Tweens() override;

  // From the current value to the target.
  Tween anchorPosTo(RectTransform& rect, glm::vec2 target, float duration);
  Tween localRotateTo(Transform& transform, glm::vec3 eulerDegrees, float duration,
                      RotateMode mode = RotateMode::Fast);
  // The same from given angles (the ones just set), so full turns in them count.
  Tween localRotateFromTo(Transform& transform, glm::vec3 fromEuler, glm::vec3 toEuler,
                          float duration, RotateMode mode = RotateMode::Fast);
  Tween scaleTo(Transform& transform, glm::vec3 target, float duration);
  // Any value: the setter receives start + (end - start) x eased fraction. The
  // tween belongs to owner (kill(owner) stops it; it ends with the object).
  Tween valueTo(GameObject& owner, glm::vec3 from, glm::vec3 to, float duration,
                std::function<void(glm::vec3)> setter);

  // Stops every tween of an object; returns how many.
  int kill(const GameObject& target, bool complete = false);
  int activeCount() const;

  // Advances every tween by this frame's time.
  void afterUpdate() override;

 private:
  Tween add(std::shared_ptr<detail::TweenState> s);
  Engine* engine_;
  std::vector<std::shared_ptr<detail::TweenState>> tweens_;
  std::vector<std::shared_ptr<detail::TweenState>> running_;  // reused each frame
};

}  // namespace engine
