/*
 * Turns a LevelDesign into a complete playable scene. buildLevel runs the builders in a fixed
 * order: world, camera, GameController, shot objects, interface, puck and its effects, kicker,
 * goals and opponents, sounds, decoration, store, loading screen. Later steps use what earlier
 * ones left in GameController or in the local Built record, and components are wired to each other
 * through handles. The pointer `building` is shared state that is set only while a level is under
 * construction. Objects that move are split into a root, which carries the path and the animator,
 * and a child "Body", which carries figure, tag and collider.
 */
#include "scenes/levels/level_common.h"

#include <cmath>

#include "ads/AdsCall.h"
#include "ads/AdsController.h"
#include "audio/ButtonSound.h"
#include "audio/GameplaySoundController.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/particles.h"
#include "engine/path_follower.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "game/ApplicationController.h"
#include "game/BallLauncher.h"
#include "game/CoinCollector.h"
#include "game/CoinController.h"
#include "game/DataController.h"
#include "game/GameController.h"
#include "game/GoalKeeperController.h"
#include "game/GoalKepperMovemnet.h"
#include "game/LevelCompletePercent.h"
#include "game/RestartLevel.h"
#include "game/ScoringSystem.h"
#include "game/StrikerController.h"
#include "game/TargetPosition.h"
#include "game/UIGoalKeeperContoller.h"
#include "game/Window_Confetti.h"
#include "game/cameramove.h"
#include "scenes/asset_sounds.h"
#include "scenes/assets/registry.h"
#include "scenes/figures.h"
#include "scenes/levels/level_fx.h"
#include "scenes/store.h"
#include "scenes/ui_kit.h"
#include "ui/IngameController.h"
#include "ui/LoadingController.h"
#include "ui/PauseController.h"

