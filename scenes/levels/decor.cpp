#include "scenes/levels/decor.h"

#include "scenes/figures.h"

namespace scenes::levels {

using glm::vec3;

void stand(engine::Engine& e, float x, float z, float length, int rows, std::uint32_t seed) {
  float side = x < 0 ? -1.0f : 1.0f;
  auto seat = material({0.5f, 0.54f, 0.62f, 1});
  engine::GameObject& root = e.createObject("Stand");
  root.transform().setPosition({x, 0, z});
  for (int r = 0; r < rows; ++r) {
    float h = 2.5f + 3.0f * float(r);
    float out = side * (5.0f * float(r));
    prop(e, "Step", "box", {out, h / 2, 0}, {5, h, length}, seat, {}, &root)
        .getComponent<engine::MeshRenderer>()
        ->castShadows = false;
    int n = int(length / 7.0f);
    for (int k = 0; k < n; ++k) {
      float zz = -length / 2 + 3.5f + 7.0f * float(k) + (r % 2 ? 2.0f : 0.0f);
      auto& fan = makeSpectator(e, &root, {out, h, zz}, seed + std::uint32_t(r * 131 + k));
      fan.transform().setLocalScale(vec3(kFigureScale * 0.8f));
      fan.transform().setLocalEulerAngles({0, side < 0 ? 90.0f : -90.0f, 0});
    }
  }
}

void pine(engine::Engine& e, vec3 at, float height) {
  engine::GameObject& root = e.createObject("Pine");
  root.transform().setPosition(at);
  static const auto bark = material({0.35f, 0.22f, 0.12f, 1});
  static const auto needles = material({0.12f, 0.36f, 0.22f, 1});
  static const auto snowcap = material({0.95f, 0.97f, 1.0f, 1});
  prop(e, "Trunk", "cylinder", {0, height * 0.12f, 0}, {height * 0.06f, height * 0.12f, height * 0.06f}, bark, {},
       &root);
  for (int i = 0; i < 3; ++i) {
    float y = height * (0.3f + 0.22f * float(i));
    float w = height * (0.42f - 0.1f * float(i));
    prop(e, "Crown", "cone", {0, y, 0}, {w, height * 0.35f, w}, i == 2 ? snowcap : needles, {}, &root);
  }
}

void snowBank(engine::Engine& e, vec3 at, vec3 size) {
  static const auto snow = material({1, 1, 1, 1}, "snow", {3, 3});
  prop(e, "Snow Bank", "sphere", at, size, snow).getComponent<engine::MeshRenderer>()->castShadows = false;
}

}  // namespace scenes::levels
