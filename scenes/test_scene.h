#pragma once
// The renderer's test scene: lit, shadowed, textured and transparent meshes,
// figures, particles, a line and a trail, and an interface with text over it.
// Objects the render test looks at: "Main Camera", "Sun", "Ground", "LitBox",
// "Glass", "Canvas/TopBar" (a half-transparent panel), "Canvas/TopBar/Title".

namespace engine {
class Engine;
}

namespace scenes {

void buildTestScene(engine::Engine& engine);

}  // namespace scenes
