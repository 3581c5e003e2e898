/*
 * Builds people and animals out of tinted primitive meshes. A figure starts as an empty object
 * from root; addPart then hangs meshes under it, or under the skater's stick pivot, in local
 * coordinates, so moving, turning or scaling the root carries the whole figure along. Paired parts
 * come from loops over side = -1 and +1 that mirror x. Materials are created per figure and shared
 * among its parts, so recolouring one leaves other figures alone. Level code and animation clips
 * reach some parts by name, so those names matter as much as the shapes.
 */
#include "scenes/figures.h"

#include "engine/engine.h"

namespace scenes {

using engine::GameObject;
using glm::vec3;
using glm::vec4;

// Each call allocates a new material. Parts change colour together only where the same pointer is
// given to several addPart calls.
std::shared_ptr<engine::Material> solid(vec4 color, std::string texture) {
  auto m = std::make_shared<engine::Material>();
  m->color = color;
  m->texture = std::move(texture);
  return m;
}

// The material pointer is stored, not copied, and position, scale and angles are all relative to
// the parent.
GameObject& addPart(GameObject& parent, const std::string& name, const std::string& mesh,
                    vec3 position, vec3 scale, const std::shared_ptr<engine::Material>& material,
                    vec3 euler) {
  GameObject& go = parent.engine().createObject(name, &parent);
  go.transform().setLocalPosition(position);
  go.transform().setLocalScale(scale);
  go.transform().setLocalEulerAngles(euler);
  auto& mr = go.addComponent<engine::MeshRenderer>();
  mr.mesh = mesh;
  mr.material = material;
  return go;
}

namespace {

GameObject& root(engine::Engine& e, GameObject* parent, const char* name, vec3 position) {
  GameObject& go = e.createObject(name, parent);
  go.transform().setLocalPosition(position);
  return go;
}

// Darkens for k below 1 and leaves alpha alone: a red of 0.85 with k = 0.6 becomes 0.51.
vec4 shade(vec4 c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

}  // namespace

// The kick animation in level_common.cpp keys the children "Torso" and "Stick" by name, and
// "Stick/Shaft" is looked up there for the store's stick skin. Renaming them breaks both links
// without a compile error.
GameObject& makePlayer(engine::Engine& e, GameObject* parent, vec3 position, const Kit& kit) {
  GameObject& r = root(e, parent, "Player", position);
  auto jersey = solid(kit.jersey), pants = solid(kit.pants), skin = solid(kit.skin);
  auto helmet = solid(kit.helmet), skate = solid({0.08f, 0.08f, 0.08f, 1});
  auto blade = solid({0.8f, 0.82f, 0.86f, 1});
  for (float side : {-1.0f, 1.0f}) {
    addPart(r, side < 0 ? "LegL" : "LegR", "capsule", {0.13f * side, 0.45f, 0}, {0.17f, 0.33f, 0.17f}, pants);
    addPart(r, side < 0 ? "SkateL" : "SkateR", "box", {0.13f * side, 0.06f, 0.05f}, {0.12f, 0.1f, 0.32f}, skate);
    addPart(r, side < 0 ? "BladeL" : "BladeR", "box", {0.13f * side, 0.0f, 0.05f}, {0.03f, 0.03f, 0.36f}, blade);
    addPart(r, side < 0 ? "ArmL" : "ArmR", "capsule", {0.3f * side, 1.2f, 0.12f}, {0.13f, 0.26f, 0.13f}, jersey,
            {40, 0, 15 * side});
    addPart(r, side < 0 ? "GloveL" : "GloveR", "sphere", {0.33f * side, 0.98f, 0.32f}, {0.14f, 0.14f, 0.16f},
            solid(shade(kit.jersey, 0.6f)));
  }
  addPart(r, "Shorts", "box", {0, 0.85f, 0}, {0.44f, 0.26f, 0.3f}, pants);
  addPart(r, "Torso", "capsule", {0, 1.2f, 0}, {0.5f, 0.3f, 0.34f}, jersey);
  // A hair wider and deeper than the torso (0.51 and 0.35 against 0.5 and 0.34), so the band shows
  // outside the jersey instead of being buried in it.
  addPart(r, "Stripe", "box", {0, 1.1f, 0}, {0.51f, 0.06f, 0.35f}, solid(kit.helmet));
  addPart(r, "Head", "sphere", {0, 1.62f, 0}, {0.24f, 0.26f, 0.24f}, skin);
  addPart(r, "Helmet", "sphere", {0, 1.68f, -0.01f}, {0.27f, 0.22f, 0.28f}, helmet);
  addPart(r, "Visor", "box", {0, 1.63f, 0.12f}, {0.22f, 0.05f, 0.04f}, solid({0.2f, 0.3f, 0.4f, 0.6f}));
  // An empty pivot holds shaft and blade, so one rotation swings both. Its angles equal the first
  // and last key of the kick clip; change them together, or the stick jumps when a kick starts.
  GameObject& stick = e.createObject("Stick", &r);
  stick.transform().setLocalPosition({0.3f, 0.55f, 0.45f});
  stick.transform().setLocalEulerAngles({35, 0, 10});
  addPart(stick, "Shaft", "box", {0, 0, 0}, {0.04f, 1.4f, 0.05f}, solid({0.75f, 0.55f, 0.3f, 1}));
  // The shaft is 1.4 long and centred on the pivot, so its lower end is at y = -0.7, where this
  // sits.
  addPart(stick, "Blade", "box", {0.08f, -0.68f, 0.0f}, {0.26f, 0.09f, 0.02f}, solid({0.1f, 0.1f, 0.1f, 1}));
  return r;
}

// Not symmetric: the blocker is at +x and the glove at -x. Level code renames the returned root to
// "Body", scales it and animates it, so all parts must stay under this one object.
GameObject& makeKeeper(engine::Engine& e, GameObject* parent, vec3 position, const Kit& kit) {
  GameObject& r = root(e, parent, "Keeper", position);
  auto jersey = solid(kit.jersey), pads = solid({0.95f, 0.95f, 0.92f, 1}), skin = solid(kit.skin);
  auto mask = solid(kit.helmet), dark = solid({0.1f, 0.1f, 0.12f, 1});
  for (float side : {-1.0f, 1.0f}) {
    addPart(r, side < 0 ? "PadL" : "PadR", "box", {0.2f * side, 0.42f, 0.05f}, {0.28f, 0.84f, 0.24f}, pads);
    addPart(r, side < 0 ? "SkateL" : "SkateR", "box", {0.2f * side, 0.05f, 0.08f}, {0.14f, 0.1f, 0.34f}, dark);
    addPart(r, side < 0 ? "ArmL" : "ArmR", "capsule", {0.42f * side, 1.15f, 0.1f}, {0.18f, 0.28f, 0.18f}, jersey,
            {20, 0, 35 * side});
  }
  addPart(r, "Blocker", "box", {0.6f, 0.95f, 0.3f}, {0.08f, 0.38f, 0.26f}, pads);
  addPart(r, "Glove", "cylinder", {-0.62f, 0.98f, 0.3f}, {0.32f, 0.05f, 0.32f}, solid(shade(kit.jersey, 0.7f)),
          {0, 0, 90});
  addPart(r, "Pants", "box", {0, 0.9f, 0}, {0.6f, 0.3f, 0.4f}, dark);
  addPart(r, "Torso", "capsule", {0, 1.22f, 0}, {0.7f, 0.32f, 0.44f}, jersey);
  addPart(r, "Head", "sphere", {0, 1.66f, 0}, {0.25f, 0.27f, 0.25f}, skin);
  addPart(r, "Mask", "sphere", {0, 1.68f, 0.01f}, {0.3f, 0.32f, 0.3f}, mask);
  addPart(r, "Cage", "box", {0, 1.62f, 0.15f}, {0.2f, 0.16f, 0.02f}, solid({0.3f, 0.3f, 0.3f, 0.8f}));
  addPart(r, "Stick", "box", {0.35f, 0.2f, 0.45f}, {0.5f, 0.1f, 0.03f}, solid({0.75f, 0.55f, 0.3f, 1}), {0, 0, 5});
  return r;
}

GameObject& makeSpectator(engine::Engine& e, GameObject* parent, vec3 position, std::uint32_t seed) {
  static const vec4 shirts[] = {{0.85f, 0.2f, 0.2f, 1}, {0.15f, 0.35f, 0.8f, 1}, {0.95f, 0.8f, 0.2f, 1},
                                {0.2f, 0.65f, 0.3f, 1},  {0.9f, 0.9f, 0.9f, 1},   {0.55f, 0.25f, 0.6f, 1}};
  static const vec4 skins[] = {{0.96f, 0.8f, 0.66f, 1}, {0.8f, 0.6f, 0.45f, 1}, {0.55f, 0.38f, 0.26f, 1},
                               {0.36f, 0.25f, 0.18f, 1}};
  static const vec4 hair[] = {{0.1f, 0.08f, 0.06f, 1}, {0.45f, 0.3f, 0.15f, 1}, {0.85f, 0.7f, 0.4f, 1},
                              {0.6f, 0.6f, 0.6f, 1}};
  // Unsigned multiplication wraps, so any seed is valid and the same seed gives the same look.
  // Different bits pick shirt, skin and hair: seed 1 gives entries 0, 0 and 2, seed 2 gives 4, 1
  // and 1.
  std::uint32_t h = seed * 2654435761u;
  GameObject& r = root(e, parent, "Spectator", position);
  // The divisors 6 and 4, and the 4 for the hair below, are the table lengths. Change them with
  // the tables: too large a divisor reads past the end, too small a one leaves colours unused.
  auto shirt = solid(shirts[(h >> 3) % 6]), skin = solid(skins[(h >> 9) % 4]);
  addPart(r, "Body", "capsule", {0, 0.55f, 0}, {0.42f, 0.3f, 0.3f}, shirt);
  addPart(r, "Head", "sphere", {0, 1.05f, 0}, {0.26f, 0.28f, 0.26f}, skin);
  addPart(r, "Hair", "sphere", {0, 1.12f, -0.03f}, {0.27f, 0.18f, 0.27f}, solid(hair[(h >> 15) % 4]));
  for (float side : {-1.0f, 1.0f})
    addPart(r, side < 0 ? "ArmL" : "ArmR", "capsule", {0.26f * side, 0.62f, 0.05f}, {0.11f, 0.2f, 0.11f}, shirt,
            {0, 0, 20 * side});
  return r;
}

// Only Penguin is tested; any other value falls through to the bison, so a new animal needs a
// branch before that point.
GameObject& makeAnimal(engine::Engine& e, GameObject* parent, vec3 position, Animal kind) {
  if (kind == Animal::Penguin) {
    GameObject& r = root(e, parent, "Penguin", position);
    auto black = solid({0.08f, 0.09f, 0.12f, 1}), white = solid({0.96f, 0.96f, 0.96f, 1});
    auto orange = solid({0.98f, 0.6f, 0.1f, 1});
    addPart(r, "Body", "capsule", {0, 0.35f, 0}, {0.36f, 0.25f, 0.32f}, black);
    addPart(r, "Belly", "sphere", {0, 0.33f, 0.06f}, {0.28f, 0.45f, 0.24f}, white);
    addPart(r, "Head", "sphere", {0, 0.7f, 0.02f}, {0.24f, 0.24f, 0.24f}, black);
    // The quarter turn about x lays the cone's tip forward, toward +z.
    addPart(r, "Beak", "cone", {0, 0.68f, 0.16f}, {0.06f, 0.12f, 0.06f}, orange, {90, 0, 0});
    for (float side : {-1.0f, 1.0f}) {
      addPart(r, side < 0 ? "EyeL" : "EyeR", "sphere", {0.06f * side, 0.74f, 0.11f}, vec3(0.05f), white);
      addPart(r, side < 0 ? "FootL" : "FootR", "box", {0.08f * side, 0.02f, 0.06f}, {0.09f, 0.03f, 0.14f}, orange);
      addPart(r, side < 0 ? "WingL" : "WingR", "capsule", {0.19f * side, 0.38f, 0}, {0.06f, 0.17f, 0.14f}, black,
              {0, 0, 12 * side});
    }
    return r;
  }
  GameObject& r = root(e, parent, "Bison", position);
  auto fur = solid({0.36f, 0.24f, 0.15f, 1}), mane = solid({0.22f, 0.14f, 0.09f, 1});
  auto horn = solid({0.9f, 0.86f, 0.75f, 1});
  addPart(r, "Body", "capsule", {0, 1.0f, 0}, {0.9f, 0.8f, 0.9f}, fur, {90, 0, 0});
  addPart(r, "Hump", "sphere", {0, 1.35f, 0.45f}, {1.0f, 0.9f, 1.0f}, mane);
  addPart(r, "Head", "box", {0, 1.05f, 1.2f}, {0.5f, 0.55f, 0.5f}, mane);
  addPart(r, "Nose", "box", {0, 0.9f, 1.45f}, {0.34f, 0.3f, 0.12f}, solid({0.12f, 0.08f, 0.06f, 1}));
  for (float side : {-1.0f, 1.0f}) {
    // The angle's sign follows side so that each horn leans outward: -50 tips the right one toward
    // +x, +50 the left one toward -x.
    addPart(r, side < 0 ? "HornL" : "HornR", "cone", {0.3f * side, 1.3f, 1.2f}, {0.1f, 0.22f, 0.1f}, horn,
            {0, 0, -50 * side});
    // The four legs share one name, so a lookup by name can't tell them apart.
    for (float end : {-1.0f, 1.0f})
      addPart(r, "Leg", "cylinder", {0.28f * side, 0.35f, 0.55f * end}, {0.2f, 0.35f, 0.2f}, fur);
  }
  return r;
}

}  // namespace scenes
