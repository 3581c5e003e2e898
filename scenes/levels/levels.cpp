/*
 * Fixes the build order of the level designs and registers one scene per design, whose builder
 * reads that design when it is run.
 */
#include "scenes/levels/levels.h"

namespace scenes::levels {

const std::vector<LevelDesign>& designs() {
  static const std::vector<LevelDesign> all = {iceRink(), frozenLake(), snowField(), stadium()};
  return all;
}

void registerLevels(engine::Engine& e) {
  static const char* const kStandIns[] = {"splash", "main menu"};
  while (e.sceneCount() < kFirstLevelScene) e.addScene(kStandIns[e.sceneCount()], [](engine::Engine&) {});
  // The builders hold references into the list, which stay valid because it is static and const.
  for (const LevelDesign& d : designs())
    e.addScene(d.name, [&d](engine::Engine& en) { buildLevel(en, d); });
}

}  // namespace scenes::levels
