#pragma once
// Opens and closes the pause panel and stops and restarts game time.

#include "engine/engine.h"

class PauseController : public engine::Component {
 public:
  engine::Handle<engine::GameObject> PausePanel;

  // true pauses, false resumes.
  void PausePanelStatus(bool t);
  void Home();
};
