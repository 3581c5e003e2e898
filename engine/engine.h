#pragma once
// The engine: owns the scene objects, runs the frame loop, the timed sequences,
// scene loading, and the services that plug into the frame.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/application.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/service.h"

namespace engine {

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine the calling code runs in (the most recently created one alive).
  static Engine& current();
  static bool exists();

  // ---- frame loop ----
  // Runs one frame; realDelta is the wall-clock time since the previous frame.
  void step(double realDelta);
  void stepSeconds(double seconds, double frameDelta = 1.0 / 60.0);
  void stepFrames(int frames, double frameDelta = 1.0 / 60.0);

  // ---- time ----
  double timeScale() const { return timeScale_; }
  void setTimeScale(double s) { timeScale_ = s < 0 ? 0 : s; }
  float deltaTime() const { return inFixedStep_ ? float(fixedDelta_) : float(delta_); }
  float unscaledDeltaTime() const { return float(unscaledDelta_); }
  double time() const { return inFixedStep_ ? fixedTime_ : gameTime_; }
  double realtimeSinceStartup() const { return realTime_; }
  double fixedDeltaTime() const { return fixedDelta_; }
  std::uint64_t frameCount() const { return frameCount_; }
  double maximumDeltaTime = 0.25;  // longest game-time step one frame may take

  // ---- services and platform ----
  Input& input() { return input_; }
  Random& random() { return random_; }
  Application& application() { return application_; }
  Preferences& prefs();
  void setPreferences(std::unique_ptr<Preferences> p) { prefs_ = std::move(p); }
  int screenWidth = 1280;
  int screenHeight = 720;
  // The share of the screen's pixels the 3D view is drawn at (then scaled up;
  // the interface is always drawn at full size). 0: the renderer lowers it
  // while frames take longer than their budget.
  float renderScale = 1.0f;

  template <class S>
  S& addService(std::unique_ptr<S> s) {
    S& ref = *s;
    services_.push_back(std::move(s));
    return ref;
  }
  template <class S>
  S* service() const {
    // Found once by a walk of casts, then kept per type: services are only added
    // (at the end, so the first match stays first) until the engine goes.
    const std::size_t slot = serviceSlot<S>();
    if (slot < serviceCache_.size() && serviceCache_[slot]) return static_cast<S*>(serviceCache_[slot]);
    for (auto& s : services_)
      if (auto* t = dynamic_cast<S*>(s.get())) {
        if (slot >= serviceCache_.size()) serviceCache_.resize(slot + 1, nullptr);
        serviceCache_[slot] = t;
        return t;
      }
    return nullptr;
  }

