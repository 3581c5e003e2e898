#pragma once
// The level's progress percentage (20 per projectile placed; not capped).

#include <string>

#include "engine/engine.h"

namespace engine {
class Text;
}

class LevelCompletePercent : public engine::Component {
 public:
  engine::Handle<engine::GameObject> Percent;  // carries the text label
  static inline int percentage = 0;

  void start() override;
  void update() override;

 private:
  std::string shown_;
  int shownPercentage_ = -1;
  // The label found on Percent, kept while Percent names the same object.
  engine::Handle<engine::Text> label_;
  const engine::GameObject* labelOwner_ = nullptr;
};
