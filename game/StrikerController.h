#pragma once
// The projectile: judges its first relevant contact, keeps the level counters,
// picks the kind of the next shot spot and places the next projectile or ends
// the level. What the contact meant and how the level ended go out as events
// (ShotOutcome.h) for the interface, the sounds and the coin payout.

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/event.h"
// Complete types for the handles below, so any file that adds or clones the
// component can copy them.
#include "game/GameController.h"
#include "game/LevelInterface.h"
#include "game/ScoringSystem.h"
#include "game/ShotOutcome.h"
#include "game/cameramove.h"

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
  // The level's interface (ui/IngameController): its markers are switched here,
  // its result panels hear LevelEnded.
  engine::Handle<LevelInterface> ingameController;
  engine::Handle<GameController> gameController;

  // Once per projectile, at its judged contact, after the counters and before
  // what follows from it (the after-shot sequence, the level's end).
  static inline engine::Event<const ShotReport&> ShotJudged;
  // When the level is decided: at once after a contact that loses it (Blocked
  // outside the duel, Hazard), else one second after the last spot's result.
  // Listeners of one raise must not rely on each other's order.
  static inline engine::Event<const LevelEnd&> LevelEnded;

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
  // What a result for (HockeyCounter) or against (HockeyCounterFail) the
  // player's side means in the current turn.
  ShotOutcome scored() const;
  ShotOutcome against() const;
  void report(ShotOutcome outcome);
  void hideRenderers();
  void failLevel();
  void hazardFail();
  void bounceBack();
};
