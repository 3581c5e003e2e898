#pragma once
// The store, built into any scene that offers it: the main menu and the level
// scenes. It needs the scene's canvas; the puck and stick materials are the
// ones the scene's puck and player's stick draw with, so a chosen skin shows in
// play (leave them empty for materials of the store's own).

#include <memory>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/render_components.h"
#include "ui/Storemanager.h"

namespace scenes {

struct StoreSetup {
  engine::GameObject* canvas = nullptr;         // the scene's root canvas
  engine::GameObject* gameplayPanel = nullptr;  // hidden while the store shows
  std::shared_ptr<engine::Material> puckMaterial;
  std::shared_ptr<engine::Material> stickMaterial;
  // Where the 3D previews and their camera stand: out of sight of the scene.
  glm::vec3 previewAt{0.0f, 400.0f, 0.0f};
  // Button sounds through the level's sound controller (else the menu's).
  bool gameplaySounds = true;
};

// Item prices in coins; item 0 is owned from the start.
inline constexpr int kStoreStickPrices[] = {0, 150, 250, 400, 600, 800, 1000, 1500};
inline constexpr int kStorePuckPrices[] = {0, 100, 200, 300, 500, 700, 900, 1200};

Storemanager& buildStore(engine::Engine& e, const StoreSetup& setup);

// A round cart button that opens the store (for a heads-up display or a menu).
engine::GameObject& addStoreButton(engine::GameObject& parent, Storemanager& store, glm::vec2 anchor,
                                   glm::vec2 position, float size = 84.0f);

}  // namespace scenes
