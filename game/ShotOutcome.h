#pragma once
// What the projectile tells the level's listeners (the interface, the sounds,
// the coin payout): the outcome of its judged contact and the level's end.
// StrikerController raises them (ShotJudged, LevelEnded); the listeners live in
// the folders above game/ and subscribe, so the gameplay includes none of them.

class StrikerController;

// A judged contact, for the player's side.
enum class ShotOutcome {
  Goal,      // "Finish" or "Goullie" in a striker turn
  Save,      // "Goullie" in a keeper turn of the duel
  Conceded,  // "Finish" or "Enemy" in a keeper turn of the duel
  Blocked,   // "Enemy" in a striker turn: a miss in the duel, the level lost outside it
  Hazard,    // "water" or "snowpass": the level lost
};

struct ShotReport {
  ShotOutcome outcome;
  StrikerController& striker;
};

enum class LevelResult { Failed, Complete };

struct LevelEnd {
  LevelResult result;
  int coins;  // the level's award, paid on completion
  // The projectile that ended the level; the result panel's sequence runs on it
  // while it is active.
  StrikerController& striker;
};
