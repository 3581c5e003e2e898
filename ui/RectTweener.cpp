/*
 * Each enable stops the object's running tweens, raises the enable event, puts the chosen property
 * at its start value and starts one tween to the target.
 */
#include "ui/RectTweener.h"

namespace Brindleowl::Core {

void RectTweener::onEnable() {
  engine::RectTransform* rt = gameObject().getComponent<engine::RectTransform>();
  rectTransform = rt ? rt->handle<engine::RectTransform>() : engine::Handle<engine::RectTransform>();
  auto& tweens = engine::Tweens::get(engine());
  tweens.kill(gameObject());
  onEnableEvent.invoke();

  engine::Tween tween;
  switch (tweenType) {
    case TweenType::Position:
      if (!rt) return;
      // Placed now rather than by the tween, so the element already stands at its start while the
      // delay runs.
      rt->anchoredPosition = {initialVector.x, initialVector.y};
      tween = tweens.anchorPosTo(*rt, {targetVector.x, targetVector.y}, duration);
      break;
    case TweenType::Rotation:
      transform().setLocalEulerAngles(initialVector);
      tween = tweens.localRotateFromTo(transform(), initialVector, targetVector, duration, rotateMode);
      break;
    case TweenType::Scale:
      transform().setLocalScale(initialVector);
      tween = tweens.scaleTo(transform(), targetVector, duration);
      break;
    default: return;
  }
  tween.setDelay(delay).setEase(easeType).setLoops(loop ? -1 : 1, loopType);
  // The callback keeps a handle instead of this, so a tween finishing after the component is gone
  // raises nothing.
  tween.onComplete([self = handle<RectTweener>()] {
    if (RectTweener* t = self.get()) t->onComplete.invoke();
  });
}

void RectTweener::onDisable() { onDisableEvent.invoke(); }

}  // namespace Brindleowl::Core
