#include "game/LevelCompletePercent.h"

#include <string>

#include "engine/ui.h"

void LevelCompletePercent::start() {
  percentage = 0;
}

void LevelCompletePercent::update() {
  if (!Percent) return;
  if (auto* label = Percent->getComponent<engine::Text>())
    label->text = " " + std::to_string(percentage) + "%";
}
