/*
 * Opens the panel some time after a Player-tagged object touches the zone during play: one second
 * for a trigger, two for a collision. The launcher is switched off at once.
 */
#include "game/PanelOpener.h"

#include "game/GameController.h"

void PanelOpener::onTriggerStay(engine::GameObject& other) {
  open(other, 1.0);
}

void PanelOpener::onCollisionEnter(const engine::Collision& collision) {
  if (collision.other) open(*collision.other, 2.0);
}

void PanelOpener::open(engine::GameObject& other, double delay) {
  if (GameController::gameStatus != GameController::GameStatus::InGame) return;
  if (!other.compareTag("Player")) return;
  startSequence(OpenAfter(delay));
  if (Launcher) Launcher->setActive(false);
}

engine::Sequence PanelOpener::OpenAfter(double delay) {
  co_await engine::WaitForSeconds{delay};
  // Checked after the wait, as the panel may have gone meanwhile.
  if (!Panel) co_return;
  if (LevelIndicator) LevelIndicator->setActive(false);
  Panel->setActive(true);
}
