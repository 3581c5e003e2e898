/*
 * Stores keyframes, resolves a controller's names to indices, and steps each enabled animator
 * through its states. Once a frame the service advances its registered animators: each moves its
 * time on, takes at most one transition, then writes the current clip's pose to its targets. Clips
 * and controllers are shared, while parameter values, state and targets belong to the animator.
 * Those targets lie in one flat list, in state order and then track order, so they must be bound
 * again when clips or children change.
 */
#include "engine/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

// ---------------------------------------------------------------- clips

namespace {

// Keeps keys sorted with no two at the same time; valueAt needs both, for its binary search and
// for a divisor that is never zero.
template <class V>
void putKey(std::vector<AnimationClip::Key<V>>& keys, float time, V value) {
  auto it = std::lower_bound(keys.begin(), keys.end(), time,
                             [](const AnimationClip::Key<V>& k, float t) { return k.time < t; });
  if (it != keys.end() && it->time == time)
    it->value = value;
  else
    keys.insert(it, {time, value});
}

// Needs at least one key; sample checks that before calling. Times outside the keys give the first
// or last value.
template <class V, class Mix>
V valueAt(const std::vector<AnimationClip::Key<V>>& keys, float t, Mix mix) {
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // The two tests above leave t strictly inside the range, so b is neither the first key nor the
  // end. With keys at 0 and 2 and t = 0.5, u is 0.25.
  auto b = std::upper_bound(keys.begin(), keys.end(), t,
                            [](float t, const AnimationClip::Key<V>& k) { return t < k.time; });
  auto a = b - 1;
  float u = (t - a->time) / (b->time - a->time);
  return mix(a->value, b->value, u);
}

glm::vec3 lerp3(glm::vec3 a, glm::vec3 b, float u) { return a + (b - a) * u; }
glm::quat slerpq(glm::quat a, glm::quat b, float u) { return glm::slerp(a, b, u); }

}  // namespace

// Tracks stay in the order their paths were first used, which is the order rebind lays out
// targets. The reference holds only until another track is added.
AnimationClip::Track& AnimationClip::track(std::string_view path) {
  for (auto& t : tracks_)
    if (t.path == path) return t;
  tracks_.push_back({});
  tracks_.back().path = std::string(path);
  return tracks_.back();
}

AnimationClip& AnimationClip::position(std::string_view path, float time, glm::vec3 p) {
  putKey(track(path).position, time, p);
  return *this;
}

AnimationClip& AnimationClip::rotation(std::string_view path, float time, glm::quat q) {
  // slerp expects unit quaternions, so keys are normalized once here and not at each sample.
  putKey(track(path).rotation, time, glm::normalize(q));
  return *this;
}

AnimationClip& AnimationClip::euler(std::string_view path, float time, glm::vec3 degrees) {
  putKey(track(path).euler, time, degrees);
  return *this;
}

AnimationClip& AnimationClip::scale(std::string_view path, float time, glm::vec3 s) {
  putKey(track(path).scale, time, s);
  return *this;
}

float AnimationClip::length() const {
  // A positive duration wins even when keys lie beyond it; zero or less falls back to the latest
  // key, and a clip without keys has length 0.
  if (duration_ > 0) return duration_;
  float end = 0;
  auto last = [&](const auto& keys) {
    if (!keys.empty()) end = std::max(end, keys.back().time);
  };
  for (auto& t : tracks_) {
    last(t.position);
    last(t.rotation);
    last(t.euler);
    last(t.scale);
  }
  return end;
}

void AnimationClip::sample(float time, const std::vector<Handle<Transform>>& targets,
                           std::size_t first) const {
  // Track i writes to targets[first + i], so with first = 3 the second track uses slot 4. The loop
  // ends early if the target list is shorter than the tracks.
  for (std::size_t i = 0; i < tracks_.size() && first + i < targets.size(); ++i) {
    Transform* tr = targets[first + i].get();
    if (!tr) continue;
    const Track& k = tracks_[i];
    if (!k.position.empty()) tr->setLocalPosition(valueAt(k.position, time, lerp3));
    // Quaternion keys take precedence when a track holds both kinds.
    if (!k.rotation.empty())
      tr->setLocalRotation(valueAt(k.rotation, time, slerpq));
    else if (!k.euler.empty())
      tr->setLocalRotation(eulerToQuat(valueAt(k.euler, time, lerp3)));
    if (!k.scale.empty()) tr->setLocalScale(valueAt(k.scale, time, lerp3));
  }
}

