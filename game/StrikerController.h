#pragma once
// The projectile: judges its first relevant contact, keeps the level counters,
// picks the kind of the next shot spot and places the next projectile or ends
// the level with the complete or fail panel.

#include "engine/audio.h"
#include "engine/engine.h"
// Complete types for the handles below, so any file that adds or clones the
// component can copy them.
#include "game/GameController.h"
#include "game/ScoringSystem.h"
#include "game/cameramove.h"
#include "ui/IngameController.h"

class StrikerController : public engine::Component {
 public:
  engine::Handle<GameController> collide;
  engine::Handle<engine::GameObject> WaterSplash;
  engine::Handle<engine::GameObject> Snowpass;
  engine::Handle<engine::Transform> camerapos;
  engine::Handle<cameramove> cam;
  engine::Handle<engine::GameObject> particles;
  engine::Handle<engine::GameObject> burst;
  engine::Handle<engine::AudioSource> win;
  engine::Handle<engine::AudioSource> win2;
  engine::Handle<engine::AudioSource> scoresound;
  engine::Handle<engine::AudioSource> GoalkeeperBuzzer;
  engine::Handle<engine::AudioSource> applause;
  engine::Handle<ScoringSystem> score;
  bool Generated = false;
  // Spot indices (values of countspawn); -1 means no such spot in the level.
  int MultiplelevelIndex = -1;
  int MultipleCoinlevelIndex = -1;
  int BosslevelIndex = -1;
  engine::Handle<IngameController> ingameController;
  engine::Handle<GameController> gameController;

  void HockeyCounter();
  void HockeyCounterFail();
  void ResetStriker();

  void start() override;
  void onCollisionEnter(const engine::Collision& collision) override;
  void onTriggerEnter(engine::GameObject& other) override;

 private:
  engine::Sequence HockeyShot();
  engine::Sequence HoldShotGK();
  engine::Sequence HoldShotPlyr();
  bool isMultiSpot(int spot) const;
  void hideRenderers();
  void failLevel();
  void hazardFail();
  void bounceBack();
};