namespace scenes::levels {

using engine::GameObject;
using glm::vec2;
using glm::vec3;
using glm::vec4;
namespace kit = scenes::ui;

// The transparent flag is worked out here once from alpha: 0.55 sets it, 1 does not. Code that
// later changes the alpha of a finished material must set the flag itself.
std::shared_ptr<engine::Material> material(vec4 color, const std::string& texture, vec2 tiling, bool unlit) {
  auto m = std::make_shared<engine::Material>();
  m->color = color;
  m->texture = texture;
  m->tiling = tiling;
  m->unlit = unlit;
  m->transparent = color.a < 1.0f;
  return m;
}

// Placement is relative to the parent. The object is returned so that a caller can chain onto it,
// mostly to switch off the shadows of flat or distant pieces.
GameObject& prop(engine::Engine& e, const std::string& name, const std::string& mesh, vec3 at, vec3 scale,
                 const std::shared_ptr<engine::Material>& m, vec3 euler, GameObject* parent) {
  GameObject& go = e.createObject(name, parent);
  go.transform().setLocalPosition(at);
  go.transform().setLocalScale(scale);
  go.transform().setLocalEulerAngles(euler);
  auto& mr = go.addComponent<engine::MeshRenderer>();
  mr.mesh = mesh;
  mr.material = m;
  return go;
}

namespace {
NearCameraOnly* building = nullptr;  // the culler of the level scene being built
}  // namespace

// Works only between the point where buildLevel sets `building` and its end; at any other time the
// call does nothing. The z is recorded once, so for a patrolling object it stays the value given
// here.
void onlyNearCamera(GameObject& object, float z) {
  if (building) building->objects.push_back({object.handle(), z});
}

// The store gets the very material objects that the puck, its bounce copy and the kicker's stick
// draw with, not copies. Call it after those exist and after the interface, since it also needs
// the canvas and the heads-up display. The stick material is null if the kicker had no
// "Stick/Shaft".
void addLevelStore(engine::Engine& e, GameObject& canvas, GameObject& hud,
                   const std::shared_ptr<engine::Material>& puckMaterial,
                   const std::shared_ptr<engine::Material>& stickMaterial) {
  StoreSetup setup;
  setup.canvas = &canvas;
  setup.gameplayPanel = &hud;
  setup.puckMaterial = puckMaterial;
  setup.stickMaterial = stickMaterial;
  setup.previewAt = {0, -400, 0};
  Storemanager& store = buildStore(e, setup);
  addStoreButton(hud, store, {1, 1}, {-310, -52}, 72);
}

namespace {

// How far in front of the goal line the keepers stand, and half the width the
// net's trigger covers (a path bent by the most ends 24.8 off centre).
constexpr float kKeeperAhead = 9.0f;
// Leaves 3.2 to spare beyond the widest path end of 24.8.
constexpr float kFinishHalfWidth = 28.0f;
// Used both for the opening camera and for the duel's shooting pose, so the framing stays the same
// when the duel begins.
constexpr float kCameraX = 3.5f, kCameraY = 15.0f, kCameraPitch = 12.5f;
// Top of the ground's collider: a placed puck's underside is at -0.065.
constexpr float kGroundTop = -0.12f;

// ---- animation controllers (shared by every level scene and their clones)

std::shared_ptr<const engine::AnimatorController> kickerController() {
  // Built on the first call and then shared. It is const because every kicker uses the same graph.
  static const auto c = [] {
    // Tracks find their targets by child name, so "Stick" and "Torso" must match the parts made by
    // makePlayer. First and last keys are equal, which lets the kick end in the pose it began
    // with.
    auto clip = std::make_shared<engine::AnimationClip>("Kick", 0.9f);
    // The stick swings back, then through the puck, then settles.
    clip->euler("Stick", 0.0f, {35, 0, 10})
        .euler("Stick", 0.3f, {-45, 0, 25})
        .euler("Stick", 0.55f, {95, 0, -5})
        .euler("Stick", 0.9f, {35, 0, 10})
        .euler("Torso", 0.0f, {0, 0, 0})
        .euler("Torso", 0.3f, {0, -25, 0})
        .euler("Torso", 0.55f, {0, 20, 0})
        .euler("Torso", 0.9f, {0, 0, 0});
    auto ctl = std::make_shared<engine::AnimatorController>();
    ctl->addBool("Kicking");
    ctl->addState("Idle");
    ctl->addState("Kick", clip);
    ctl->addTransition("Idle", "Kick").when("Kicking", true);
    // Leaving needs both the flag cleared and the clip played to its end, so clearing "Kicking"
    // early doesn't cut the swing short.
    ctl->addTransition("Kick", "Idle").when("Kicking", false).exitAt(1.0f);
    return ctl;
  }();
  return c;
}

// A dive of the child "Body" to local x = `side` × reach, lying down, and back.
std::shared_ptr<engine::AnimationClip> diveClip(const char* name, float side, float reach, float hold) {
  // `hold` is the moment the keeper starts to get up, not how long it lies, and must be later than
  // 0.22. With hold = 1.3 it is down at 0.22 s, lies until 1.3 s and stands again at 1.8 s. The
  // roll of -side * 72 degrees tips the head toward the side of the dive. `reach` is in the root's
  // units, as only "Body" is scaled.
  auto clip = std::make_shared<engine::AnimationClip>(name, hold + 0.5f);
  clip->position("Body", 0.0f, {0, 0, 0})
      .position("Body", 0.22f, {side * reach, 0.3f, 0})
      .position("Body", hold, {side * reach, 0.3f, 0})
      .position("Body", hold + 0.5f, {0, 0, 0})
      .euler("Body", 0.0f, {0, 0, 0})
      .euler("Body", 0.22f, {0, 0, -side * 72})
      .euler("Body", hold, {0, 0, -side * 72})
      .euler("Body", hold + 0.5f, {0, 0, 0});
  return clip;
}

// The player's own keeper: a trigger per dive.
std::shared_ptr<const engine::AnimatorController> ownKeeperController() {
  static const auto c = [] {
    auto ctl = std::make_shared<engine::AnimatorController>();
    ctl->addTrigger("KickingLeft");
    ctl->addTrigger("KickingRIght");
    ctl->addState("Ready");
    // The keeper faces the shooter (turned 180°), so its local −x is the
    // screen's left in the keeper view.
    ctl->addState("DiveLeft", diveClip("DiveLeft", -1, 10, 1.3f));
    ctl->addState("DiveRight", diveClip("DiveRight", 1, 10, 1.3f));
    // Starting from any state lets a dive begin even while the other one is still playing.
    ctl->addAnyStateTransition("DiveLeft").when("KickingLeft");
    ctl->addAnyStateTransition("DiveRight").when("KickingRIght");
    ctl->addTransition("DiveLeft", "Ready");
    ctl->addTransition("DiveRight", "Ready");
    return ctl;
  }();
  return c;
}

// An opposing keeper or a defender: patrols, then plays "Dive" once and stays down.
std::shared_ptr<const engine::AnimatorController> patrolController(float side, float reach) {
  // Built anew per call because side and reach differ between opponents, unlike the shared
  // controllers. No transition leads to "Dive", so it has to be started by name; nothing leads
  // back either, which keeps the diver down.
  auto clip = std::make_shared<engine::AnimationClip>("Dive", 0.3f);
  clip->position("Body", 0.0f, {0, 0, 0})
      .position("Body", 0.3f, {side * reach, 0.3f, 0})
      .euler("Body", 0.0f, {0, 0, 0})
      .euler("Body", 0.3f, {0, 0, -side * 65});
  auto ctl = std::make_shared<engine::AnimatorController>();
  ctl->addState("Patrol");
  ctl->addState("Dive", clip).loop = false;
  return ctl;
}

std::shared_ptr<const engine::AnimatorController> boxController() {
  static const auto c = [] {
    // The track targets a child called "Fill", so the animator belongs on the box around it, as
    // buildInterface does. The bar grows from a twentieth of its width to full in 0.35 s.
    auto clip = std::make_shared<engine::AnimationClip>("Fill", 0.35f);
    clip->scale("Fill", 0.0f, {0.05f, 1, 1}).scale("Fill", 0.35f, {1, 1, 1});
    auto ctl = std::make_shared<engine::AnimatorController>();
    ctl->addState("Fill", clip).loop = false;
    return ctl;
  }();
  return c;
}

// ---- the world

struct Built {
  // Plain pointers, good only during the build: the record is a local of buildLevel. Components
  // that live on are given handles instead.
  GameObject* camera = nullptr;
  GameObject* canvas = nullptr;
  GameObject* hud = nullptr;
  GameObject* complete = nullptr;
  GameObject* hurt = nullptr;
  // Shared on purpose, so a skin the store puts on the material shows on every mesh that uses it.
  std::shared_ptr<engine::Material> puckMaterial;
  std::shared_ptr<engine::Material> stickMaterial;
};

// Makes a trigger unless told otherwise. Things a puck must physically run into, here the ground
// slab and open water, pass false. The size is in the object's local units and grows with its
// scale.
engine::BoxCollider& box(GameObject& go, vec3 size, vec3 centre = vec3(0), bool trigger = true) {
  auto& c = go.addComponent<engine::BoxCollider>();
  c.setSize(size);
  c.setCenter(centre);
  c.setIsTrigger(trigger);
  return c;
}

// Fog takes the horizon colour, so where it is on, the far ground fades into the sky instead of
// ending at an edge.
void buildWorld(engine::Engine& e, const LevelDesign& d) {
  GameObject& sky = e.createObject("Sky");
  auto& s = sky.addComponent<engine::Sky>();
  s.topColor = d.skyTop;
  s.horizonColor = d.skyHorizon;
  s.fog = d.fog;
  s.fogColor = d.skyHorizon;
  s.fogStart = 120;
  s.fogEnd = 420;

  GameObject& sun = e.createObject("Sun");
  sun.transform().setEulerAngles(d.sunEuler);
  auto& light = sun.addComponent<engine::Light>();
  light.ambient = d.ambient;

  // One long ground strip covering every spot, with room behind the first and
  // the last goal.
  float length = spotZ(kSpotCount - 1) + kTargetAhead + 200.0f;
  // The plane mesh is 10 units across, hence length / 10 and a width of 40 * 10 = 400. Centred at
  // length / 2 - 100, the strip runs from z = -100 to 100 past the last target.
  GameObject& ground = prop(e, "Ground", "plane", {0, 0, length / 2 - 100}, {40, 1, length / 10},
                            material(d.groundColor, d.groundTexture, d.groundTiling));
  ground.getComponent<engine::MeshRenderer>()->castShadows = false;
  // The ice the puck rests on after a flight: a solid slab whose top sits a
  // little below a placed puck, so a puck at rest on its spot touches nothing.
  GameObject& slab = e.createObject("Ground Collider");
  // The slab is 2 thick, so its centre lies 1 below the wanted top of -0.12. A placed puck's
  // underside is at 0.16 - 0.45 / 2 = -0.065, which leaves a gap of 0.055.
  slab.transform().setPosition({0, kGroundTop - 1.0f, length / 2 - 100});
  box(slab, {400, 2, length + 400}, vec3(0), false);

  if (d.boards) {
    // Tiling by length / 12 repeats the picture every 12 units, however long the strip is.
    auto boards = material({1, 1, 1, 1}, "boards", {length / 12, 1});
    for (float side : {-1.0f, 1.0f})
      prop(e, "Boards", "box", {side * 62, 2, length / 2 - 100}, {1.2f, 4, length}, boards)
          .getComponent<engine::MeshRenderer>()
          ->castShadows = false;
  }
}

// The kind decides tag, collider and look together. Water is a solid whose top is at 0.4; a drift
// is a trigger from y = -0.5 to 2.5 that the puck can enter. Keep tag and collider type in step,
// since a collision and a trigger are reported differently.
GameObject& hazard(engine::Engine& e, const HazardPatch& h) {
  vec3 at{h.x, 0, spotZ(h.spot) + h.dz};
  bool water = h.kind == Hazard::Water;
  GameObject& go = e.createObject(water ? "Ice Hole" : "Snow Drift");
  go.transform().setPosition(at);
  go.setTag(water ? "water" : "snowpass");
  if (water) {
    // Open water: a solid the puck runs into (a collision, not a trigger).
    box(go, {h.size.x, 0.8f, h.size.y}, {0, 0, 0}, false);
    // Dark open water inside a ring of broken white ice.
    prop(e, "Rim", "cylinder", {0, 0.01f, 0}, {h.size.x * 1.25f, 0.01f, h.size.y * 1.2f},
         material({0.92f, 0.96f, 1.0f, 1}), {}, &go)
        .getComponent<engine::MeshRenderer>()
        ->castShadows = false;
    // Lies a little above the rim so it isn't hidden by it. The rim is wider than the collider:
    // for a 10 by 12 hole it measures 12.5 by 14.4, so a puck may cross the white edge unharmed.
    prop(e, "Water", "cylinder", {0, 0.03f, 0}, {h.size.x, 0.02f, h.size.y}, material({0.04f, 0.18f, 0.3f, 1}), {},
         &go)
        .getComponent<engine::MeshRenderer>()
        ->castShadows = false;
  } else {
    box(go, {h.size.x, 3.0f, h.size.y}, {0, 1.0f, 0}, true);
    // A touch of blue shadow so the drift reads against the snow around it.
    auto snow = material({0.84f, 0.89f, 1.0f, 1}, "snow", {2, 2});
    prop(e, "Drift", "sphere", {0, 0, 0}, {h.size.x, 3.2f, h.size.y}, snow, {}, &go);
    prop(e, "Drift", "sphere", {h.size.x * 0.3f, 0, h.size.y * 0.2f}, {h.size.x * 0.6f, 2.2f, h.size.y * 0.7f},
         snow, {}, &go);
  }
  // The shot ends there: the projectile fails the level itself (fail sound,
  // panel, controller stopped), so no panel opener of its own.
  return go;
}

// A keeper (opposing, `own` = false) or the player's own: root on the goal
// line, facing the shooter, with the figure as child "Body".
GameObject& keeper(engine::Engine& e, GameObject* parent, const std::string& name, vec3 at, const Kit& k) {
  // The root stays unscaled and takes the patrol and the animator, while the figure below it takes
  // the dive. Tag and collider sit on the figure, so they travel with it when it throws itself
  // sideways. The position is relative to the parent; the "Goalkeepers" parent is left at the
  // origin, so it equals the world position there.
  GameObject& root = e.createObject(name, parent);
  root.transform().setLocalPosition(at);
  root.transform().setLocalEulerAngles({0, 180, 0});
  GameObject& body = makeKeeper(e, &root, {0, 0, 0}, k);
  // The dive clips animate a child of exactly this name; makeKeeper calls it "Keeper".
  body.setName("Body");
  body.transform().setLocalScale(vec3(kFigureScale));
  body.setTag("Goullie");
  // Local to the figure: about 1 m wide and 1.9 m tall, 1.2 m deep so a fast
  // puck can't step over it between two physics steps.
  box(body, {1.1f, 1.9f, 1.2f}, {0, 0.95f, 0});
  return root;
}

// Pieces are placed relative to the goal line, with the net behind it at z = 0 to 8. A cylinder
// mesh is 2 tall, so its y scale is half the wanted length: height / 2 gives posts 13 high, and hw
// gives a bar that spans both posts after its quarter turn.
void buildGoal(engine::Engine& e, int spot, const LevelDesign& d) {
  float z = goalZ(spot);
  GameObject& goal = e.createObject("Goal " + std::to_string(spot + 1));
  goal.transform().setPosition({0, 0, z});
  auto red = material({0.85f, 0.1f, 0.1f, 1});
  float hw = kGoalHalfWidth, height = 13;
  prop(e, "PostL", "cylinder", {-hw, height / 2, 0}, {0.9f, height / 2, 0.9f}, red, {}, &goal);
  prop(e, "PostR", "cylinder", {hw, height / 2, 0}, {0.9f, height / 2, 0.9f}, red, {}, &goal);
  prop(e, "Bar", "cylinder", {0, height, 0}, {0.9f, hw, 0.9f}, red, {0, 0, 90}, &goal);
  auto net = material({1, 1, 1, 0.9f}, "net", {16, 5});
  prop(e, "Back", "quad", {0, height / 2, 8}, {2 * hw, height, 1}, net, {}, &goal);
  prop(e, "Roof", "quad", {0, height, 4}, {2 * hw, 8, 1}, net, {90, 0, 0}, &goal);
  prop(e, "SideL", "quad", {-hw, height / 2, 4}, {8, height, 1}, net, {0, 90, 0}, &goal);
  prop(e, "SideR", "quad", {hw, height / 2, 4}, {8, height, 1}, net, {0, -90, 0}, &goal);
  prop(e, "Crease", "cylinder", {0, 0.02f, -1}, {22, 0.02f, 12}, material({0.35f, 0.6f, 1.0f, 0.55f}), {},
       &goal)
      .getComponent<engine::MeshRenderer>()
      ->castShadows = false;
  // The net's trigger covers the whole mouth and reaches in front of the goal
  // line: a flight stops one path step (a twentieth) short of the target and
  // drops there, so every path, however bent, ends inside it. Keepers stand
  // further out, so a save is judged before the net.
  GameObject& finish = e.createObject("Net", &goal);
  finish.setTag("Finish");
  // Reaches from 5.5 in front of the goal line to 10.5 behind it. The keepers' roots stand 9 in
  // front, so the puck meets them first.
  box(finish, {2 * kFinishHalfWidth, 8, 16}, {0, 3, 2.5f});
  (void)d;
}

// The trajectory dashes and the objects the shot cycle finds by name.
void buildShotObjects(engine::Engine& e, GameController& gc) {
  // Same height as the puck template, so the path starts at the puck's centre.
  GameObject& start = e.createObject("StartPoint");
  start.transform().setPosition({0, 0.16f, 0});
  GameObject& target = e.createObject("Target");
  target.transform().setPosition({0, 0.18f, kTargetAhead});
  target.addComponent<TargetPosition>();
  // Unlit, so the marker keeps its colour on every level whatever the light.
  auto ring = material({1.0f, 0.25f, 0.2f, 0.9f}, "", vec2(1), true);
  prop(e, "Ring", "cylinder", {0, 0.05f, 0}, {5, 0.04f, 5}, ring, {}, &target)
      .getComponent<engine::MeshRenderer>()
      ->castShadows = false;
  prop(e, "Dot", "cylinder", {0, 0.08f, 0}, {2, 0.04f, 2}, material({1, 1, 1, 1}, "", vec2(1), true), {},
       &target)
      .getComponent<engine::MeshRenderer>()
      ->castShadows = false;

  GameObject& click = e.createObject("Ball Click Area");
  click.transform().setPosition({0, 1.5f, 0});
  // Far larger than the puck, 16 wide against 1.7, so it is easy to grab with a finger. As a
  // trigger it doesn't stop the puck that sits inside it.
  box(click, {16, 5, 2});

  e.createObject("Line Renderer").addComponent<engine::LineRenderer>();

  auto dash = material({1.0f, 0.9f, 0.2f, 1}, "", vec2(1), true);
  // One dash per path step of a twentieth. They are stored in creation order, and GameController
  // places them through this list, so the list must hold live objects only.
  for (int i = 0; i < 20; ++i) {
    // Raised bars rather than flat dots: the camera looks along the pitch at a
    // low angle, and flat marks vanish into the ice.
    GameObject& d = prop(e, "Dash", "box", {0, 0.25f, 0}, {1.1f, 0.45f, 2.2f}, dash);
    d.getComponent<engine::MeshRenderer>()->castShadows = false;
    gc.lineObj.push_back(d.handle());
  }

  GameObject& launcher = e.createObject("Launcher");
  // Needs the start point made above, so this comes after it.
  auto& bl = launcher.addComponent<BallLauncher>();
  bl.startPoint = engine::transformHandle(start);
  // The computer's shots in the duel: either side, near and far post.
  bl.TargetVal = {-6.5f, -3.2f, 3.2f, 6.5f};
}

// Effect templates: active far below the pitch, so their clones show.
GameObject& effect(engine::Engine& e, const std::string& name, int count, float speed, vec4 color, vec4 end,
                   float size, vec3 gravity, float spread = 60) {
  // Continuous emission is off and the whole effect is one burst. maxParticles equals the burst
  // size, so none are lost to the cap. The object is returned so that a caller can override the
  // general values set here, such as direction or lifetime.
  GameObject& go = e.createObject(name);
  go.transform().setPosition({0, -500, 0});
  auto& ps = go.addComponent<engine::ParticleSystem>();
  ps.emitting = false;
  ps.maxParticles = count;
  ps.lifetime = 1.0f;
  ps.lifetimeVariance = 0.3f;
  ps.speed = speed;
  ps.speedVariance = speed * 0.4f;
  ps.spread = spread;
  ps.gravity = gravity;
  ps.drag = 0.4f;
  ps.startSize = size;
  ps.endSize = size * 0.4f;
  ps.startColor = color;
  ps.endColor = end;
  go.addComponent<BurstOnStart>().count = count;
  return go;
}

void buildGoalie(engine::Engine& e, GameObject& parent, std::vector<engine::Handle<GameObject>>* list,
                 int spot, int variant, bool active) {
  // Everything that varies follows from `variant`: even ones start on the left and odd ones on the
  // right, the kit repeats every third, and speed rises by 2 each time. Variant 3 starts right, in
  // the first kit, at speed 15. Side is local to a root turned by 180 degrees, so the dive goes
  // the opposite way along world x.
  float side = variant % 2 == 0 ? -1.0f : 1.0f;
  const Kit kits[] = {{{0.1f, 0.3f, 0.8f, 1}}, {{0.15f, 0.55f, 0.2f, 1}}, {{0.4f, 0.1f, 0.5f, 1}}};
  GameObject& k = keeper(e, &parent, "Goalkeeper " + std::to_string(spot + 1) + "." + std::to_string(variant),
                         {side * 6.0f, 0, goalZ(spot) - kKeeperAhead}, kits[variant % 3]);
  auto& anim = k.addComponent<engine::Animator>(patrolController(side, 8));
  float z = goalZ(spot) - kKeeperAhead;
  auto& path = k.addComponent<engine::PathFollower>(
      std::vector<vec3>{{-15, 0, z}, {15, 0, z}}, 9.0f + 2.0f * float(variant), false,
      engine::PathFollower::Space::World);
  // Keeps the path in step with the root's position. The track runs from x = -15 to 15, so
  // distance 9 is x = -6 and distance 21 is x = 6, the side * 6 used above.
  path.setDistance(side < 0 ? 9.0f : 21.0f);
  auto& move = k.addComponent<GoalKepperMovemnet>();
  move.animator = anim.handle<engine::Animator>();
  move.splineAnimator = path.handle<engine::PathFollower>();
  move.i = spot;
  // A keeper that goes into a list is left to the owner of that list and isn't registered with the
  // camera culler; the others are.
  k.setActive(active);
  if (list)
    list->push_back(k.handle());
  else
    onlyNearCamera(k, goalZ(spot));
}

// `n` is the position in the design's list, not the spot. The first defender stands 38 past its
// spot, the second 44, and so on, with alternate ones mirrored.
void buildDefender(engine::Engine& e, int spot, int n) {
  float z = spotZ(spot) + 38.0f + 6.0f * float(n);
  GameObject& root = e.createObject("Defender " + std::to_string(spot + 1));
  root.transform().setPosition({0, 0, z});
  root.transform().setEulerAngles({0, 180, 0});
  GameObject& body = makePlayer(e, &root, {0, 0, 0}, Kit{{0.2f, 0.2f, 0.22f, 1}, {0.1f, 0.1f, 0.1f, 1},
                                                          {0.9f, 0.75f, 0.1f, 1}});
  // Same naming rule as for keepers: the "Dive" clip moves the child "Body", and the collider goes
  // with it.
  body.setName("Body");
  body.transform().setLocalScale(vec3(kFigureScale * 0.9f));
  body.setTag("Enemy");
  box(body, {1.0f, 1.9f, 1.4f}, {0, 0.95f, 0});
  float side = n % 2 == 0 ? 1.0f : -1.0f;
  auto& anim = root.addComponent<engine::Animator>(patrolController(side, 3));
  auto& path = root.addComponent<engine::PathFollower>(std::vector<vec3>{{-9, 0, z}, {9, 0, z}}, 7.0f, false,
                                                       engine::PathFollower::Space::World);
  // On a track from -9 to 9, distance 4 starts at x = -5 and 14 at x = 5, so successive defenders
  // begin on opposite sides.
  path.setDistance(side > 0 ? 4.0f : 14.0f);
  auto& move = root.addComponent<GoalKepperMovemnet>();
  move.animator = anim.handle<engine::Animator>();
  move.splineAnimator = path.handle<engine::PathFollower>();
  move.i = spot;
  onlyNearCamera(root, z);
}

// Four coins in a line down the middle, 14, 21, 28 and 35 past the spot. The trigger spans y =
// -0.3 to 2.7, so a puck sliding on the ice goes through it. The face is a child turned upright,
// which lets the coin itself spin about its own axis.
void buildCoins(engine::Engine& e, int spot) {
  auto gold = material({1.0f, 0.8f, 0.15f, 1});
  for (int i = 0; i < 4; ++i) {
    GameObject& coin = e.createObject("Coin");
    coin.transform().setPosition({0, 1.2f, spotZ(spot) + 14.0f + 7.0f * float(i)});
    box(coin, {2.2f, 3, 2.2f});
    coin.addComponent<CoinCollector>();
    prop(e, "Face", "cylinder", {0, 0, 0}, {1.8f, 0.18f, 1.8f}, gold, {90, 0, 0}, &coin);
    coin.addComponent<Spin>().degreesPerSecond = 140;
  }
}

// ---- sounds

engine::AudioSource& source(GameObject& go, const std::string& clipName, float volume = 1, bool loop = false) {
  // playOnAwake is left at the component's default, so each caller sets it for itself. Forgetting
  // that can make a sound play as the scene opens.
  auto& s = go.addComponent<engine::AudioSource>(assetClip(clipName));
  s.volume = volume;
  s.loop = loop;
  return s;
}

void buildSound(engine::Engine& e, const LevelDesign& d) {
  GameObject& go = e.createObject("Gameplay Sound");
  // The source has no clip of its own and doesn't start by itself; the controller gets it together
  // with the list of music clips.
  auto& music = go.addComponent<engine::AudioSource>();
  music.playOnAwake = false;
  auto& ctl = go.addComponent<GameplaySoundController>();
  ctl.audioMusic = music.handle<engine::AudioSource>();
  ctl.musicSounds = {assetClip(d.music)};
  struct P {
    AudioLibrary type;
    const char* name;
    const char* clip;
  };
  // Each kind that connectSounds may give a button needs a row here.
  const P pools[] = {{AudioLibrary::ButtonClick, "Button", "click"},
                     {AudioLibrary::BackClick, "Back", "back"},
                     {AudioLibrary::PlayBtn, "Play", "play"},
                     {AudioLibrary::FailSfx, "Fail", "fail"},
                     {AudioLibrary::Coinsfx, "Coin", "coin"}};
  for (const P& p : pools) {
    GameAudioPool pool;
    pool.type = p.type;
    pool.name = p.name;
    pool.clips = {assetClip(p.clip)};
    pool.minInterval = 0.05f;
    ctl.pool.push_back(pool);
  }
  // An empty name means the level has no ambience, and no object is made for it.
  if (!d.ambience.empty()) {
    GameObject& amb = e.createObject("Ambience Sound");
    source(amb, d.ambience, 0.35f, true).playOnAwake = true;
  }
}

// Once the whole scene stands: every effect source of the level follows the
// effects volume (the music source the music volume), and every button of the
// level's canvas clicks as the menu's do.
void connectSounds(engine::Engine& e, GameObject& canvas) {
  // Runs at the end of buildLevel, because a source or button added later would be missed. Passing
  // true asks for inactive objects as well, which matters since the panels are still hidden.
  // Without a sound controller the buttons get no click either.
  auto* ctl = e.findObjectOfType<GameplaySoundController>(true);
  if (!ctl) return;
  // Rebuilt from nothing, so a second call can't list a source twice.
  ctl->sfx_Audio.clear();
  for (auto* s : e.findObjectsOfType<engine::AudioSource>(true)) {
    if (s == ctl->audioMusic.get()) continue;
    ctl->sfx_Audio.push_back(s->handle<engine::AudioSource>());
  }
  for (auto* b : canvas.getComponentsInChildren<engine::Button>(true)) {
    if (b->gameObject().getComponent<ButtonSound>()) continue;  // the store gives its own
    auto& sound = b->gameObject().addComponent<ButtonSound>();
    sound.Gameplay = true;
    const std::string& n = b->gameObject().name();
    // The sound is chosen by object name, so renaming a button also changes its click. Names not
    // listed here, such as "Pause" or "Dive Left", keep ButtonSound's default type.
    if (n == "Play" || n == "Next Level" || n == "Retry" || n == "Revive")
      sound.Type = AudioLibrary::PlayBtn;
    else if (n == "Home" || n == "Resume")
      sound.Type = AudioLibrary::BackClick;
  }
}

// ---- the interface

GameObject& panel(GameObject& parent, const std::string& name, vec2 size, const std::string& title,
                  vec4 titleColor) {
  // The dark shade fills the screen and is the object returned; the visible box is its child
  // "Card". Callers look that child up by name and use it without a check, so the name must stay.
  // The panel starts hidden, and hiding the shade hides all of it.
  auto& shade = kit::image(parent, name, kit::fill(), "", {0.02f, 0.04f, 0.1f, 0.55f});
  GameObject& p = shade.gameObject();
  auto& card = kit::image(p, "Card", kit::at({0.5f, 0.5f}, {0, 0}, size), "ui/panel");
  kit::label(card.gameObject(), "Title", kit::at({0.5f, 1}, {0, -88}, {size.x - 40, 70}), title, 46,
             titleColor);
  p.setActive(false);
  return p;
}

struct PanelButtons {
  GameObject* retry = nullptr;
  GameObject* next = nullptr;
};

// Lays out two arrangements. On success, Next Level is at -250, with Retry and Home side by side
// at -350; each is 150 wide at x = -85 and 85, which together span the same 320 as the button
// above. On failure, Retry is at -175 and Home at -275, which leaves -375 free for the Revive
// button added by buildInterface.
void resultButtons(GameObject& card, IngameController& ic, RestartLevel& restart, bool complete) {
  // Callbacks hold a handle and look it up at the tap, so a tap that arrives after the component
  // is gone does nothing.
  auto icH = ic.handle<IngameController>();
  float y = complete ? -250.0f : -175.0f;
  if (complete) {
    kit::button(card, "Next Level", kit::at({0.5f, 1}, {0, y}, {320, 84}), "ui/button_green", "NEXT LEVEL", 32, [icH] {
      if (auto* c = icH.get()) c->NextLevel();
    });
    y -= 100;
  }
  kit::button(card, "Retry", kit::at({0.5f, 1}, {complete ? -85.0f : 0.0f, y}, {complete ? 150.0f : 320.0f, 84}),
              complete ? "ui/button_blue" : "ui/button_green", "RETRY", 30, [icH] {
                if (auto* c = icH.get()) c->Retry();
              });
  kit::button(card, "Home", kit::at({0.5f, 1}, {complete ? 85.0f : 0.0f, complete ? y : y - 100}, {150, 84}),
              "ui/button_orange", "HOME", 30, [icH] {
                if (auto* c = icH.get()) c->Home();
              });
  auto& privacy = kit::button(card, "Privacy Policy", kit::at({0.5f, 0}, {0, 84}, {260, 40}), "", "Privacy policy",
                              20, [h = restart.handle<RestartLevel>()] {
                                if (auto* r = h.get()) r->Privacy_Policy();
                              });
  // A clear background makes the button look like plain text while the button itself keeps its
  // full area.
  privacy.gameObject().getComponent<engine::Image>()->color = {0, 0, 0, 0};
  if (auto* caption = privacy.gameObject().transform().find("Caption"))
    caption->gameObject().getComponent<engine::Text>()->color = {0.2f, 0.35f, 0.7f, 1};
}

// Needs the GameController to exist and fills in both directions: it hands the controller its
// IngameController and progress boxes, and gives the IngameController its panels and counters.
// Creation order is drawing order on the canvas, so the panels, made after the heads-up display,
// cover it.
void buildInterface(engine::Engine& e, const LevelDesign& d, Built& b, GameController& gc) {
  auto& canvas = kit::canvas(e, "Canvas");
  GameObject& root = canvas.gameObject();
  b.canvas = &root;
  auto& ic = root.addComponent<IngameController>();
  ic.Panelopener = source(root, "whistle", 0.8f).handle<engine::AudioSource>();
  // Stops the whistle from sounding when the scene opens; it belongs to panels.
  ic.Panelopener->playOnAwake = false;
  ic.gameController = gc.handle<GameController>();
  gc.ingameController = ic.handle<IngameController>();
  auto& restart = root.addComponent<RestartLevel>();

  // Heads-up display.
  GameObject& hud = kit::element(root, "Level Indicator", kit::fill()).gameObject();
  b.hud = &hud;
  ic.LevelIndicator = hud.handle();
  auto& bar = kit::image(hud, "Top Bar", {{0, 1}, {1, 1}, {0, 0}, {0, 104}, {0.5f, 1}}, "",
                         {0.02f, 0.05f, 0.12f, 0.45f});
  kit::label(bar.gameObject(), "Level Title", kit::at({0, 0.5f}, {250, 18}, {460, 44}),
             "LEVEL " + std::to_string(d.number) + "  " + d.title, 30, vec4(1), engine::HorizontalAlign::Left);
  auto& percent = kit::label(bar.gameObject(), "Percent", kit::at({0, 0.5f}, {250, -24}, {300, 34}), " 0%", 26,
                             kit::kGold, engine::HorizontalAlign::Left);
  auto& lcp = hud.addComponent<LevelCompletePercent>();
  lcp.Percent = percent.gameObject().handle();
  // Coin balance.
  kit::image(bar.gameObject(), "Coin Icon", kit::at({1, 0.5f}, {-240, 0}, {56, 56}), "icon/coin");
  auto& coins = kit::label(bar.gameObject(), "Coin Balance", kit::at({1, 0.5f}, {-152, 0}, {112, 50}), "0", 34,
                           vec4(1), engine::HorizontalAlign::Left);
  auto& cc = hud.addComponent<CoinController>();
  cc._CoinText = coins.handle<engine::Text>();

  // Progress boxes: one per spot plus the level's end.
  GameObject& boxes = kit::element(bar.gameObject(), "Progress", kit::at({0.5f, 0.5f}, {40, 0}, {420, 40}))
                          .gameObject();
  gc.Fill.clear();
  // Order matters, as the boxes are stored from left to right. Centres at 35 + 70 * i with a width
  // of 60 cover 5 to 415 of the 420 wide strip. The count is written out, so a change in the
  // number of spots must be made here too.
  for (int i = 0; i < 6; ++i) {
    auto& slot = kit::image(boxes, "Box", kit::at({0, 0.5f}, {35.0f + 70.0f * float(i), 0}, {60, 34}), "",
                            {1, 1, 1, 0.35f});
    auto& fill = kit::image(slot.gameObject(), "Fill", kit::fill(4), "", {0.3f, 0.85f, 0.35f, 1});
    // Zero width shows an empty box until the "Fill" clip scales it up.
    fill.gameObject().transform().setLocalScale({0.0f, 1, 1});
    auto& anim = slot.gameObject().addComponent<engine::Animator>(boxController());
    (void)anim;
    gc.Fill.push_back(slot.gameObject().handle());
  }

  // Pause.
  auto& pauseCtl = root.addComponent<PauseController>();
  GameObject& pausePanel = panel(root, "Pause Panel", {520, 420}, "PAUSED", vec4(kit::kInk));
  pauseCtl.PausePanel = pausePanel.handle();
  GameObject& pauseCard = pausePanel.transform().find("Card")->gameObject();
  auto pc = pauseCtl.handle<PauseController>();
  kit::button(pauseCard, "Resume", kit::at({0.5f, 1}, {0, -160}, {300, 84}), "ui/button_green", "RESUME", 32, [pc] {
    if (auto* p = pc.get()) p->PausePanelStatus(false);
  });
  kit::button(pauseCard, "Home", kit::at({0.5f, 1}, {0, -260}, {300, 84}), "ui/button_orange", "HOME", 32, [pc] {
    if (auto* p = pc.get()) p->Home();
  });
  // Sits on the heads-up display rather than the canvas, so it disappears whenever the display is
  // hidden.
  kit::button(hud, "Pause", kit::at({1, 1}, {-52, -52}, {72, 72}), "ui/circle", "", 0, [pc] {
    if (auto* p = pc.get()) p->PausePanelStatus(true);
  });
  kit::image(hud.transform().find("Pause")->gameObject(), "Icon", kit::fill(12), "icon/pause", kit::kInk);

  // Duel counters: striker marks on the left, keeper marks on the right.
  auto counter = [&](const char* name, float x, const char* caption, std::vector<engine::Handle<GameObject>>& marks,
                     vec4 color) -> GameObject& {
    // Builds a hidden strip of three faint slots, each with a coloured mark that is switched off.
    // The marks are appended to the caller's vector from left to right, so turning them on by
    // index fills the strip in that order. Three matches the shots per side in the rules text.
    auto& c = kit::image(hud, name, kit::at({0.5f, 1}, {x, -150}, {300, 74}), "", {0.02f, 0.05f, 0.12f, 0.55f});
    kit::label(c.gameObject(), "Caption", kit::at({0.5f, 1}, {0, -14}, {280, 24}), caption, 20);
    for (int i = 0; i < 3; ++i) {
      auto& slot = kit::image(c.gameObject(), "Slot", kit::at({0.5f, 0}, {-70.0f + 70.0f * float(i), 24}, {34, 34}),
                              "ui/circle", {1, 1, 1, 0.3f});
      auto& mark = kit::image(slot.gameObject(), "Mark", kit::fill(3), "ui/circle", color);
      mark.gameObject().setActive(false);
      marks.push_back(mark.gameObject().handle());
    }
    c.gameObject().setActive(false);
    return c.gameObject();
  };
  ic.StrikerCount = counter("Striker Count", -170, "YOUR GOALS", ic.StrikerFill, {0.3f, 0.9f, 0.35f, 1}).handle();
  ic.GoalCount = counter("Goal Count", 170, "SAVES", ic.GoalFill, {0.35f, 0.6f, 1.0f, 1}).handle();

  // The duel's versus panel.
  GameObject& vs = panel(root, "VS Panel", {640, 420}, "BOSS DUEL", {0.85f, 0.15f, 0.1f, 1});
  GameObject& vsCard = vs.transform().find("Card")->gameObject();
  kit::label(vsCard, "Rules", kit::at({0.5f, 0.5f}, {0, 10}, {470, 130}),
             "Three shots each. Score, then keep goal: dive left or right. Score at least as many as you let in.",
             23, vec4(kit::kInk));
  // The same handle pattern as for the other panels: the button reaches the controller only if it
  // still exists.
  auto icH = ic.handle<IngameController>();
  kit::button(vsCard, "Play", kit::at({0.5f, 0}, {0, 105}, {280, 84}), "ui/button_green", "PLAY", 34, [icH] {
    if (auto* c = icH.get()) c->vsBattlePlay();
  });
  vs.addComponent<RewardedAdInAdvance>();
  ic.VSPanel = vs.handle();

  // Keeper turns: the two dive buttons.
  GameObject& gk = kit::element(root, "Goalkeeper Canvas", kit::fill()).gameObject();
  auto& dive = gk.addComponent<UIGoalKeeperContoller>();
  auto dv = dive.handle<UIGoalKeeperContoller>();
  kit::button(gk, "Dive Left", kit::at({0, 0}, {150, 120}, {220, 110}), "ui/button_blue", "< DIVE", 34, [dv] {
    if (auto* c = dv.get()) c->LeftDiveBtn();
  });
  kit::button(gk, "Dive Right", kit::at({1, 0}, {-150, 120}, {220, 110}), "ui/button_blue", "DIVE >", 34, [dv] {
    if (auto* c = dv.get()) c->RightDiveBtn();
  });
  // The dive buttons share one parent, so switching that object on or off shows or hides both at
  // once.
  gk.setActive(false);
  ic.GoalKeeperCanvas = gk.handle();

  // Result panels.
  GameObject& complete = panel(root, "Level Complete", {620, 580}, "LEVEL COMPLETE!", {0.15f, 0.6f, 0.2f, 1});
  GameObject& completeCard = complete.transform().find("Card")->gameObject();
  auto& score = kit::label(completeCard, "Score", kit::at({0.5f, 1}, {110, -150}, {200, 56}), " 0", 44,
                           vec4(kit::kInk), engine::HorizontalAlign::Left);
  kit::image(completeCard, "Coin", kit::at({0.5f, 1}, {-20, -150}, {56, 56}), "icon/coin");
  // Kept outside the complete panel, so it is active while the panel is still hidden.
  GameObject& scoring = e.createObject("Scoring System");
  scoring.addComponent<ScoringSystem>().scoreText = score.handle<engine::Text>();
  resultButtons(completeCard, ic, restart, true);
  // Confetti over the complete panel.
  GameObject& confetti = kit::element(complete, "Confetti", kit::fill()).gameObject();
  GameObject& piece =
      kit::image(confetti, "Piece", kit::at({0.5f, 0.5f}, {0, 0}, {24, 12}), "ui/confetti")
          .gameObject();
  // A template for the confetti pieces; inactive, so it doesn't show as a stray piece on the
  // panel.
  piece.setActive(false);
  auto& wc = confetti.addComponent<Window_Confetti>();
  wc.pfConfetti = piece.handle();
  wc.colorArray = {{1, 0.25f, 0.3f, 1}, {1, 0.85f, 0.2f, 1}, {0.3f, 0.8f, 0.4f, 1}, {0.3f, 0.55f, 1, 1}};
  ic.LevelComplete = complete.handle();
  b.complete = &complete;

  GameObject& fail = panel(root, "Level Fail", {620, 580}, "LEVEL FAILED", {0.85f, 0.15f, 0.1f, 1});
  GameObject& failCard = fail.transform().find("Card")->gameObject();
  resultButtons(failCard, ic, restart, false);
  // Offered only once the duel has been reached (the button hides itself otherwise).
  auto& revive = kit::button(failCard, "Revive", kit::at({0.5f, 1}, {0, -375}, {320, 76}), "ui/button_red",
                             "REVIVE (AD)", 28, [] {
                               // The ads controller is looked up at the tap and may be missing, in
                               // which case the button does nothing.
                               if (auto* ads = AdsController::Instance()) ads->ShowPriorityRewardedAds();
                             });
  revive.gameObject().addComponent<ReviveRewardedBtn>();
  fail.addComponent<RewardedAdInAdvance>();
  ic.LevelFail = fail.handle();

}

// The loading screen: see-through until a load starts, then over everything
// else on the canvas (so it goes on last) and taking every tap.
void buildLoadingScreen(GameObject& root) {
  // Hidden through the canvas group instead of being made inactive. Alpha 0 makes it invisible,
  // and with raycasts off, taps reach what lies beneath until a load begins.
  auto& loadingPanel = kit::image(root, "Loading Panel", kit::fill(), "", {0.04f, 0.08f, 0.18f, 1});
  auto& group = loadingPanel.gameObject().addComponent<engine::CanvasGroup>();
  group.alpha = 0;
  group.blocksRaycasts = false;
  group.interactable = false;
  auto& loadingText = kit::label(loadingPanel.gameObject(), "Loading Text", kit::at({0.5f, 0.5f}, {0, 0}, {600, 80}),
                                 "LOADING 0%", 44);
  auto& lc = root.addComponent<LoadingController>();
  lc.LoadingPanel = loadingPanel.gameObject().handle();
  lc.m_TextLoading = loadingText.handle<engine::Text>();
}

}  // namespace

// The order of steps is part of the contract. Services come first because the puck's skin is read
// from ApplicationController; the interface precedes the puck because the striker copies the
// IngameController handle from GameController; the store follows kicker and interface; the loading
// screen follows the store so it lies on top; sounds are connected last.
void buildLevel(engine::Engine& e, const LevelDesign& d) {
  Built b;
  // Process-wide services a level expects, when the game was started right in
  // the level (the splash scene makes them otherwise).
  if (!DataController::instance()) e.createObject("Data Controller").addComponent<DataController>();
  // Made only when absent, so arriving from the splash scene doesn't produce a second copy.
  if (!ApplicationController::instance()) e.createObject("Application Controller").addComponent<ApplicationController>();
  if (!AdsController::Instance()) e.createObject("Ads Controller").addComponent<AdsController>();

  buildWorld(e, d);
  // Must be set before the first keeper, defender or decoration, as each may register itself
  // through onlyNearCamera.
  building = &e.createObject("Near Camera Only").addComponent<NearCameraOnly>();

  GameObject& cam = e.createObject("Main Camera");
  cam.setTag("MainCamera");
  // Behind and above the shot, a little to the right so the kicker stands
  // clear of the goal.
  cam.transform().setPosition({kCameraX, kCameraY, -21});
  cam.transform().setEulerAngles({kCameraPitch, 0, 0});
  auto& camera = cam.addComponent<engine::Camera>();
  camera.fieldOfView = 50;
  camera.farClip = 700;
  auto& follow = cam.addComponent<cameramove>();
  follow.GKT = true;
  b.camera = &cam;

  GameObject& ctl = e.createObject("GameController");
  ctl.addComponent<engine::AudioSource>().playOnAwake = false;
  auto& gc = ctl.addComponent<GameController>();
  gc.kickingBallSfx = assetClip("kick");
  gc.speed = 200;
  // A negative boss index means the level has no duel. Spot 4 then stands in, so both camera poses
  // are still filled with valid numbers.
  float bz = goalZ(d.boss < 0 ? 4 : d.boss);
  // Two fixed poses for the duel: one behind the shooter at the boss spot, and one 34 past the
  // goal line, turned by 180 degrees to look back over the player's own keeper, who stands 9 in
  // front of the line.
  gc.mCameraPosition = {{{kCameraX, kCameraY, spotZ(d.boss < 0 ? 4 : d.boss) - 22}, {kCameraPitch, 0, 0}},
                        {{0, 13, bz + 34}, {12, 180, 0}}};

  buildShotObjects(e, gc);
  buildInterface(e, d, b, gc);

  // The projectile template (inactive; the controller clones and activates it).
  GameObject& puck = e.createObject("Puck");
  puck.transform().setPosition({0, 0.16f, 0});
  puck.transform().setLocalScale({1.7f, 0.45f, 1.7f});
  puck.setTag("Player");
  // Gravity is off so that a puck waiting on its spot doesn't sink onto the slab below it.
  puck.addComponent<engine::Rigidbody>().setUseGravity(false);
  puck.addComponent<engine::BoxCollider>();
  // A negative selection falls back to the first skin: -1 gives "puck/0", while 3 gives "puck/3".
  b.puckMaterial = material({1, 1, 1, 1}, "puck/" + std::to_string(std::max(0, ApplicationController::SelectedInventoryItemPuck())));
  auto& pmr = puck.addComponent<engine::MeshRenderer>();
  pmr.mesh = "cylinder";
  pmr.material = b.puckMaterial;
  auto& trail = puck.addComponent<engine::TrailRenderer>();
  trail.time = 0.45f;
  trail.startWidth = 1.3f;
  trail.startColor = {0.5f, 0.85f, 1.0f, 0.85f};
  // Same colour as the start but with alpha 0, so the trail fades out without changing tint.
  trail.endColor = {0.5f, 0.85f, 1.0f, 0.0f};
  trail.minVertexDistance = 0.5f;
  auto& striker = puck.addComponent<StrikerController>();
  striker.MultiplelevelIndex = d.multi;
  striker.MultipleCoinlevelIndex = d.multiCoin;
  striker.BosslevelIndex = d.boss;
  striker.camerapos = engine::transformHandle(cam);
  // Already set, because buildInterface ran earlier; before that the handle would be empty.
  striker.ingameController = gc.ingameController;
  striker.gameController = gc.handle<GameController>();
  {
    GameObject& sounds = e.createObject("Result Sounds");
    striker.win = source(sounds, "goal_horn", 0.7f).handle<engine::AudioSource>();
    striker.win2 = source(sounds, "whistle", 0.6f).handle<engine::AudioSource>();
    striker.scoresound = source(sounds, "buzzer", 0.7f).handle<engine::AudioSource>();
    striker.GoalkeeperBuzzer = source(sounds, "buzzer", 0.4f).handle<engine::AudioSource>();
    striker.applause = source(sounds, "applause", 0.8f).handle<engine::AudioSource>();
    // The five result sounds share one object, and this silences them all until a result plays
    // them.
    for (auto* s : sounds.getComponents<engine::AudioSource>()) s->playOnAwake = false;
  }
  striker.burst = effect(e, "Goal Burst", 60, 14, {1, 0.9f, 0.3f, 1}, {1, 0.3f, 0.1f, 0}, 0.7f, {0, -9, 0}).handle();
  {
    GameObject& confetti = effect(e, "Goal Particles", 140, 18, {1, 1, 1, 1}, {1, 1, 1, 0.4f}, 0.6f, {0, -6, 0}, 35);
    // Replaces some of effect's general values: square spinning pieces, a longer life and a
    // palette instead of plain white.
    auto* ps = confetti.getComponent<engine::ParticleSystem>();
    ps->direction = {0, 1, -0.3f};
    ps->shape = engine::ParticleSystem::Shape::Square;
    ps->spinSpeed = 360;
    ps->lifetime = 1.6f;
    ps->palette = {{1, 0.25f, 0.3f, 1}, {1, 0.85f, 0.2f, 1}, {0.3f, 0.8f, 0.4f, 1}, {0.3f, 0.55f, 1, 1}};
    striker.particles = confetti.handle();
  }
  {
    GameObject& splash = effect(e, "Water Splash", 90, 9, {0.7f, 0.85f, 1, 0.95f}, {0.8f, 0.9f, 1, 0}, 0.6f,
                                {0, -12, 0}, 30);
    source(splash, "splash", 1.0f).playOnAwake = true;
    // Clones stand turned 90° about x: local −z is up then.
    splash.getComponent<engine::ParticleSystem>()->direction = {0, 0, -1};
    striker.WaterSplash = splash.handle();
    GameObject& powder = effect(e, "Snow Burst", 120, 7, {1, 1, 1, 0.95f}, {1, 1, 1, 0}, 0.8f, {0, -3, 0}, 70);
    powder.getComponent<engine::ParticleSystem>()->direction = {0, 0, 1};  // clones turned −90° about x
    striker.Snowpass = powder.handle();
  }
  // Done after all components are attached and wired, so that a clone starts out complete.
  puck.setActive(false);

  GameObject& copy = e.createObject("Bounce Copy");
  // Parked below the pitch like the effects. With gravity off it stays there, and it shares size
  // and material with the puck so the two look the same, store skins included.
  copy.transform().setPosition({0, -500, 0});
  copy.transform().setLocalScale({1.7f, 0.45f, 1.7f});
  auto& crb = copy.addComponent<engine::Rigidbody>();
  crb.setUseGravity(false);
  auto& cmr = copy.addComponent<engine::MeshRenderer>();
  cmr.mesh = "cylinder";
  cmr.material = b.puckMaterial;
  gc.RealsomeObject = puck.handle();
  gc.DuplicatePuck = copy.handle();

  // The kicking character beside the first projectile; each new projectile
  // gets a fresh clone of the one before.
  GameObject& kicker = makePlayer(e, nullptr, {-2.49f, 0.01f, -3.177f});
  kicker.setName("Striker");
  kicker.transform().setLocalScale(vec3(kFigureScale));
  kicker.transform().setEulerAngles({0, 90, 0});
  auto& kickAnim = kicker.addComponent<engine::Animator>(kickerController());
  gc.Character = kicker.handle();
  gc.playerAnimator = kickAnim.handle<engine::Animator>();
  // makePlayer creates new materials for each figure, so a skin put on this stick doesn't reach
  // the defenders' sticks.
  if (auto* shaft = kicker.transform().find("Stick/Shaft")) b.stickMaterial = shaft->gameObject().getComponent<engine::MeshRenderer>()->material;

  // Goals, keepers and defenders.
  GameObject& keepers = e.createObject("Goalkeepers");
  gc.GoalkeeperParent = keepers.handle();
  for (int k = 0; k < kSpotCount; ++k) {
    buildGoal(e, k, d);
    // The boss spot gets two keepers, the second switched off, and both go into the controller's
    // list in that order. With a negative boss index this never matches, and every spot gets one
    // ordinary keeper.
    if (k == d.boss) {
      buildGoalie(e, keepers, &gc.Goalkeepers, k, 1, true);
      buildGoalie(e, keepers, &gc.Goalkeepers, k, 2, false);
    } else {
      buildGoalie(e, keepers, nullptr, k, k, true);
    }
  }
  for (std::size_t n = 0; n < d.defenderSpots.size(); ++n) buildDefender(e, d.defenderSpots[n], int(n));
  for (int k : d.coinSpots) buildCoins(e, k);
  for (const HazardPatch& h : d.hazards) hazard(e, h);

  // The player's own keeper for the duel's keeper turns.
  {
    int spot = d.boss < 0 ? 4 : d.boss;
    GameObject& own = keeper(e, nullptr, "Own Goalkeeper", {0, 0, goalZ(spot) - kKeeperAhead}, Kit{{0.85f, 0.12f, 0.12f, 1}});
    auto& anim = own.addComponent<engine::Animator>(ownKeeperController());
    auto& gkc = own.addComponent<GoalKeeperController>();
    gkc.playerAnimator = anim.handle<engine::Animator>();
    // Hidden until a keeper turn. It stands at the same distance in front of the goal as the
    // opposing keepers, so the two shouldn't be shown together.
    own.setActive(false);
    gc.Goalkeeper = own.handle();
  }

  // Somebody to say "ouch" for the spectators that fall.
  GameObject& hurt = e.createObject("hurt");
  source(hurt, "ouch", 0.9f).playOnAwake = false;

  buildSound(e, d);
  if (d.falling_snow) {
    GameObject& snow = e.createObject("Falling Snow");
    snow.addComponent<FollowCamera>().offset = {0, 30, 60};
    auto& sn = snow.addComponent<engine::ParticleSystem>();
    sn.rate = 30;
    // Enough for a steady fall: 30 flakes a second living 7 seconds make about 210 at a time.
    // Raise this along with the rate or lifetime, or the snow thins out.
    sn.maxParticles = 220;
    sn.emitBox = {110, 0, 110};
    sn.direction = {0, -1, 0};
    sn.speed = 4;
    sn.spread = 15;
    sn.lifetime = 7;
    sn.startSize = sn.endSize = 0.7f;
    sn.startColor = sn.endColor = vec4(1, 1, 1, 0.9f);
  }

  // Optional, so a design may leave it empty. It runs while `building` is still set, which lets
  // decorations register for culling too.
  if (d.decorate) d.decorate(e, d);

  // The one hook where the level scene adds the store.
  addLevelStore(e, *b.canvas, *b.hud, b.puckMaterial, b.stickMaterial);
  buildLoadingScreen(*b.canvas);
  connectSounds(e, *b.canvas);
  // Cleared so that a later onlyNearCamera call can't write into the culler of a scene that may be
  // gone.
  building = nullptr;
}

}  // namespace scenes::levels
