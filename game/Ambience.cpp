/*
 * Moves, spins, spawns and silences the scenery of a level through small independent components.
 * Two walkers share loopAlongPitch, which works from the start point they recorded in start, and
 * two sound components run an endless play-and-wait sequence. The contact handlers filter by tag
 * before they act. Positional clips go through playAt, which applies the player's effects volume.
 */
#include "game/Ambience.h"

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "game/DataController.h"
#include "game/GameplayPhysics.h"

namespace {
void loopAlongPitch(engine::Transform& t, glm::vec3 startpos, float ifValue, float Xvalue,
                    float speed) {
  glm::vec3 p = t.position();
  // The jump back is tested before the step and ends the frame. Xvalue has to lie below ifValue,
  // or the walker never gets far enough to loop.
  if (p.x < ifValue) {
    t.setPosition(startpos);
    return;
  }
  // The target keeps the current y and z, so only x changes; at speed 20 and a 0.05 s frame the
  // step is 1 unit.
  t.setPosition(gameplay::moveTowards(p, {Xvalue, p.y, p.z}, speed * engine::Time::deltaTime()));
}

// Height is replaced by 0: a walker placed at y = 2 comes back at y = 0 after its first loop.
glm::vec3 startOf(engine::Transform& t) {
  glm::vec3 p = t.position();
  return {p.x, 0.0f, p.z};
}

// Full volume, as far as the player's effects volume goes.
void playAt(engine::Engine& e, const std::shared_ptr<engine::AudioClip>& clip, glm::vec3 at) {
  float volume = 1.0f;
  if (auto* data = DataController::instance()) volume = data->sfxVolume();
  if (clip) engine::AudioSystem::get(e).playClipAtPoint(clip, at, volume);
}
}  // namespace

void movebisons::start() {
  startpos = startOf(transform());
}
void movebisons::update() {
  loopAlongPitch(transform(), startpos, ifValue, Xvalue, kSpeed);
}

void navmeshwalk::start() {
  startpos = startOf(transform());
}
void navmeshwalk::update() {
  loopAlongPitch(transform(), startpos, ifValue, Xvalue, kSpeed);
}

void instantiatewalk::onTriggerEnter(engine::GameObject& other) {
  if (!other.compareTag("instanwalk") || !Walk1) return;
  engine::GameObject& walker = engine().instantiate(*Walk1);
  walker.transform().setPosition({17.48f, 0.0f, 261.0754f});
  // glm takes w first, so this is the identity: the walker faces the same way whatever the
  // prefab's rotation.
  walker.transform().setRotation(glm::quat(1, 0, 0, 0));
}

void rotateWalking::start() {
  x = transform().position().x;
}

void rotateWalking::update() {
  // x was read once in start, so walking on does not change the outcome; a match sets the same
  // angles again every frame.
  if (x == -18.4f) transform().setEulerAngles({0.0f, -270.0f, 0.0f});
}

void RoatateNegative::update() {
  if (Roatate) Roatate->transform().rotate({0.0f, -70.0f * engine::Time::deltaTime(), 0.0f});
}

void playatplacelvl2::start() {
  startSequence(Repeat());
}

engine::Sequence playatplacelvl2::Repeat() {
  for (;;) {
    glm::vec3 p = transform().position();
    // Read anew each round: x and y follow the object while the two z values stay fixed.
    playAt(engine(), clip, {p.x, p.y, 253.8f});
    playAt(engine(), clip, {p.x, p.y, 1213.4f});
    co_await engine::WaitForSeconds{kAmbienceRepeatSeconds};
  }
}

void audioatplace::start() {
  startSequence(Repeat());
}

engine::Sequence audioatplace::Repeat() {
  for (;;) {
    playAt(engine(), clip, {XValue, Yvalue, Zvalue});
    co_await engine::WaitForSeconds{kAmbienceRepeatSeconds};
  }
}

void BisonRunSound::PlaySound() {
  if (auto* s = gameObject().getComponent<engine::AudioSource>()) s->play();
}

void BisonRunSound::StopSound() {
  if (auto* s = gameObject().getComponent<engine::AudioSource>()) s->stop();
}

void scriptdisable::onCollisionEnter(const engine::Collision& collision) {
  if (collision.other) hitBy(*collision.other);
}

void scriptdisable::onTriggerEnter(engine::GameObject& other) {
  hitBy(other);
}

void scriptdisable::hitBy(const engine::GameObject& other) {
  if (!other.compareTag("Player")) return;
  // Only the walking component is switched off; the object itself stays in the scene.
  if (auto* walk = gameObject().getComponent<navmeshwalk>()) walk->setEnabled(false);
}

void stopsound::onTriggerEnter(engine::GameObject& other) {
  if (other.compareTag("Inst") && stampedeSound) stampedeSound->setActive(false);
}

void fallAnimation::start() {
  if (auto* a = gameObject().getComponent<engine::Animator>())
    fallAnim = a->handle<engine::Animator>();
  // The cry belongs to a separate object named "hurt"; without it the fall is silent.
  if (auto* hurt = engine().find("hurt"))
    if (auto* s = hurt->getComponent<engine::AudioSource>())
      ouch = s->handle<engine::AudioSource>();
}

void fallAnimation::onTriggerEnter(engine::GameObject& other) {
  if (!other.compareTag("Player")) return;
  if (ouch) ouch->play();
  if (fallAnim) fallAnim->setTrigger("fall");
  // It falls once: without its collider nothing reaches it again.
  if (auto* c = gameObject().getComponent<engine::CapsuleCollider>()) c->setEnabled(false);
}
