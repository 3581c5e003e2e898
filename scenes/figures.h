#pragma once
// People and animals composed of primitive meshes: each helper builds a small
// object hierarchy (feet at the root's origin, facing +z) and returns its root.

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "engine/object.h"
#include "engine/render_components.h"

namespace engine {
class Engine;
}

namespace scenes {

// A child with a mesh: placed, scaled and tinted; the material may be shared.
engine::GameObject& addPart(engine::GameObject& parent, const std::string& name,
                            const std::string& mesh, glm::vec3 position, glm::vec3 scale,
                            const std::shared_ptr<engine::Material>& material,
                            glm::vec3 eulerDegrees = glm::vec3(0));
std::shared_ptr<engine::Material> solid(glm::vec4 color, std::string texture = {});

struct Kit {
  glm::vec4 jersey{0.85f, 0.12f, 0.12f, 1};
  glm::vec4 pants{0.1f, 0.1f, 0.15f, 1};
  glm::vec4 helmet{0.95f, 0.95f, 0.95f, 1};
  glm::vec4 skin{0.94f, 0.76f, 0.62f, 1};
};

// A skater holding a stick (1.8 m tall). The stick's material is the child
// "Stick/Shaft"'s, so a store skin can be put on it.
engine::GameObject& makePlayer(engine::Engine& e, engine::GameObject* parent, glm::vec3 position,
                               const Kit& kit = {});
// A goalkeeper: wider, with pads, blocker and a catching glove.
engine::GameObject& makeKeeper(engine::Engine& e, engine::GameObject* parent, glm::vec3 position,
                               const Kit& kit = {{0.1f, 0.3f, 0.8f, 1}});
// A seated spectator; the seed picks the shirt, hair and skin.
engine::GameObject& makeSpectator(engine::Engine& e, engine::GameObject* parent, glm::vec3 position,
                                  std::uint32_t seed);

enum class Animal { Bison, Penguin };
engine::GameObject& makeAnimal(engine::Engine& e, engine::GameObject* parent, glm::vec3 position,
                               Animal kind);

}  // namespace scenes
