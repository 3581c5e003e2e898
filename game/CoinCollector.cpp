#include "game/CoinCollector.h"

void CoinCollector::start() {
  if (auto* display = CoinController::instance())
    _coinController = display->handle<CoinController>();
}

void CoinCollector::onTriggerEnter(engine::GameObject& other) {
  if (!other.compareTag("Player")) return;
  if (_coinController) {
    _coinController->AddCoin(1);
  } else if (auto* data = DataController::instance()) {
    // A level without a coin display still keeps what the player picked up.
    data->AddCoins(1);
  }
  gameObject().setActive(false);
  Collected();
}
