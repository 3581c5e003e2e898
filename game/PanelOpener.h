#pragma once
// A zone that opens a panel when the projectile stays in it or hits it.

#include "engine/engine.h"

class PanelOpener : public engine::Component {
 public:
  engine::Handle<engine::GameObject> Panel;
  engine::Handle<engine::GameObject> LevelIndicator;
  engine::Handle<engine::GameObject> Launcher;

  void onTriggerStay(engine::GameObject& other) override;
  void onCollisionEnter(const engine::Collision& collision) override;

 private:
  void open(engine::GameObject& other, double delay);
  engine::Sequence OpenAfter(double delay);
};
