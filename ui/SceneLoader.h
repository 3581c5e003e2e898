#pragma once
// Loads a scene by name at once, without a loading screen (bound to buttons).

#include <string_view>

#include "engine/engine.h"

class SceneLoader : public engine::Component {
 public:
  void LoadA(std::string_view scenename);
};
