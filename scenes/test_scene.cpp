/*
 * Fills a scene with samples of what the renderer draws: lit and textured meshes, cut-out and
 * transparent materials, figures, lines, trails, particles and an interface. buildTestScene makes
 * the world first and the interface second, and the two share nothing but the engine. Nearly
 * everything is placed once from fixed numbers and then left alone. The orbiting ball is the
 * exception here: its position is worked out from the engine's clock every frame.
 */
#include "scenes/test_scene.h"

#include <cmath>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/particles.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "scenes/figures.h"

namespace scenes {
namespace {

using engine::GameObject;
using glm::vec2;
using glm::vec3;
using glm::vec4;

// Moves its object round a circle, so the trail has something to follow.
class Orbit : public engine::Component {
 public:
  vec3 centre{0};
  float radius = 1, speed = 1.5f;
  void update() override {
    // The angle comes from total time, not from added-up frame steps, so the position depends on
    // the clock alone and does not drift with the frame rate. At a speed of 1.5 a turn takes about
    // 4.2 seconds.
    float a = float(engine().time()) * speed;
    transform().setPosition(centre + vec3(std::cos(a) * radius, 0, std::sin(a) * radius));
  }
};

// Creates a child with every rectangle value given explicitly. Where the two anchors match on an
// axis, size is the actual length; where they differ, it is added to the span between them. So {0,
// 96} on the top bar means full width and 96 high.
engine::RectTransform& element(engine::Engine& e, GameObject& parent, const char* name, vec2 anchorMin,
                               vec2 anchorMax, vec2 pivot, vec2 position, vec2 size) {
  GameObject& go = e.createObject(name, &parent);
  auto& rt = go.addComponent<engine::RectTransform>();
  rt.anchorMin = anchorMin;
  rt.anchorMax = anchorMax;
  rt.pivot = pivot;
  rt.anchoredPosition = position;
  rt.sizeDelta = size;
  return rt;
}

// Text is centred vertically by default; a caller that wants otherwise changes the returned
// component, as the card's body does.
engine::Text& label(engine::Engine& e, GameObject& parent, const char* name, const char* text, float size,
                    vec2 anchorMin, vec2 anchorMax, vec2 pivot, vec2 position, vec2 box,
                    engine::HorizontalAlign align) {
  auto& rt = element(e, parent, name, anchorMin, anchorMax, pivot, position, box);
  auto& t = rt.gameObject().addComponent<engine::Text>();
  t.text = text;
  t.fontSize = size;
  t.horizontalAlign = align;
  t.verticalAlign = engine::VerticalAlign::Middle;
  return t;
}

void buildWorld(engine::Engine& e) {
  GameObject& cam = e.createObject("Main Camera");
  cam.setTag("MainCamera");
  cam.transform().setPosition({0, 4.2f, -10});
  cam.transform().lookAt({0, 1.2f, 3});
  auto& camera = cam.addComponent<engine::Camera>();
  camera.fieldOfView = 55;
  camera.farClip = 300;

  GameObject& sky = e.createObject("Sky");
  auto& s = sky.addComponent<engine::Sky>();
  s.fog = true;
  s.fogStart = 40;
  s.fogEnd = 160;

  GameObject& sun = e.createObject("Sun");
  sun.transform().setEulerAngles({50, 35, 0});
  auto& light = sun.addComponent<engine::Light>();
  light.intensity = 1.0f;

  GameObject& ground = e.createObject("Ground");
  ground.transform().setLocalScale({6, 1, 6});
  auto& gmr = ground.addComponent<engine::MeshRenderer>();
  gmr.mesh = "plane";
  gmr.material = solid({0.92f, 0.95f, 1.0f, 1}, "ice");
  // Repeats the ice texture 12 times each way, so one copy is not stretched over the whole ground.
  gmr.material->tiling = {12, 12};
  gmr.castShadows = false;

  // A tall box left of centre: its front face is in the sun, its shadow falls on the ice.
  GameObject& box = e.createObject("LitBox");
  box.transform().setPosition({-3.2f, 1.25f, 1.5f});
  box.transform().setLocalScale({1.8f, 2.5f, 1.8f});
  box.addComponent<engine::MeshRenderer>().material = solid({0.95f, 0.55f, 0.2f, 1});

  // A row of textured primitives.
  struct Prim {
    const char* name;
    const char* mesh;
    vec3 at, scale;
    vec4 color;
    const char* texture;
  };
  const Prim prims[] = {
      {"Sphere", "sphere", {-0.8f, 0.6f, 0.5f}, vec3(1.2f), {1, 1, 1, 1}, "grass"},
      {"Puck", "cylinder", {0.8f, 0.1f, -1.5f}, {0.8f, 0.1f, 0.8f}, {1, 1, 1, 1}, "puck/1"},
      {"Capsule", "capsule", {0.9f, 1.0f, 1.2f}, vec3(0.6f, 0.5f, 0.6f), {0.3f, 0.6f, 0.95f, 1}, ""},
      {"Cone", "cone", {2.3f, 0.6f, 0.2f}, vec3(1.0f, 1.2f, 1.0f), {0.95f, 0.85f, 0.25f, 1}, ""},
      {"Crate", "box", {3.6f, 0.5f, 2.2f}, vec3(1.0f), {1, 1, 1, 1}, "boards"},
  };
  for (const Prim& p : prims) {
    GameObject& go = e.createObject(p.name);
    go.transform().setPosition(p.at);
    go.transform().setLocalScale(p.scale);
    auto& mr = go.addComponent<engine::MeshRenderer>();
    mr.mesh = p.mesh;
    mr.material = solid(p.color, p.texture);
  }

  // A goal: posts and a net with cut-out holes.
  GameObject& goal = e.createObject("Goal");
  goal.transform().setPosition({0, 0, 7});
  // One material is shared by both posts and the bar, so a change to it recolours all three.
  auto red = solid({0.85f, 0.1f, 0.1f, 1});
  addPart(goal, "PostL", "cylinder", {-1.5f, 0.6f, 0}, {0.1f, 0.6f, 0.1f}, red);
  addPart(goal, "PostR", "cylinder", {1.5f, 0.6f, 0}, {0.1f, 0.6f, 0.1f}, red);
  // The cylinder stands along y, so a quarter turn about z lays it across the goal. Its scale of
  // 1.5 matches the posts at -1.5 and 1.5, and its height of 1.2 is twice that of the post
  // centres.
  addPart(goal, "Bar", "cylinder", {0, 1.2f, 0}, {0.1f, 1.5f, 0.1f}, red, {0, 0, 90});
  auto net = solid({1, 1, 1, 1}, "net");
  // Over a net 3.0 wide and 1.2 high, 6 by 3 repeats make each one 0.5 by 0.4.
  net->tiling = {6, 3};
  addPart(goal, "Net", "quad", {0, 0.6f, 0.6f}, {3.0f, 1.2f, 1}, net);

  // Half-transparent glass in front of the goal.
  GameObject& glass = e.createObject("Glass");
  glass.transform().setPosition({-1.2f, 1.0f, 4.2f});
  glass.transform().setLocalScale({2.0f, 2.0f, 0.08f});
  auto glassMat = solid({0.55f, 0.8f, 1.0f, 0.4f});
  // The colour's alpha of 0.4 needs this flag to blend with what lies behind.
  glassMat->transparent = true;
  auto& gm = glass.addComponent<engine::MeshRenderer>();
  gm.material = glassMat;
  // Keeps the pane from throwing a shadow as if it were solid.
  gm.castShadows = false;

  makePlayer(e, nullptr, {-1.0f, 0, -2.5f}).transform().setEulerAngles({0, 20, 0});
  makeKeeper(e, nullptr, {0.2f, 0, 6.2f}).transform().setEulerAngles({0, 180, 0});
  makeAnimal(e, nullptr, {5.5f, 0, 6}, Animal::Bison).transform().setEulerAngles({0, -70, 0});
  makeAnimal(e, nullptr, {-5.0f, 0, -1.5f}, Animal::Penguin).transform().setEulerAngles({0, 160, 0});

  // Stands with spectators behind the goal.
  auto stand = solid({0.55f, 0.58f, 0.65f, 1});
  // Each step reaches from the ice up to 0.6 + 1.2 * row, since its centre is at half its height.
  // Row 2 is 3.0 high about a centre at 1.5, so its top is at 3.0, the same height its spectators
  // are given.
  for (int row = 0; row < 3; ++row) {
    GameObject& step = e.createObject("Stand");
    step.transform().setPosition({0, 0.3f + 0.6f * float(row), 11.0f + 1.0f * float(row)});
    step.transform().setLocalScale({16, 0.6f + 1.2f * float(row), 1.0f});
    step.addComponent<engine::MeshRenderer>().material = stand;
    // Odd rows shift 0.4 sideways so spectators do not stand exactly behind one another. The last
    // argument runs from 1 to 30 over the three rows, so no two spectators get the same number and
    // none gets 0.
    for (int k = 0; k < 10; ++k)
      makeSpectator(e, nullptr, {-7.2f + 1.6f * float(k) + 0.4f * float(row % 2), 0.6f + 1.2f * float(row), 11.0f + float(row)},
                    std::uint32_t(row * 10 + k + 1))
          .transform()
          .setEulerAngles({0, 180, 0});
  }

  // The aim path, as the game lays it: a curve of markers from the puck to the goal.
  GameObject& path = e.createObject("Aim Path");
  auto& line = path.addComponent<engine::LineRenderer>();
  std::vector<vec3> pts;
  // The inclusive end gives 25 points, with t reaching exactly 1. The path starts at (0.8, 0.12,
  // -1.5), over the puck, passes about (2.0, 1.12, 2.5) halfway, where the sine peaks, and ends
  // near (0, 0.12, 6.5), just short of the goal at z = 7.
  for (int i = 0; i <= 24; ++i) {
    float t = float(i) / 24.0f;
    pts.push_back({0.8f + std::sin(t * 3.1416f) * 1.6f - 0.8f * t, 0.12f + std::sin(t * 3.1416f) * 1.0f,
                   -1.5f + 8.0f * t});
  }
  line.setPositions(pts);
  line.startWidth = 0.12f;
  line.endWidth = 0.04f;
  line.startColor = {1, 0.9f, 0.2f, 1};
  line.endColor = {1, 0.4f, 0.1f, 0.6f};

  GameObject& orbiter = e.createObject("Orbiter");
  // The orbiter gets no position here: Orbit's update sets it, on a circle about the centre below.
  auto& orbit = orbiter.addComponent<Orbit>();
  orbit.centre = {3.0f, 0.4f, -2.0f};
  orbit.radius = 1.2f;
  auto& ball = orbiter.addComponent<engine::MeshRenderer>();
  ball.mesh = "sphere";
  ball.material = solid({0.1f, 0.1f, 0.1f, 1});
  orbiter.transform().setLocalScale(vec3(0.25f));
  auto& trail = orbiter.addComponent<engine::TrailRenderer>();
  // In 0.8 seconds the ball covers 1.2 radians, which at a radius of 1.2 makes a trail about 1.4
  // units long. The end colour has the same tint with no alpha, so the tail fades out.
  trail.time = 0.8f;
  trail.startWidth = 0.2f;
  trail.startColor = {0.3f, 0.8f, 1.0f, 0.9f};
  trail.endColor = {0.3f, 0.8f, 1.0f, 0.0f};

  GameObject& confetti = e.createObject("Confetti");
  confetti.transform().setPosition({1.8f, 2.5f, 3.5f});
  auto& ps = confetti.addComponent<engine::ParticleSystem>();
  ps.rate = 60;
  ps.speed = 3.5f;
  ps.speedVariance = 1.0f;
  ps.spread = 35;
  ps.gravity = {0, -4, 0};
  ps.drag = 0.6f;
  ps.lifetime = 2.0f;
  ps.startSize = ps.endSize = 0.16f;
  ps.shape = engine::ParticleSystem::Shape::Square;
  ps.spinSpeed = 300;
  ps.startColor = ps.endColor = vec4(1);
  // Comes after the shared assignment above, which would otherwise put the end alpha back to 1.
  ps.endColor.a = 0.3f;
  ps.palette = {{1, 0.25f, 0.3f, 1}, {1, 0.85f, 0.2f, 1}, {0.3f, 0.8f, 0.4f, 1}, {0.3f, 0.55f, 1, 1}};

  GameObject& snow = e.createObject("Snow");
  snow.transform().setPosition({0, 7, 4});
  auto& sn = snow.addComponent<engine::ParticleSystem>();
  sn.rate = 120;
  // At 120 flakes a second living 6 seconds, about 720 are in the air at once, so the cap of 800
  // does not cut the flow. Raising the rate or lifetime means raising this too.
  sn.maxParticles = 800;
  sn.emitBox = {22, 0, 18};
  sn.direction = {0, -1, 0};
  sn.speed = 1.0f;
  sn.spread = 15;
  sn.lifetime = 6;
  sn.startSize = sn.endSize = 0.07f;
  sn.startColor = sn.endColor = vec4(1, 1, 1, 0.9f);
  // A fixed seed, so the random flakes do not depend on a changing one.
  sn.seed = 7;
  // Start with the air already full of snow.
  sn.simulate(0.0f);
}

void buildInterface(engine::Engine& e) {
  GameObject& canvasObj = e.createObject("Canvas");
  canvasObj.addComponent<engine::Canvas>();
  canvasObj.addComponent<engine::RectTransform>();

  // Anchored along the top edge with its pivot there too, so it spans any screen width and hangs
  // down 96.
  auto& bar = element(e, canvasObj, "TopBar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 96});
  bar.gameObject().addComponent<engine::Image>().color = {0.02f, 0.04f, 0.1f, 0.5f};
  // The width of -48 is taken from the bar's full width, which leaves 24 free at each end.
  label(e, bar.gameObject(), "Title", "Rinkshot  renderer test", 40, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0},
        {-48, 0}, engine::HorizontalAlign::Center);

  auto& coin = element(e, bar.gameObject(), "Coin", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {24, 0}, {60, 60});
  coin.gameObject().addComponent<engine::Image>().sprite = "icon/coin";
  label(e, bar.gameObject(), "Coins", "1250", 32, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {96, 0}, {200, 60},
        engine::HorizontalAlign::Left);
  label(e, bar.gameObject(), "Level", "Level 3", 28, {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-28, 0}, {200, 60},
        engine::HorizontalAlign::Right);

  // A card with wrapped text and a button, bottom left.
  auto& card = element(e, canvasObj, "Card", {0, 0}, {0, 0}, {0, 0}, {24, 24}, {420, 180});
  card.gameObject().addComponent<engine::Image>().color = {1, 1, 1, 0.85f};
  // Stretched over the 420 by 180 card, the negative sizes give a box of 388 by 104. Raised by 28,
  // its top lies 10 below the card's edge, and the button goes at the bottom.
  auto& body = label(e, card.gameObject(), "Body",
                     "Drag to aim along the curved path, release to shoot. Three goals from the same spot "
                     "finish it.",
                     22, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 28}, {-32, -76}, engine::HorizontalAlign::Left);
  body.color = {0.1f, 0.12f, 0.2f, 1};
  // Replaces the centring set by label(), so the wrapped lines start at the top of the box however
  // many there are.
  body.verticalAlign = engine::VerticalAlign::Top;
  auto& button = element(e, card.gameObject(), "Button", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 14}, {220, 56});
  button.gameObject().addComponent<engine::Image>().sprite = "ui/button_green";
  button.gameObject().addComponent<engine::Button>();
  auto& play = label(e, button.gameObject(), "Label", "PLAY", 28, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0},
                     {0, 0}, engine::HorizontalAlign::Center);
  (void)play;
}

}  // namespace

void buildTestScene(engine::Engine& e) {
  buildWorld(e);
  buildInterface(e);
}

}  // namespace scenes
