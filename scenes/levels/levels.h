#pragma once
// The four level scenes, registered at build indices 2 to 5.

#include "scenes/levels/level_common.h"

namespace scenes::levels {

LevelDesign iceRink();
LevelDesign frozenLake();
LevelDesign snowField();
LevelDesign stadium();

// Every level's design in build order (index 0 is build index 2).
const std::vector<LevelDesign>& designs();

// First build index of the levels.
inline constexpr int kFirstLevelScene = 2;

// Adds the level scenes to the build list. Indices 0 and 1 belong to the splash
// and the main menu; while those are not registered yet, empty stand-ins keep
// the levels at their indices.
void registerLevels(engine::Engine& e);

}  // namespace scenes::levels
