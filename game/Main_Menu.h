#pragma once
// A minimal three-button menu.

#include "engine/engine.h"

class Main_Menu : public engine::Component {
 public:
  void PlayGame();
  void GoalKeeper();
  void QuitGame();
};
