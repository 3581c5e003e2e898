#include "game/LevelCompletePercent.h"

#include <string>

#include "engine/ui.h"

void LevelCompletePercent::start() {
  percentage = 0;
}

void LevelCompletePercent::update() {
  if (!Percent) return;
  if (percentage != shownPercentage_) {
    shown_ = " " + std::to_string(percentage) + "%";
    shownPercentage_ = percentage;
  }
  if (auto* label = Percent->getComponent<engine::Text>())
    if (label->text != shown_) label->text = shown_;
}
