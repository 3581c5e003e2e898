#pragma once
// Keyframe clips, animation state machines and the component that runs them.
//
// A clip moves the local position, rotation and scale of named children (by
// path "a/b" below the animated object; "" is the object itself). A controller
// is a set of states (each playing one clip) and transitions between them on
// bool and trigger parameters. Clips and controllers are immutable once in use
// and shared between clones; each Animator keeps its own parameters and state.

#include <deque>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/service.h"

namespace engine {

class Engine;

class AnimationClip {
 public:
  template <class V>
  struct Key {
    float time;
    V value;
  };
  // The keys of one child. A rotation track holds quaternion keys or Euler keys
  // (degrees, interpolated angle by angle so a key can turn past 180°), not both.
  struct Track {
    std::string path;
    std::vector<Key<glm::vec3>> position;
    std::vector<Key<glm::quat>> rotation;
    std::vector<Key<glm::vec3>> euler;
    std::vector<Key<glm::vec3>> scale;
  };

  explicit AnimationClip(std::string name = {}, float duration = 0, bool loop = false)
      : name(std::move(name)), loop(loop), duration_(duration) {}

  std::string name;
  bool loop = false;

  // Keys may be added in any order; a second key at the same time replaces the first.
  AnimationClip& position(std::string_view path, float time, glm::vec3 p);
  AnimationClip& rotation(std::string_view path, float time, glm::quat q);
  AnimationClip& euler(std::string_view path, float time, glm::vec3 degrees);
  AnimationClip& scale(std::string_view path, float time, glm::vec3 s);

  // The set duration, or the last key's time when none was set.
  float length() const;
  void setDuration(float seconds) { duration_ = seconds; }
  const std::vector<Track>& tracks() const { return tracks_; }

  // Writes the pose at `time` seconds (clamped to the keys) into the targets,
  // one per track in track order; empty targets are skipped.
  void sample(float time, const std::vector<Handle<Transform>>& targets, std::size_t first) const;

 private:
  Track& track(std::string_view path);
  float duration_ = 0;
  std::vector<Track> tracks_;
};

class AnimatorController {
 public:
  enum class ParameterType { Bool, Trigger };
  struct Parameter {
    std::string name;
    ParameterType type;
    bool defaultValue;
  };
  struct State {
    std::string name;
    std::shared_ptr<const AnimationClip> clip;  // none: an empty state lasting 1 s
    float speed = 1;
    std::optional<bool> loop;  // unset: the clip's own flag
  };
  struct Condition {
    std::string parameter;
    // Bool parameters: the value it must have. Triggers: ignored (must be set).
    bool value = true;
  };
  struct Transition {
    std::string from;  // empty: from any state
    std::string to;
    std::vector<Condition> conditions;
    // Normalized time of the source state from which the transition may fire.
    // A transition with neither conditions nor exit time fires at the end (1).
    std::optional<float> exitTime;
    bool canTransitionToSelf = false;  // any-state transitions only

    Transition& when(std::string parameter, bool value = true) {
      conditions.push_back({std::move(parameter), value});
      return *this;
    }
    Transition& exitAt(float normalizedTime) {
      exitTime = normalizedTime;
      return *this;
    }
  };

  AnimatorController& addBool(std::string name, bool defaultValue = false);
  AnimatorController& addTrigger(std::string name);
  // The first state added is the default unless defaultState names another.
  State& addState(std::string name, std::shared_ptr<const AnimationClip> clip = nullptr);
  Transition& addTransition(std::string from, std::string to);
  Transition& addAnyStateTransition(std::string to);
  std::string defaultState;

  const std::vector<Parameter>& parameters() const { return parameters_; }
  const std::deque<State>& states() const { return states_; }
  const std::deque<Transition>& transitions() const { return transitions_; }
  int stateIndex(std::string_view name) const;      // -1 when unknown
  int parameterIndex(std::string_view name) const;  // -1 when unknown

  // Indices resolved once for every animator that runs this controller.
  struct Compiled {
    struct Cond {
      int parameter;
      bool trigger;
      bool value;
    };
    struct Trans {
      int from;  // -1: any state
      int to;
      std::size_t condBegin, condEnd;
      float exitTime;  // < 0: none
      bool toSelf;
    };
    std::vector<Cond> conditions;
    std::vector<Trans> transitions;  // any-state ones first, then in the order added
    int defaultState = -1;
  };
  const Compiled& compiled() const;

 private:
  std::vector<Parameter> parameters_;
  // Deques: states and transitions are handed out by reference while building.
  std::deque<State> states_;
  std::deque<Transition> transitions_;
  mutable std::optional<Compiled> compiled_;
};

// Runs a controller on its object, advanced every frame by game time after the
// per-frame callbacks (so parameters set in `update` act in the same frame and
// `lateUpdate` sees the new pose). Transitions are instant. Disabling the
// component freezes the pose; enabling it again starts over in the default
// state with the parameters at their defaults.
class Animator : public Component {
 public:
  Animator() = default;
  explicit Animator(std::shared_ptr<const AnimatorController> controller)
      : controller_(std::move(controller)) {}
  Animator(const Animator& o) : Component(o), speed(o.speed), controller_(o.controller_) {}

  void setController(std::shared_ptr<const AnimatorController> controller);
  const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  bool isTriggerSet(std::string_view name) const;

  // Switches to the state at once (from normalizedTime of it); unknown names are
  // logged and ignored.
  void play(std::string_view stateName, float normalizedTime = 0);
  // Empty when there is no controller.
  const std::string& currentStateName() const;
  bool isInState(std::string_view name) const { return currentStateName() == name; }
  // Time in the current state divided by its length; past 1 once a one-shot
  // state has ended, and counting loops in a looping one.
  float normalizedTime() const { return float(normalized_); }

  // Resolves the clips' child paths again (after children were added or renamed).
  void rebind();
  // One step of `dt` seconds of game time; the animator service calls this.
  void advance(float dt);

  float speed = 1;  // multiplies every state's speed

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  struct Runtime {
    Runtime() = default;
    Runtime(const Runtime&) {}  // a clone starts fresh
    Runtime& operator=(const Runtime&) { return *this; }
    std::vector<unsigned char> values;  // one per parameter
    std::vector<Handle<Transform>> targets;
    std::vector<std::size_t> firstTarget;  // per state, into targets
    bool bound = false;
    bool registered = false;
  };
  int findParameter(std::string_view name, AnimatorController::ParameterType type,
                    const char* op) const;
  void reset();
  void enter(int state, double normalized);
  void sampleCurrent();
  bool loops(int state) const;
  float stateLength(int state) const;

  std::shared_ptr<const AnimatorController> controller_;
  int state_ = -1;
  double normalized_ = 0;
  Runtime rt_;
};

// Advances every enabled animator once a frame.
class AnimatorSystem : public Service {
 public:
  static AnimatorSystem& get(Engine& e = Engine::current());
  static AnimatorSystem* find(Engine& e);
  void afterUpdate() override;
  void add(Animator& a);
  void remove(Animator& a);

 private:
  std::vector<Animator*> active_;  // not owned: each removes itself when disabled
};

}  // namespace engine
