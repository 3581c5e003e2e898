#pragma once
// A pickable coin: the projectile flies through it and the player gains one.

#include "engine/engine.h"
#include "engine/event.h"
#include "game/CoinController.h"

class CoinCollector : public engine::Component {
 public:
  engine::Handle<CoinController> _coinController;

  // A coin picked up; the level's sounds hear it.
  static inline engine::Event<> Collected;

  void start() override;
  void onTriggerEnter(engine::GameObject& other) override;
};
