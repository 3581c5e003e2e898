#pragma once
// Plays an effect from the scene's sound controller when its button is clicked.

#include "audio/AudioLibrary.h"
#include "engine/engine.h"

class ButtonSound : public engine::Component {
 public:
  AudioLibrary Type = AudioLibrary::ButtonClick;
  bool Gameplay = false;  // true on the level scenes' buttons

  void OnClick();
  void start() override;
};