  // ---- objects ----
  GameObject& createObject(std::string name, GameObject* parent = nullptr);
  // Deep copy with its components; references into the copied subtree point at
  // the copies, others are kept.
  GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);
  // Deferred to the end of the frame.
  void destroy(GameObject& object, double delaySeconds = 0);
  void destroy(Component& component);
  void dontDestroyOnLoad(GameObject& object);

  const std::vector<std::shared_ptr<GameObject>>& roots() const { return roots_; }
  GameObject* find(std::string_view name) const;  // active objects only
  template <class T>
  T* findObjectOfType(bool includeInactive = false) const {
    for (auto& r : roots_)
      if (auto* t = r->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& r : roots_)
      for (auto* t : r->getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
  }

  // ---- scenes ----
  void addScene(std::string name, SceneBuilder build);
  // A scene opened by its name only (a development scene): it has an index
  // past the build order, so counting along the build order never reaches it.
  void addNamedScene(std::string name, SceneBuilder build);
  // Scenes in the build order (named-only ones not counted).
  int sceneCount() const { return buildOrder_; }
  int sceneIndex(std::string_view name) const;  // -1 when unknown
  int activeSceneIndex() const { return activeScene_; }
  std::string activeSceneName() const;
  // Replaces the scene at the end of this frame.
  void loadScene(int buildIndex);
  void loadScene(std::string_view name);
  std::shared_ptr<SceneLoad> loadSceneAsync(int buildIndex);
  // How long an asynchronous load takes to read in, in real seconds.
  double asyncLoadSeconds = 0.25;
  // Builds a scene right now, outside any frame (tests and start-up).
  void openScene(int buildIndex);
  // Creates objects without waking them until the returned guard ends.
  class BuildGuard {
   public:
    explicit BuildGuard(Engine& e) : e_(&e) { ++e_->suspended_; }
    ~BuildGuard();
    BuildGuard(const BuildGuard&) = delete;
    BuildGuard& operator=(const BuildGuard&) = delete;

   private:
    Engine* e_;
  };

  // ---- messages ----
  // Calls operation on the components of the active object with that name; any
  // thread may post, delivery is on the main thread at the start of a frame.
  void postMessage(std::string objectName, std::string operation, std::string argument);
  bool sendMessage(std::string_view objectName, std::string_view operation,
                   std::string_view argument);
  // Runs the call on the main thread at the start of the next frame; any thread.
  void runOnMainThread(std::function<void()> call);
  // For threads that may outlive the engine: posting through an expired queue
  // simply drops the call.
  class CallQueue {
   public:
    void post(std::function<void()> call) {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
    }

   private:
    friend class Engine;
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
  };
  std::weak_ptr<CallQueue> mainThreadQueue() const { return calls_; }

  // ---- application ----
  void setFocus(bool focused);
  void quit();  // raises quit callbacks and asks the loop to end

  // ---- internals used by objects and components ----
  void componentAttached(Component& c);
  void activationChanged(GameObject& root);
  void componentEnabledChanged(Component& c);
  SequenceHandle startSequence(Component& owner, Sequence seq);
  void stopSequences(Component& owner);
  void stopSequence(SequenceState& s);

 private:
  friend class GameObject;
  friend class Transform;
  void runFixedSteps();
  void runStarts();
  void runUpdates();
  void runLateUpdates();
  void resumeSequences();
  void resume(const std::shared_ptr<SequenceState>& s);
  bool ready(const Wait& w) const;
  void finishSequence(SequenceState& s);
  void runDestroys();
  void runSceneSwitch();
  void switchScene(int index);
  void destroyNow(GameObject& object);
  void refreshActive(GameObject& object, bool parentActive, std::vector<Component*>& woke,
                     std::vector<Component*>& enabled, std::vector<Component*>& disabled);
  void applyActivation(std::vector<Component*>& woke, std::vector<Component*>& enabled,
                       std::vector<Component*>& disabled);
  void place(GameObject& object);
  void compactRegistry();
  void unregister(Component& c);
  template <class Call>
  void runCalls(int kind, Call call);
  void deliverMessages();
  void removeRoot(GameObject& object);

  static Engine* current_;
  Engine* previous_ = nullptr;

  double timeScale_ = 1, delta_ = 0, unscaledDelta_ = 0, gameTime_ = 0, realTime_ = 0;
  double fixedDelta_ = 0.02, fixedTime_ = 0, fixedAccumulator_ = 0;
  bool inFixedStep_ = false;
  std::uint64_t frameCount_ = 0;

  Input input_;
  Random random_;
  Application application_;
  std::unique_ptr<Preferences> prefs_;
  std::vector<std::unique_ptr<Service>> services_;
  mutable std::vector<void*> serviceCache_;  // by serviceSlot<S>(): what service<S>() found
  static inline std::atomic<std::size_t> nextServiceSlot_{0};
  template <class S>
  static std::size_t serviceSlot() {
    static const std::size_t slot = nextServiceSlot_++;
    return slot;
  }

  std::vector<std::shared_ptr<GameObject>> roots_;
  std::vector<Component*> registry_;  // every live component, in creation order
  std::size_t registryHoles_ = 0;
  // The components whose type has update, late update or fixed step, each in
  // creation order: the frame loops pass over no data-only component. A
  // destroyed one leaves a hole until the list is compacted.
  struct CallList {
    std::vector<Component*> items;
    std::size_t holes = 0;
  };
  CallList callLists_[3];
  // The lists of one activation change, kept for reuse: the callbacks it runs
  // may change activation again, so each depth of nesting has its own.
  struct ActivationLists {
    std::vector<Component*> woke, enabled, disabled;
  };
  std::vector<std::unique_ptr<ActivationLists>> activationLists_;
  std::size_t activationDepth_ = 0;
  struct ActivationLease;
  std::vector<Component*> startQueue_;
  std::vector<std::shared_ptr<SequenceState>> sequences_;
  std::vector<std::shared_ptr<SequenceState>> resumeList_;  // reused each frame
  struct TimedDestroy {
    std::weak_ptr<GameObject> object;
    double at;
  };
  std::vector<std::weak_ptr<GameObject>> destroyQueue_;
  std::vector<TimedDestroy> timedDestroys_;
  std::vector<std::weak_ptr<Component>> componentDestroyQueue_;
  int suspended_ = 0;

  std::vector<SceneEntry> buildList_;  // the build order, then named-only scenes
  int buildOrder_ = 0;
  int activeScene_ = -1;
  int pendingScene_ = -1;
  std::shared_ptr<SceneLoad> asyncLoad_;

  std::shared_ptr<CallQueue> calls_ = std::make_shared<CallQueue>();
};

// Unity-style static access to the current engine's clock.
struct Time {
  static float deltaTime() { return Engine::current().deltaTime(); }
  static float unscaledDeltaTime() { return Engine::current().unscaledDeltaTime(); }
  static double time() { return Engine::current().time(); }
  static double realtimeSinceStartup() { return Engine::current().realtimeSinceStartup(); }
  static double timeScale() { return Engine::current().timeScale(); }
  static void setTimeScale(double s) { Engine::current().setTimeScale(s); }
  static double fixedDeltaTime() { return Engine::current().fixedDeltaTime(); }
  static std::uint64_t frameCount() { return Engine::current().frameCount(); }
};

}  // namespace engine
