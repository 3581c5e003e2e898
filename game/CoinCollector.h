#pragma once
// A pickable coin: the projectile flies through it and the player gains one.

#include "engine/engine.h"
#include "game/CoinController.h"

class CoinCollector : public engine::Component {
 public:
  engine::Handle<CoinController> _coinController;

  void start() override;
  void onTriggerEnter(engine::GameObject& other) override;
};
