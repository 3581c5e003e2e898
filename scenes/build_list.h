#pragma once
// The game's build list: every scene by index and name, registered in one place.

namespace engine {
class Engine;
}

namespace scenes {

// Registers the scenes in build order (0 splash, 1 main menu, 2 and up the
// levels), and outside it the renderer's test scene under the name "test".
void registerScenes(engine::Engine& engine);

// Where the game starts: index 0 once the splash scene exists, else the test scene.
int firstScene(const engine::Engine& engine);

}  // namespace scenes
