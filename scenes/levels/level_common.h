#pragma once
// What every level scene shares: the pitch of five shot spots along z, the shot
// cycle's objects, goals with keepers, defenders, coins, hazards, the in-level
// interface and the sounds. Each level file describes its own look and layout
// and adds its own surroundings through `decorate`.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/render_components.h"
#include "game/Pitch.h"

namespace engine {
class AudioClip;
}

namespace scenes::levels {

// Spacing of the shot spots along z and how far before its target a projectile stands.
inline constexpr float kSpotSpacing = pitch::kSpotSpacing;
inline constexpr float kTargetAhead = pitch::kTargetAhead;
inline constexpr int kSpotCount = 5;
// Half the width of a goal's mouth; the first shot's target marker reaches 21.
inline constexpr float kGoalHalfWidth = 24.0f;
// People and animals are drawn this many times their natural size, so they
// read at the distances the shots are played over.
inline constexpr float kFigureScale = 5.0f;

// Where spot k's projectile stands and where its goal line is.
inline float spotZ(int k) { return float(k) * kSpotSpacing; }
inline float goalZ(int k) { return spotZ(k) + kTargetAhead; }

enum class Hazard { Water, Snowdrift };

// A hole in the ice or a snow drift: centred at `x`, `dz` along the pitch from
// the spot's projectile, `size` wide (x) and long (z).
struct HazardPatch {
  int spot = 0;
  Hazard kind = Hazard::Water;
  float x = 0, dz = 40;
  glm::vec2 size{8, 10};
};

struct LevelDesign {
  std::string name;     // scene name in the build list
  std::string title;    // shown on the heads-up display
  int number = 1;       // level number shown to the player
  // Spot indices (values of countspawn) as the projectile reads them.
  int multi = -1, multiCoin = -1, boss = 4;
  std::string groundTexture = "ice";
  glm::vec4 groundColor{1.0f};
  glm::vec2 groundTiling{40, 400};
  bool boards = true;           // rink boards along the sides
  glm::vec3 skyTop{0.22f, 0.45f, 0.82f}, skyHorizon{0.72f, 0.84f, 0.95f};
  glm::vec3 sunEuler{50, 30, 0};
  glm::vec3 ambient{0.35f, 0.38f, 0.45f};
  bool fog = true;
  bool falling_snow = false;
  std::vector<int> defenderSpots;  // spots with a defender ("Enemy") mid-way
  std::vector<int> coinSpots;      // spots with a row of coins along the straight path
  std::vector<HazardPatch> hazards;
  // Music and ambience by asset name.
  std::string music = "music_game";
  std::string ambience;  // looping, empty for none
  // Surroundings of the level's own kind; runs after the shared objects exist.
  std::function<void(engine::Engine&, const LevelDesign&)> decorate;
};

// Builds the whole level scene.
void buildLevel(engine::Engine& e, const LevelDesign& design);

// A flat-coloured material (shared by whoever asks for the same colour and texture).
std::shared_ptr<engine::Material> material(glm::vec4 color, const std::string& texture = {},
                                           glm::vec2 tiling = glm::vec2(1), bool unlit = false);

// A static box with a mesh, no collider.
engine::GameObject& prop(engine::Engine& e, const std::string& name, const std::string& mesh,
                         glm::vec3 at, glm::vec3 scale, const std::shared_ptr<engine::Material>& m,
                         glm::vec3 euler = glm::vec3(0), engine::GameObject* parent = nullptr);

// Keeps `object` switched off while the camera is far from `z` (only while a
// level scene is being built).
void onlyNearCamera(engine::GameObject& object, float z);

// The one place the level scenes add the store (its panel and the HUD button);
// `hud` is the heads-up display the cart button goes on.
void addLevelStore(engine::Engine& e, engine::GameObject& canvas, engine::GameObject& hud,
                   const std::shared_ptr<engine::Material>& puckMaterial,
                   const std::shared_ptr<engine::Material>& stickMaterial);

}  // namespace scenes::levels