// ---------------------------------------------------------------- controllers

AnimatorController& AnimatorController::addBool(std::string name, bool defaultValue) {
  parameters_.push_back({std::move(name), ParameterType::Bool, defaultValue});
  // Each add call drops the resolved tables so that the next compiled() rebuilds them. Edits
  // through a returned State or Transition reference do not, so finish those before the controller
  // runs.
  compiled_.reset();
  return *this;
}

AnimatorController& AnimatorController::addTrigger(std::string name) {
  parameters_.push_back({std::move(name), ParameterType::Trigger, false});
  compiled_.reset();
  return *this;
}

AnimatorController::State& AnimatorController::addState(std::string name,
                                                        std::shared_ptr<const AnimationClip> clip) {
  compiled_.reset();
  states_.push_back({std::move(name), std::move(clip), 1.0f, std::nullopt});
  return states_.back();
}

AnimatorController::Transition& AnimatorController::addTransition(std::string from,
                                                                  std::string to) {
  compiled_.reset();
  transitions_.push_back({});
  transitions_.back().from = std::move(from);
  transitions_.back().to = std::move(to);
  return transitions_.back();
}

AnimatorController::Transition& AnimatorController::addAnyStateTransition(std::string to) {
  return addTransition({}, std::move(to));
}

int AnimatorController::stateIndex(std::string_view name) const {
  for (std::size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == name) return int(i);
  return -1;
}

int AnimatorController::parameterIndex(std::string_view name) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].name == name) return int(i);
  return -1;
}

// Resolves names on the first call and caches the result. Transitions naming an unknown state or
// parameter are logged and left out, so advance can index without checking.
const AnimatorController::Compiled& AnimatorController::compiled() const {
  if (compiled_) return *compiled_;
  Compiled c;
  c.defaultState = defaultState.empty() ? (states_.empty() ? -1 : 0) : stateIndex(defaultState);
  if (!defaultState.empty() && c.defaultState < 0) {
    Log::warning("Animator: default state '" + defaultState + "' does not exist");
    c.defaultState = states_.empty() ? -1 : 0;
  }
  auto add = [&](const Transition& t) {
    int from = t.from.empty() ? -1 : stateIndex(t.from);
    int to = stateIndex(t.to);
    // An any-state source and an unknown name both give -1, so the name itself has to be tested to
    // tell them apart.
    if ((!t.from.empty() && from < 0) || to < 0) {
      Log::warning("Animator: transition '" + t.from + "' -> '" + t.to +
                   "' names an unknown state");
      return;
    }
    // Conditions of all transitions share one vector, and each transition owns the range from
    // begin up to its end. If 2 are stored already and this one adds 3, its range is 2 to 5, end
    // excluded.
    std::size_t begin = c.conditions.size();
    for (auto& cond : t.conditions) {
      int p = parameterIndex(cond.parameter);
      if (p < 0) {
        Log::warning("Animator: transition '" + t.from + "' -> '" + t.to +
                     "' uses unknown parameter '" + cond.parameter + "'");
        // Removes the conditions already pushed for the rejected transition.
        c.conditions.resize(begin);
        return;
      }
      c.conditions.push_back(
          {p, parameters_[std::size_t(p)].type == ParameterType::Trigger, cond.value});
    }
    // Without an explicit exit time, a transition with no conditions waits for 1, the end of the
    // state, and one with conditions gets -1, meaning it may fire at once.
    float exit = t.exitTime ? *t.exitTime : (t.conditions.empty() ? 1.0f : -1.0f);
    c.transitions.push_back({from, to, begin, c.conditions.size(), exit, t.canTransitionToSelf});
  };
  // advance takes the first transition that passes, so putting these first gives any-state
  // transitions priority over those of the current state.
  for (auto& t : transitions_)
    if (t.from.empty()) add(t);
  for (auto& t : transitions_)
    if (!t.from.empty()) add(t);
  compiled_ = std::move(c);
  return *compiled_;
}

// ---------------------------------------------------------------- the component

void Animator::setController(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  // The old targets match the previous controller's clips. While disabled the rebinding waits,
  // since onEnable resets as well.
  rt_.bound = false;
  if (isActiveAndEnabled()) reset();
}

void Animator::onEnable() {
  reset();
  if (!rt_.registered) {
    AnimatorSystem::get(engine()).add(*this);
    rt_.registered = true;
  }
}

