/*
 * Logs the requested scene name, then asks the engine for it.
 */
#include "ui/SceneLoader.h"

#include <string>

void SceneLoader::LoadA(std::string_view scenename) {
  engine::Log::info("sceneName to load: " + std::string(scenename));
  engine().loadScene(scenename);
}
