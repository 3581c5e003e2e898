#pragma once
// Shows the coin balance in a text field and adds coins through the store.

#include "engine/engine.h"
#include "engine/single_instance.h"
#include "engine/ui.h"
#include "game/DataController.h"

class CoinController : public engine::SingleInstance<CoinController> {
 public:
  static inline engine::Handle<CoinController>& _instance = slot;
  static CoinController* instance();

  CoinController();

  engine::Handle<engine::Text> _CoinText;
  engine::Handle<DataController> _dataController;

  void AddCoin(int coins);
  void showCoins();

  void start() override;
};
