#pragma once
// Animates an element's anchored position, local rotation or local scale from
// a start value to a target each time the element is enabled.

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/scene_event.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace Brindleowl::Core {

enum class TweenType : std::int32_t { Position = 0, Rotation = 1, Scale = 2 };

class RectTweener : public engine::Component {
 public:
  TweenType tweenType = TweenType::Position;
  glm::vec3 initialVector{1.0f, 1.0f, 1.0f};  // Position uses x and y
  glm::vec3 targetVector{1.0f, 1.0f, 1.0f};
  engine::RotateMode rotateMode = engine::RotateMode::Fast;
  engine::Ease easeType = engine::Ease::Linear;
  float duration = 1.0f;
  float delay = 0.0f;
  bool loop = false;
  engine::LoopType loopType = engine::LoopType::Restart;
  // The scene's enable and disable events (the callbacks own the plain names).
  engine::SceneEvent<> onEnableEvent;
  engine::SceneEvent<> onComplete;
  engine::SceneEvent<> onDisableEvent;

  void onEnable() override;
  void onDisable() override;

 private:
  engine::Handle<engine::RectTransform> rectTransform;
};

}  // namespace Brindleowl::Core
