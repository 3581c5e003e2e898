/*
 * Keeps the coin text in step with the store: it redraws at start, on coinsChanged and after its
 * own AddCoin.
 */
#include "game/CoinController.h"

#include <string>

#include "engine/instance.h"
#include "engine/ui.h"

CoinController* CoinController::instance() {
  return engine::recordedOrFirst(_instance);
}

CoinController::CoinController() {
  listenWhileEnabled(DataController::coinsChanged, &CoinController::showCoins);
}

void CoinController::start() {
  if (auto* data = DataController::instance()) _dataController = data->handle<DataController>();
  showCoins();
}

void CoinController::AddCoin(int coins) {
  if (auto* data = DataController::instance()) data->AddCoins(coins);
  // An enabled display has already redrawn on coinsChanged; this call also covers one that is not
  // listening.
  showCoins();
}

void CoinController::showCoins() {
  // The event may arrive before start has taken the store.
  DataController* data = _dataController ? _dataController.get() : DataController::instance();
  if (!data || !_CoinText) return;
  _CoinText->text = std::to_string(data->coins());
}
