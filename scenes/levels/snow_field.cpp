// Level 3: a snowy field in falling snow; deep drifts stop the puck dead.
#include "scenes/levels/decor.h"
#include "scenes/levels/levels.h"
#include "scenes/figures.h"

namespace scenes::levels {

namespace {

// Dresses both sides of the pitch anew for each spot, with every position measured from that
// spot's z.
void decorate(engine::Engine& e, const LevelDesign&) {
  auto fence = material({0.45f, 0.3f, 0.18f, 1});
  for (int k = 0; k < kSpotCount; ++k) {
    float z = spotZ(k);
    for (int i = 0; i < 6; ++i) {
      // The remainders scatter the trees the same way on every run: for i = 0, 1, 2 the left row
      // steps back from x = -85 by 0, 29 and 28.
      pine(e, {-85.0f - float((i * 29) % 30), 0, z + 50.0f * float(i)}, 30.0f + float((i * 11) % 10));
      pine(e, {85.0f + float((i * 17) % 30), 0, z + 25 + 50.0f * float(i)}, 28.0f + float((i * 5) % 12));
    }
    for (float x : {-48.0f, 48.0f}) {
      prop(e, "Fence", "box", {x, 2.2f, z + 80}, {0.5f, 0.5f, 150}, fence);
      // Eight posts, 20 apart, run from z + 8 to z + 148.
      for (int p = 0; p < 8; ++p) prop(e, "Post", "box", {x, 1.5f, z + 8 + 20.0f * float(p)}, {0.7f, 3, 0.7f}, fence);
    }
    snowBank(e, {-60, 0, z + 30}, {20, 6, 40});
    snowBank(e, {62, 0, z + 100}, {24, 7, 50});
  }
}

}  // namespace

// Fields not assigned here, such as ambience, keep the defaults of LevelDesign.
LevelDesign snowField() {
  LevelDesign d;
  d.name = "snow field";
  d.title = "SNOW FIELD";
  d.number = 3;
  d.multi = 1;
  d.multiCoin = 3;
  d.boss = 4;
  d.groundTexture = "snow";
  d.groundTiling = {10, 100};
  d.boards = false;
  d.skyTop = {0.55f, 0.62f, 0.72f};
  d.skyHorizon = {0.88f, 0.9f, 0.93f};
  d.ambient = {0.5f, 0.52f, 0.58f};
  d.falling_snow = true;
  d.defenderSpots = {2};
  d.coinSpots = {0, 3};
  using H = HazardPatch;
  d.hazards = {
      H{0, Hazard::Snowdrift, 20, 40, {10, 12}},  H{1, Hazard::Snowdrift, -20, 36, {10, 12}},
      H{1, Hazard::Snowdrift, 21, 46, {8, 10}},   H{2, Hazard::Snowdrift, -21, 40, {8, 12}},
      H{3, Hazard::Snowdrift, 0, 30, {6, 7}},     H{4, Hazard::Snowdrift, 21, 38, {8, 10}},
  };
  // Only stored here: making the design places nothing in a scene.
  d.decorate = decorate;
  return d;
}

}  // namespace scenes::levels
