/*
 * Pausing sets the Pause status and a time scale of 0 together, and resuming restores both.
 */
#include "ui/PauseController.h"

#include "game/GameController.h"
#include "ui/LoadingController.h"

void PauseController::PausePanelStatus(bool t) {
  if (PausePanel) PausePanel->setActive(t);
  if (t) {
    GameController::gameStatus = GameController::GameStatus::Pause;
    engine::Time::setTimeScale(0);
  } else {
    engine::Time::setTimeScale(1);
    GameController::gameStatus = GameController::GameStatus::InGame;
  }
}

void PauseController::Home() {
  // PausePanelStatus(true) left the time scale at 0, so it goes back to 1 before the load is asked
  // for.
  engine::Time::setTimeScale(1);
  if (auto* loader = LoadingController::instance.get())
    loader->LoadScene(1);
  else
    engine().loadScene(1);
}
