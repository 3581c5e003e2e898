#include "scenes/levels/decor.h"

#include "engine/particles.h"

namespace scenes::levels {

using glm::vec3;

namespace {

const std::vector<glm::vec4> shirtColours = {{0.85f, 0.15f, 0.15f, 1}, {0.15f, 0.3f, 0.85f, 1},
                                             {0.95f, 0.8f, 0.15f, 1},  {0.2f, 0.65f, 0.3f, 1},
                                             {0.95f, 0.95f, 0.95f, 1}, {0.55f, 0.2f, 0.6f, 1}};
const std::vector<glm::vec4> skinColours = {{0.94f, 0.76f, 0.62f, 1}, {0.78f, 0.57f, 0.42f, 1},
                                            {0.45f, 0.3f, 0.2f, 1}};

// Motionless sprites: nothing to simulate, so nothing runs per frame.
class StaticSprites : public engine::ParticleSystem {
 public:
  static constexpr bool kNoUpdate = true;
};

// `count` motionless sprites scattered over a box, living for the whole scene.
void crowd(engine::Engine& e, engine::GameObject& parent, vec3 at, vec3 box, int count, float size,
           const std::vector<glm::vec4>& palette, std::uint32_t seed) {
  engine::GameObject& go = e.createObject("Crowd", &parent);
  go.transform().setLocalPosition(at);
  auto& ps = go.addComponent<StaticSprites>();
  ps.emitting = false;
  ps.maxParticles = count;
  ps.lifetime = 1e9f;
  ps.speed = 0;
  ps.spread = 0;
  ps.emitBox = box;
  ps.startSize = ps.endSize = size;
  ps.startColor = ps.endColor = glm::vec4(1);
  ps.palette = palette;
  ps.seed = seed;
  ps.emit(count);
}

}  // namespace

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
    // The crowd seen from the pitch: shirts and heads as sprites of one
    // particle system each (full figures would cost a dozen objects apiece
    // for detail nobody sees at this range). Same seed, same count: every
    // head lands over its shirt.
    int n = int(length / 5.0f);
    std::uint32_t rowSeed = seed * 7919u + std::uint32_t(r) * 104729u + 1u;
    crowd(e, root, {out, h + 2.3f, 0}, {3, 0, length - 4}, n, 2.6f, shirtColours, rowSeed);
    crowd(e, root, {out, h + 4.4f, 0}, {3, 0, length - 4}, n, 1.5f, skinColours, rowSeed);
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
  prop(e, "Crown", "cone", {0, height * 0.45f, 0}, {height * 0.4f, height * 0.55f, height * 0.4f}, needles, {},
       &root);
  prop(e, "Cap", "cone", {0, height * 0.82f, 0}, {height * 0.2f, height * 0.22f, height * 0.2f}, snowcap, {}, &root);
}

void snowBank(engine::Engine& e, vec3 at, vec3 size) {
  static const auto snow = material({1, 1, 1, 1}, "snow", {3, 3});
  prop(e, "Snow Bank", "sphere", at, size, snow).getComponent<engine::MeshRenderer>()->castShadows = false;
}

}  // namespace scenes::levels
