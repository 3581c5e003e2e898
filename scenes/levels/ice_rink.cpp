// Level 1: an indoor ice rink with full stands and floodlights.
#include "scenes/levels/decor.h"
#include "scenes/levels/levels.h"

namespace scenes::levels {

namespace {

void decorate(engine::Engine& e, const LevelDesign&) {
  // Made once and shared by all spots. The lamps' material is unlit, so they look bright whatever
  // the scene's light.
  auto light = material({1.0f, 0.98f, 0.9f, 1}, "", glm::vec2(1), true);
  auto truss = material({0.25f, 0.27f, 0.32f, 1});
  auto line = material({0.8f, 0.1f, 0.12f, 1});
  auto blue = material({0.15f, 0.3f, 0.85f, 1});
  for (int k = 0; k < kSpotCount; ++k) {
    float z = spotZ(k);
    // Seeds step by 7 per spot, from 11 on the left and 97 on the right. Those starts differ by
    // 86, not a multiple of 7, so no two stands get the same seed.
    stand(e, -72, z + 60, 150, 3, std::uint32_t(11 + k * 7));
    stand(e, 72, z + 60, 150, 3, std::uint32_t(97 + k * 7));
    // Rink markings: the red goal line and the blue line before it.
    prop(e, "Goal Line", "box", {0, 0.03f, goalZ(k)}, {120, 0.02f, 0.6f}, line)
        .getComponent<engine::MeshRenderer>()
        ->castShadows = false;
    // Like the goal line, it spans y = 0.02 to 0.04, just above the ice at 0, so the two surfaces
    // don't flicker.
    prop(e, "Blue Line", "box", {0, 0.03f, z + 30}, {120, 0.02f, 1.4f}, blue)
        .getComponent<engine::MeshRenderer>()
        ->castShadows = false;
    // Floodlight trusses over the ice.
    prop(e, "Truss", "box", {0, 48, z + 60}, {130, 1.5f, 2}, truss);
    for (float x : {-45.0f, -15.0f, 15.0f, 45.0f})
      prop(e, "Flood", "box", {x, 47, z + 60}, {6, 1, 3}, light);
  }
}

}  // namespace

LevelDesign iceRink() {
  LevelDesign d;
  d.name = "ice rink";
  d.title = "ICE RINK";
  d.number = 1;
  d.multi = 1;
  d.boss = 4;
  d.groundTexture = "rink";
  d.groundTiling = {4, 40};
  d.skyTop = {0.08f, 0.09f, 0.14f};
  d.skyHorizon = {0.3f, 0.32f, 0.4f};
  d.ambient = {0.55f, 0.57f, 0.62f};
  d.sunEuler = {70, 20, 0};
  d.fog = true;
  // The defender's spot and the coin spots don't overlap, and the boss spot 4 has neither.
  d.defenderSpots = {2};
  d.coinSpots = {0, 3};
  d.ambience = "crowd_loop";
  d.decorate = decorate;
  return d;
}

}  // namespace scenes::levels