void Animator::onDisable() {
  if (rt_.registered) {
    // Uses find and not get, so that disabling never creates the service.
    if (auto* s = AnimatorSystem::find(engine())) s->remove(*this);
    rt_.registered = false;
  }
}

// The registered flag makes this do nothing if the component was already disabled.
void Animator::onDestroy() { onDisable(); }

void Animator::rebind() {
  rt_.targets.clear();
  rt_.firstTarget.clear();
  rt_.bound = true;
  if (!controller_) return;
  for (auto& st : controller_->states()) {
    // Pushed for clipless states too, so the index always equals the state index. States with 2,
    // no and 3 tracks give 0, 2, 2 and five targets.
    rt_.firstTarget.push_back(rt_.targets.size());
    if (!st.clip) continue;
    for (auto& tr : st.clip->tracks()) {
      Transform* t = tr.path.empty() ? &transform() : transform().find(tr.path);
      if (!t) {
        Log::warning("Animator on '" + gameObject().name() + "': clip '" + st.clip->name +
                     "' animates '" + tr.path + "', which does not exist");
        // An empty handle keeps the later tracks aligned with their slots; sample skips it.
        rt_.targets.emplace_back();
      } else {
        rt_.targets.push_back(transformHandle(t->gameObject()));
      }
    }
  }
}

// Binds if needed, puts every parameter back to its default and enters the default state at time
// 0. No pose is written until the next advance.
void Animator::reset() {
  if (!rt_.bound) rebind();
  state_ = -1;
  normalized_ = 0;
  if (!controller_) {
    rt_.values.clear();
    return;
  }
  auto& params = controller_->parameters();
  rt_.values.resize(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) rt_.values[i] = params[i].defaultValue;
  enter(controller_->compiled().defaultState, 0);
}

// A parameter of the wrong type counts as missing, so setBool on a trigger logs a warning and
// changes nothing.
int Animator::findParameter(std::string_view name, AnimatorController::ParameterType type,
                            const char* op) const {
  int p = controller_ ? controller_->parameterIndex(name) : -1;
  if (p < 0 || controller_->parameters()[std::size_t(p)].type != type) {
    Log::warning(std::string("Animator.") + op + ": parameter '" + std::string(name) +
                 "' does not exist on '" + gameObject().name() + "'");
    return -1;
  }
  return p;
}

void Animator::setBool(std::string_view name, bool value) {
  int p = findParameter(name, AnimatorController::ParameterType::Bool, "setBool");
  // Before the first reset there are no slots, so the value is dropped; the reset in onEnable
  // would overwrite it anyway.
  if (p >= 0 && std::size_t(p) < rt_.values.size()) rt_.values[std::size_t(p)] = value;
}

bool Animator::getBool(std::string_view name) const {
  int p = findParameter(name, AnimatorController::ParameterType::Bool, "getBool");
  return p >= 0 && std::size_t(p) < rt_.values.size() && rt_.values[std::size_t(p)];
}

void Animator::setTrigger(std::string_view name) {
  int p = findParameter(name, AnimatorController::ParameterType::Trigger, "setTrigger");
  if (p >= 0 && std::size_t(p) < rt_.values.size()) rt_.values[std::size_t(p)] = 1;
}

void Animator::resetTrigger(std::string_view name) {
  int p = findParameter(name, AnimatorController::ParameterType::Trigger, "resetTrigger");
  if (p >= 0 && std::size_t(p) < rt_.values.size()) rt_.values[std::size_t(p)] = 0;
}

bool Animator::isTriggerSet(std::string_view name) const {
  int p = findParameter(name, AnimatorController::ParameterType::Trigger, "isTriggerSet");
  return p >= 0 && std::size_t(p) < rt_.values.size() && rt_.values[std::size_t(p)];
}

// Changes only state and time: parameters and set triggers stay as they are, and the pose follows
// on the next advance.
void Animator::play(std::string_view stateName, float normalizedTime) {
  int s = controller_ ? controller_->stateIndex(stateName) : -1;
  if (s < 0) {
    Log::warning("Animator.play: state '" + std::string(stateName) + "' does not exist on '" +
                 gameObject().name() + "'");
    return;
  }
  if (!rt_.bound) rebind();
  enter(s, normalizedTime);
}

const std::string& Animator::currentStateName() const {
  // Static, so that the returned reference stays valid when there is no state to name.
  static const std::string none;
  if (!controller_ || state_ < 0 || std::size_t(state_) >= controller_->states().size())
    return none;
  return controller_->states()[std::size_t(state_)].name;
}

