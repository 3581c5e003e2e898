#pragma once
// The backend sample screen: a developer's panel with every backend operation.

#include "engine/engine.h"

namespace scenes {

// Built hidden over `root`; returns the screen's object.
engine::GameObject& buildSampleScreen(engine::GameObject& root);

// Whether the main menu offers the screen (see DeveloperCornerEnabled).
inline bool sampleScreenInMenu = false;

}  // namespace scenes
