#pragma once
// The level's on-screen interface: the references the gameplay switches (the
// LevelInterface record of game/), the result panels, which open when the
// projectile announces the level's end, and the result panel buttons.

#include "engine/engine.h"
#include "engine/event.h"
#include "engine/single_instance.h"
#include "game/GameController.h"
#include "game/LevelInterface.h"
#include "game/ShotOutcome.h"

class IngameController
    : public engine::SingleInstance<IngameController, engine::InstancePolicy::Latest,
                                    LevelInterface> {
 public:
  // VSPanel, StrikerCount, GoalCount, StrikerFill, GoalFill, GoalKeeperCanvas and
  // Panelopener come with LevelInterface.
  engine::Handle<engine::GameObject> LevelComplete;
  engine::Handle<engine::GameObject> LevelFail;
  engine::Handle<engine::GameObject> LevelIndicator;
  engine::Handle<GameController> gameController;

  IngameController();

  // The component of the level scene loaded last.
  static inline engine::Handle<IngameController>& instance = slot;

  // Result sequences; the caller starts them on its own component.
  engine::Sequence FailPanel(float delay);
  engine::Sequence CompletePanel(float delay);

  void Home();
  void Retry();
  void NextLevel();
  void vsBattlePlay();
  void Respawn();

  // Backend hand-offs of the result sequence. The experience points go out as
  // XpEarned, which the level's account hooks hear.
  static void ReportCoinEvent(int coinTotal);
  static void SubmitXp(int xp);
  static inline engine::Event<int> XpEarned;

 private:
  engine::Sequence ResultSequence(float delay, bool complete);
  // Opens the result panel of the level this interface belongs to.
  void levelEnded(const LevelEnd& end);
};
