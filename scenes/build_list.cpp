#include "scenes/build_list.h"

#include "engine/engine.h"
#include "scenes/levels/levels.h"
#include "scenes/menu_scenes.h"
#include "scenes/test_scene.h"

namespace scenes {

void registerScenes(engine::Engine& e) {
  // Game scenes go here, in build order, before the test scene.
  e.addScene("Splash", &buildSplashScene);
  e.addScene("MainMenu", &buildMainMenuScene);
  levels::registerLevels(e);
  e.addScene("test", &buildTestScene);
}

int firstScene(const engine::Engine& e) {
  // The test scene is registered last, so index 0 is the splash once it exists
  // and the test scene until then.
  return e.sceneCount() > 0 ? 0 : -1;
}

}  // namespace scenes
