/*
 * Writes the shared percentage to a text label, rebuilding the string when the number changes and
 * looking the label up again when it is missing or Percent names another object.
 */
#include "game/LevelCompletePercent.h"

#include <string>

#include "engine/ui.h"

void LevelCompletePercent::start() {
  // Static, so the last level's value would otherwise carry over.
  percentage = 0;
}

void LevelCompletePercent::update() {
  if (!Percent) return;
  if (percentage != shownPercentage_) {
    shown_ = " " + std::to_string(percentage) + "%";
    shownPercentage_ = percentage;
  }
  engine::Text* label = label_.get();
  if (!label || labelOwner_ != Percent.get()) {
    label = Percent->getComponent<engine::Text>();
    label_ = label ? label->handle<engine::Text>() : engine::Handle<engine::Text>();
    labelOwner_ = Percent.get();
  }
  if (label && label->text != shown_) label->text = shown_;
}
