// Level 4: an open-air stadium on grass: a herd stampedes across between the
// spots, walkers stroll by and spectators by the touchline fall when hit.
#include "engine/animator.h"
#include "scenes/asset_sounds.h"
#include "engine/physics.h"
#include "game/Ambience.h"
#include "scenes/figures.h"
#include "scenes/levels/decor.h"
#include "scenes/levels/levels.h"

namespace scenes::levels {

namespace {

// Builds the controller on the first call and hands the same one to every spectator; it is const,
// so no spectator can alter it for the others.
std::shared_ptr<const engine::AnimatorController> fallController() {
  static const auto c = [] {
    auto clip = std::make_shared<engine::AnimationClip>("Fall", 0.5f);
    // The pitch goes from 0 to -85 within half a second. The yaw of 90 repeats the one decorate
    // gives each spectator, so the figure does not turn as it starts to fall.
    clip->euler("", 0.0f, {0, 90, 0}).euler("", 0.5f, {-85, 90, 0});
    auto ctl = std::make_shared<engine::AnimatorController>();
    ctl->addTrigger("fall");
    ctl->addState("Stand");
    // Played once, so the figure stays down; a looping clip would stand it up and drop it again.
    ctl->addState("Fallen", clip).loop = false;
    // No transition leads back to Stand, so a second trigger finds nothing to do.
    ctl->addTransition("Stand", "Fallen").when("fall");
    return ctl;
  }();
  return c;
}

void decorate(engine::Engine& e, const LevelDesign&) {
  auto stripe = material({0.3f, 0.62f, 0.25f, 1});
  auto chalk = material({0.95f, 0.95f, 0.95f, 1});
  for (int k = 0; k < kSpotCount; ++k) {
    float z = spotZ(k);
    stand(e, -80, z + 60, 180, 4, std::uint32_t(300 + k * 11));
    stand(e, 80, z + 60, 180, 4, std::uint32_t(500 + k * 11));
    // s takes 0, 2 and 4, which centres the stripes at z - 40, z + 80 and z + 200.
    for (int s = 0; s < 5; s += 2)
      prop(e, "Mow Stripe", "box", {0, 0.02f, z - 40 + 60.0f * float(s)}, {120, 0.02f, 30}, stripe)
          .getComponent<engine::MeshRenderer>()
          ->castShadows = false;
    // The chalk lies at 0.03, a little above the stripes at 0.02, since the two overlap and would
    // flicker at equal height.
    for (float x : {-50.0f, 50.0f})
      prop(e, "Touchline", "box", {x, 0.03f, z + 80}, {0.6f, 0.02f, 314}, chalk)
          .getComponent<engine::MeshRenderer>()
          ->castShadows = false;

    // A herd running across the pitch between this spot's goal and the next shot.
    for (int b = 0; b < 3; ++b) {
      // The three start at x = 70, 79 and 88 and 7 apart in z, so they run staggered and not in a
      // line.
      auto& bison = makeAnimal(e, nullptr, {70.0f + 9.0f * float(b), 0, z + 150.0f + 7.0f * float(b % 3)},
                               Animal::Bison);
      bison.setName("Bison");
      bison.transform().setLocalScale(glm::vec3(kFigureScale * 0.9f));
      bison.transform().setEulerAngles({0, -90, 0});
      auto& run = bison.addComponent<movebisons>();
      run.Xvalue = -200;
      run.ifValue = -75;
      // All three pass the same z and not their own, so the herd counts as near or far together.
      onlyNearCamera(bison, z + 150.0f);
    }
    // Walkers along the far touchline; a hit stops them.
    auto& walker = makePlayer(e, nullptr, {45, 0, z + 20}, Kit{{0.9f, 0.6f, 0.1f, 1}});
    walker.setName("Walker");
    walker.transform().setLocalScale(glm::vec3(kFigureScale * 0.9f));
    walker.transform().setEulerAngles({0, -90, 0});
    auto& walk = walker.addComponent<navmeshwalk>();
    walk.Xvalue = -200;
    walk.ifValue = -45;
    auto& wc = walker.addComponent<engine::CapsuleCollider>();
    wc.setRadius(0.5f);
    wc.setHeight(1.8f);
    // Half the height of 1.8, so the capsule stands on the figure's origin at its feet.
    wc.setCenter({0, 0.9f, 0});
    wc.setIsTrigger(true);
    walker.addComponent<scriptdisable>();
    onlyNearCamera(walker, z + 20.0f);

    // Spectators standing by the touchline, where a hard curve passes.
    for (int s = 0; s < 3; ++s) {
      // Sides alternate: s = 0, 1, 2 gives x = -27, 29 and -31, each 9 further along the pitch.
      float side = s % 2 == 0 ? -1.0f : 1.0f;
      auto& fan = makeSpectator(e, nullptr, {side * (27.0f + 2.0f * float(s)), 0, z + 30.0f + 9.0f * float(s)},
                                std::uint32_t(40 + k * 3 + s));
      fan.setName("Spectator");
      fan.transform().setLocalScale(glm::vec3(kFigureScale * 0.85f));
      fan.transform().setEulerAngles({0, 90, 0});
      auto& cap = fan.addComponent<engine::CapsuleCollider>();
      cap.setRadius(0.6f);
      cap.setHeight(1.8f);
      cap.setCenter({0, 0.9f, 0});
      cap.setIsTrigger(true);
      fan.addComponent<engine::Animator>(fallController());
      fan.addComponent<fallAnimation>();
      onlyNearCamera(fan, z + 30.0f);
    }
  }
  // The herd's hooves, heard along the pitch.
  engine::GameObject& hooves = e.createObject("Stampede Sound");
  // One object for the whole level, made outside the loop over the spots.
  hooves.transform().setPosition({0, 0, 150});
  hooves.addComponent<playatplacelvl2>().clip = assetClip("stampede");
}

}  // namespace

LevelDesign stadium() {
  LevelDesign d;
  d.name = "stadium";
  d.title = "STADIUM";
  d.number = 4;
  d.multi = 2;
  d.multiCoin = 3;
  d.boss = 4;
  d.groundTexture = "grass";
  d.groundTiling = {12, 120};
  d.boards = false;
  d.skyTop = {0.2f, 0.45f, 0.85f};
  d.skyHorizon = {0.75f, 0.86f, 0.97f};
  d.ambient = {0.4f, 0.42f, 0.45f};
  // No spot is in both this list and coinSpots.
  d.defenderSpots = {1, 3};
  d.coinSpots = {0, 2};
  d.ambience = "crowd_loop";
  d.decorate = decorate;
  return d;
}

}  // namespace scenes::levels
