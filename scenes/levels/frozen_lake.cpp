// Level 2: a frozen lake between pine woods; open holes in the ice swallow the puck.
#include "scenes/levels/decor.h"
#include "scenes/levels/levels.h"
#include "scenes/figures.h"

namespace scenes::levels {

namespace {

void decorate(engine::Engine& e, const LevelDesign&) {
  for (int k = 0; k < kSpotCount; ++k) {
    float z = spotZ(k);
    for (int i = 0; i < 6; ++i) {
      // Products taken modulo a small number scatter the trees without a random generator, so each
      // load looks the same: i = 0, 1, 2 puts the left row at x = -70, -82, -94.
      float zz = z - 40 + 54.0f * float(i);
      pine(e, {-70.0f - float((i * 37) % 25), 0, zz}, 26.0f + float((i * 13) % 9));
      pine(e, {70.0f + float((i * 23) % 25), 0, zz + 15}, 24.0f + float((i * 7) % 11));
    }
    snowBank(e, {-55, 0, z + 60}, {18, 5, 60});
    snowBank(e, {55, 0, z + 120}, {16, 4, 70});
    auto& penguin = makeAnimal(e, nullptr, {-38, 0, z + 70}, Animal::Penguin);
    penguin.transform().setLocalScale(glm::vec3(kFigureScale));
    penguin.transform().setEulerAngles({0, 140, 0});
  }
}

}  // namespace

LevelDesign frozenLake() {
  LevelDesign d;
  d.name = "frozen lake";
  d.title = "FROZEN LAKE";
  d.number = 2;
  d.multi = 2;
  d.boss = 4;
  d.groundTexture = "ice";
  d.groundColor = {0.85f, 0.93f, 1.0f, 1};
  d.groundTiling = {8, 80};
  d.boards = false;
  d.skyTop = {0.35f, 0.55f, 0.85f};
  d.skyHorizon = {0.85f, 0.9f, 0.97f};
  // Spot 3's only hole spans x = 17 to 25, clear of the defender's patrol between -9 and 9.
  d.defenderSpots = {3};
  d.coinSpots = {1};
  using H = HazardPatch;
  // Each entry is spot, kind, x, distance past the spot, then width and depth. The 7 by 8 hole at
  // spot 2 covers x = -3.5 to 3.5, in the way of a shot straight down the middle.
  d.hazards = {
      H{0, Hazard::Water, -20, 38, {10, 12}}, H{1, Hazard::Water, 20, 36, {10, 14}},
      H{2, Hazard::Water, 0, 28, {7, 8}},     H{2, Hazard::Water, -21, 44, {8, 10}},
      H{3, Hazard::Water, 21, 40, {8, 12}},   H{4, Hazard::Water, -21, 36, {8, 10}},
      H{4, Hazard::Water, 21, 42, {8, 10}},
  };
  d.decorate = decorate;
  return d;
}

}  // namespace scenes::levels