void Animator::enter(int state, double normalized) {
  state_ = state;
  normalized_ = normalized;
}

bool Animator::loops(int state) const {
  auto& st = controller_->states()[std::size_t(state)];
  if (st.loop) return *st.loop;
  return st.clip && st.clip->loop;
}

float Animator::stateLength(int state) const {
  auto& st = controller_->states()[std::size_t(state)];
  // The lower bound keeps advance from dividing by zero for a clip with no length.
  return st.clip ? std::max(st.clip->length(), 1e-4f) : 1.0f;
}

void Animator::advance(float dt) {
  if (!controller_ || state_ < 0) return;
  const auto& c = controller_->compiled();
  auto& params = controller_->parameters();
  for (std::size_t i = rt_.values.size(); i < params.size(); ++i)  // added since the reset
    rt_.values.push_back(params[i].defaultValue);
  auto& st = controller_->states()[std::size_t(state_)];
  double prev = normalized_;
  // Time is counted in state lengths: 0.5 s at state speed 1 and animator speed 2 in a 2 s clip
  // adds 0.5.
  normalized_ += double(dt) * st.speed * speed / stateLength(state_);
  bool loop = loops(state_);

  for (auto& t : c.transitions) {
    // Skips transitions that belong to another state, and any-state ones leading to the current
    // state unless they allow it. Without the latter, a bool that stays true would restart its
    // state every frame.
    if (t.from >= 0 ? t.from != state_ : (t.to == state_ && !t.toSelf)) continue;
    if (t.exitTime >= 0) {
      bool reached;
      // With exit time 0.75, going from 1.7 to 1.8 compares floor(1.05) = 1 with floor(0.95) = 0
      // and passes; 1.8 to 1.9 gives 1 both times and does not. Exit times of 1 or more count
      // whole loops, so 2.5 passes from two and a half loops on.
      if (loop && t.exitTime < 1)  // checked once per loop, as the time passes it
        reached = std::floor(normalized_ - t.exitTime) > std::floor(prev - t.exitTime);
      else
        reached = normalized_ >= t.exitTime;
      if (!reached) continue;
    }
    // Stays true for a transition without conditions, which then depends on its exit time alone.
    bool hold = true;
    for (std::size_t i = t.condBegin; i < t.condEnd && hold; ++i) {
      auto& cond = c.conditions[i];
      bool v = rt_.values[std::size_t(cond.parameter)] != 0;
      hold = cond.trigger ? v : v == cond.value;
    }
    if (!hold) continue;
    // Triggers are cleared only once the transition fires, so one set early stays set until the
    // exit time is reached. Other triggers are untouched.
    for (std::size_t i = t.condBegin; i < t.condEnd; ++i)
      if (c.conditions[i].trigger) rt_.values[std::size_t(c.conditions[i].parameter)] = 0;
    // The new state starts at 0 without the time left over from the old one, and is sampled below
    // in this same step.
    enter(t.to, 0);
    break;
  }
  sampleCurrent();
}

void Animator::sampleCurrent() {
  auto& st = controller_->states()[std::size_t(state_)];
  // States added to the controller since the last rebind have no targets yet, so nothing is
  // written for them.
  if (!st.clip || std::size_t(state_) >= rt_.firstTarget.size()) return;
  // At 2.25 a looping state samples at 0.25 of its clip, while a one-shot state holds its end pose
  // at 1.
  double n = loops(state_) ? normalized_ - std::floor(normalized_) : std::min(normalized_, 1.0);
  st.clip->sample(float(n) * st.clip->length(), rt_.targets, rt_.firstTarget[std::size_t(state_)]);
}

// ---------------------------------------------------------------- the service

AnimatorSystem* AnimatorSystem::find(Engine& e) { return e.service<AnimatorSystem>(); }

// Creates the service when the first animator of an engine is enabled.
AnimatorSystem& AnimatorSystem::get(Engine& e) {
  if (auto* s = find(e)) return *s;
  return e.addService(std::make_unique<AnimatorSystem>());
}

void AnimatorSystem::add(Animator& a) { active_.push_back(&a); }

void AnimatorSystem::remove(Animator& a) { std::erase(active_, &a); }

void AnimatorSystem::afterUpdate() {
  if (active_.empty()) return;
  // Read from the first animator, which is why an empty list returns before this line.
  float dt = active_.front()->engine().deltaTime();
  for (std::size_t i = 0; i < active_.size(); ++i) active_[i]->advance(dt);
}

}  // namespace engine
