#include "scenes/build_list.h"

#include "engine/engine.h"
#include "scenes/levels/levels.h"
#include "scenes/menu_scenes.h"
#include "scenes/test_scene.h"

namespace scenes {

void registerScenes(engine::Engine& e) {
  // Game scenes go here, in build order. The renderer's test scene is outside
  // it: only its name opens it, so no count along the levels lands there.
  e.addScene("Splash", &buildSplashScene);
  e.addScene("MainMenu", &buildMainMenuScene);
  levels::registerLevels(e);
  e.addNamedScene("test", &buildTestScene);
}

int firstScene(const engine::Engine& e) {
  return e.sceneCount() > 0 ? 0 : e.sceneIndex("test");
}

}  // namespace scenes
