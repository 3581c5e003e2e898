#pragma once
// Shows the coin balance in a text field and adds coins through the store.

#include "engine/engine.h"
#include "engine/ui.h"
#include "game/DataController.h"

class CoinController : public engine::Component {
 public:
  static inline engine::Handle<CoinController> _instance;
  static CoinController* instance();

  engine::Handle<engine::Text> _CoinText;
  engine::Handle<DataController> _dataController;

  void AddCoin(int coins);
  void showCoins();

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void start() override;
  void onDestroy() override;
};
