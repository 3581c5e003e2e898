#pragma once
// The level's on-screen interface references that the gameplay switches, the
// result sequences (complete / fail) and the result panel buttons.

#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/event.h"
#include "engine/single_instance.h"

class GameController;

class IngameController : public engine::SingleInstance<IngameController> {
 public:
  engine::Handle<engine::GameObject> VSPanel;
  engine::Handle<engine::GameObject> LevelComplete;
  engine::Handle<engine::GameObject> LevelFail;
  engine::Handle<engine::GameObject> LevelIndicator;
  engine::Handle<engine::GameObject> StrikerCount;
  engine::Handle<engine::GameObject> GoalCount;
  std::vector<engine::Handle<engine::GameObject>> StrikerFill;
  std::vector<engine::Handle<engine::GameObject>> GoalFill;
  engine::Handle<GameController> gameController;
  engine::Handle<engine::GameObject> GoalKeeperCanvas;
  engine::Handle<engine::AudioSource> Panelopener;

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
};

// The controller and this record refer to each other; whichever header comes
// first, both types are complete for files that add or clone either component.
#include "game/GameController.h"
