/*
 * Runs the game loop and owns the object tree, the services and the scene list. Each step delivers
 * queued calls, samples input, runs fixed steps, starts, updates and late updates, and only then
 * carries out queued destroys and scene switches. Activation changes are first collected into
 * lists and then applied as onDisable, awake and onEnable, with start left to the queue that the
 * frame empties. Components are also held as raw pointers in a registry and in per-call lists,
 * where a destroyed one leaves a null hole until the end-of-frame compaction.
 */
#include "engine/engine.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

Engine* Engine::current_ = nullptr;

// Engines nest: the newest becomes current and its destructor restores the one before, so they
// must be destroyed in reverse order of creation.
Engine::Engine() : previous_(current_) { current_ = this; }

Engine::~Engine() {
  // Scene objects go first: their callbacks may still use the services.
  while (!roots_.empty()) {
    // destroyNow normally removes the root from roots_, but returns early for an object already
    // marked destroyed. The pop below covers that case, without which this loop would not end.
    auto root = roots_.back();
    destroyNow(*root);
    if (!roots_.empty() && roots_.back() == root) roots_.pop_back();
  }
  for (auto& s : sequences_)
    if (!s->done) finishSequence(*s);
  sequences_.clear();
  // A service going may still look up those left (and none of those gone).
  while (!services_.empty()) {
    serviceCache_.clear();
    services_.pop_back();
  }
  serviceCache_.clear();
  current_ = previous_;
}

Engine& Engine::current() {
  if (!current_) throw std::logic_error("no engine is running");
  return *current_;
}

bool Engine::exists() { return current_ != nullptr; }

Preferences& Engine::prefs() {
  if (!prefs_) prefs_ = std::make_unique<Preferences>(":memory:");
  return *prefs_;
}

// ---------------------------------------------------------------- the frame

void Engine::step(double realDelta) {
  if (realDelta < 0) realDelta = 0;
  ++frameCount_;
  unscaledDelta_ = realDelta;
  realTime_ += realDelta;
  // The clamp comes before the scale: with a maximum of 0.1 and a time scale of 2, a frame of 0.5
  // s advances game time by 0.2 s. The unscaled clock above keeps the full 0.5 s.
  delta_ = std::min(realDelta, maximumDeltaTime) * timeScale_;
  gameTime_ += delta_;

  for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->frameStart();
  deliverMessages();
  input_.sample();
  for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->inputSampled();
  runFixedSteps();
  runStarts();
  runUpdates();
  resumeSequences();
  for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->afterUpdate();
  runLateUpdates();
  for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->lateUpdate();
  runDestroys();
  runSceneSwitch();
  compactRegistry();
  for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->render();
}

void Engine::stepSeconds(double seconds, double frameDelta) {
  // Rounds to the nearest whole frame, so 1 s at 0.3 s per frame runs 3 frames and covers 0.9 s.
  int frames = int(seconds / frameDelta + 0.5);
  stepFrames(frames, frameDelta);
}

void Engine::stepFrames(int frames, double frameDelta) {
  for (int i = 0; i < frames; ++i) step(frameDelta);
}

void Engine::runFixedSteps() {
  // Time left over carries into the next frame: with a fixed step of 0.02, a delta of 0.05 gives
  // two steps and leaves 0.01. The small tolerance in the loop keeps rounding error from delaying
  // a step that is due.
  fixedAccumulator_ += delta_;
  int steps = 0;
  // A long frame catches up a bounded number of steps rather than spiralling.
  while (fixedAccumulator_ + 1e-9 >= fixedDelta_ && steps < 10) {
    fixedAccumulator_ -= fixedDelta_;
    ++steps;
    inFixedStep_ = true;
    fixedTime_ += fixedDelta_;
    runCalls(2, [](Component& c) { c.fixedUpdate(); });
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->fixedStep(float(fixedDelta_));
    inFixedStep_ = false;
  }
  // At the limit the backlog is dropped, so the next frame does not start already behind.
  if (steps == 10) fixedAccumulator_ = 0;
}

void Engine::runStarts() {
  // Indexed, with the size read anew each time, because a start may enable further components and
  // append them to this queue; those start in the same frame.
  for (std::size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i];
    if (c->destroyed_) continue;
    // Cleared even if the component turns out to be inactive, so that enabling it later can queue
    // it again.
    c->startQueued_ = false;
    if (!c->started_ && c->isActiveAndEnabled()) {
      c->started_ = true;
      c->start();
    }
  }
  startQueue_.clear();
}

// Components added during the loop wait for the next frame.
template <class Call>
void Engine::runCalls(int kind, Call call) {
  // Kinds 0, 1 and 2 are update, lateUpdate and fixedUpdate. The list may grow or get null holes
  // while calls run, but it is compacted only later in the frame, so the positions below n stay
  // put.
  const std::vector<Component*>& list = callLists_[kind].items;
  std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (c && c->started_ && c->isActiveAndEnabled()) call(*c);
  }
}

void Engine::runUpdates() {
  runCalls(0, [](Component& c) { c.update(); });
}

void Engine::runLateUpdates() {
  runCalls(1, [](Component& c) { c.lateUpdate(); });
}

// ---------------------------------------------------------------- objects

GameObject& Engine::createObject(std::string name, GameObject* parent) {
  auto obj = std::make_shared<GameObject>(*this, std::move(name));
  // The reference is taken before the pointer is moved into the list that will own the object.
  GameObject& ref = *obj;
  ref.parent_ = parent;
  if (parent)
    parent->children_.push_back(std::move(obj));
  else
    roots_.push_back(std::move(obj));
  place(ref);
  return ref;
}

void Engine::place(GameObject& object) {
  if (suspended_ > 0) return;  // woken together when the build ends
  activationChanged(object);
}

// Empty lists for one activation change, without allocating once warm.
struct Engine::ActivationLease {
  Engine& e;
  ActivationLists& l;
  explicit ActivationLease(Engine& engine) : e(engine), l(take(engine)) {}
  ~ActivationLease() { --e.activationDepth_; }
  ActivationLease(const ActivationLease&) = delete;
  ActivationLease& operator=(const ActivationLease&) = delete;
  // Callbacks can trigger further activation changes, so each nesting depth gets its own lists.
  // They are held by pointer, which keeps an outer lease's reference valid when the pool grows.
  static ActivationLists& take(Engine& e) {
    if (e.activationDepth_ == e.activationLists_.size())
      e.activationLists_.push_back(std::make_unique<ActivationLists>());
    ActivationLists& l = *e.activationLists_[e.activationDepth_++];
    l.woke.clear();
    l.enabled.clear();
    l.disabled.clear();
    return l;
  }
};

Engine::BuildGuard::~BuildGuard() {
  // Only the outermost guard wakes what was built. It walks all roots, but refreshActive lists
  // components just for objects whose state changes, so objects already active are not woken
  // twice.
  if (--e_->suspended_ > 0) return;
  ActivationLease lease(*e_);
  auto& [woke, enabled, disabled] = lease.l;
  for (std::size_t i = 0; i < e_->roots_.size(); ++i)
    e_->refreshActive(*e_->roots_[i], true, woke, enabled, disabled);
  e_->applyActivation(woke, enabled, disabled);
}

void Engine::activationChanged(GameObject& object) {
  if (suspended_ > 0) return;
  ActivationLease lease(*this);
  auto& [woke, enabled, disabled] = lease.l;
  bool parentActive = object.parent_ ? object.parent_->activeInHierarchy_ : true;
  refreshActive(object, parentActive, woke, enabled, disabled);
  applyActivation(woke, enabled, disabled);
}

// Brings the cached active state of a subtree up to date, parents before children, and notes which
// components are affected. The wake, enable and disable callbacks wait for applyActivation, so
// they can't alter the tree during this walk. An object whose own flag is set still counts as
// inactive below an inactive parent.
void Engine::refreshActive(GameObject& o, bool parentActive, std::vector<Component*>& woke,
                           std::vector<Component*>& enabled, std::vector<Component*>& disabled) {
  if (o.destroyed_) return;
  bool now = parentActive && o.activeSelf_;
  if (now && !o.activeInHierarchy_) {
    o.activeInHierarchy_ = true;
    o.everActive_ = true;
    for (auto& c : o.components_) {
      if (c->destroyed_) continue;
      if (!c->woken_) woke.push_back(c.get());
      if (c->enabled_ && !c->enabledCalled_) enabled.push_back(c.get());
    }
  } else if (!now && o.activeInHierarchy_) {
    o.activeInHierarchy_ = false;
    for (auto& c : o.components_) {
      if (c->destroyed_) continue;
      if (c->enabledCalled_) disabled.push_back(c.get());
      stopSequences(*c);
    }
  }
  for (std::size_t i = 0; i < o.children_.size(); ++i)
    refreshActive(*o.children_[i], now, woke, enabled, disabled);
}

void Engine::applyActivation(std::vector<Component*>& woke, std::vector<Component*>& enabled,
                             std::vector<Component*>& disabled) {
  // Components are only freed at the end of a frame, so these stay valid here.
  for (Component* c : disabled) {
    // Each loop here checks the state again, since an earlier callback may have destroyed or
    // toggled the component. The flags are set before the call, so a nested change doesn't repeat
    // it.
    if (c->destroyed_ || !c->enabledCalled_) continue;
    c->enabledCalled_ = false;
    c->onDisable();
  }
  // The whole batch is awake before the first onEnable of the batch runs, so onEnable can rely on
  // its neighbours' awake.
  for (Component* c : woke) {
    if (c->destroyed_ || c->woken_ || !c->owner_->activeInHierarchy_) continue;
    c->woken_ = true;
    c->awake();
  }
  for (Component* c : enabled) {
    if (c->destroyed_ || c->enabledCalled_ || !c->woken_ || !c->isActiveAndEnabled()) continue;
    c->enabledCalled_ = true;
    c->onEnable();
    // onEnable may have disabled its own component, hence the second check before queueing start.
    if (!c->started_ && !c->startQueued_ && c->isActiveAndEnabled()) {
      c->startQueued_ = true;
      startQueue_.push_back(c);
    }
  }
}

void Engine::componentAttached(Component& c) {
  c.registryIndex_ = registry_.size();
  registry_.push_back(&c);
  // Each bit of frameCalls_ selects one call list: a value of 5 (binary 101) enters lists 0 and 2.
  // The stored index lets unregister find the entry without a search.
  for (int k = 0; k < 3; ++k) {
    if (!(c.frameCalls_ & (1 << k))) continue;
    c.callIndex_[k] = std::uint32_t(callLists_[k].items.size());
    callLists_[k].items.push_back(&c);
  }
  if (suspended_ > 0 || !c.owner_->activeInHierarchy_) return;
  ActivationLease lease(*this);
  auto& [woke, enabled, disabled] = lease.l;
  woke.push_back(&c);
  if (c.enabled_) enabled.push_back(&c);
  applyActivation(woke, enabled, disabled);
}

void Engine::componentEnabledChanged(Component& c) {
  // Before awake or under an inactive object the flag alone is enough; refreshActive reads it when
  // the object becomes active.
  if (c.destroyed_ || !c.woken_ || !c.owner_->activeInHierarchy_) return;
  ActivationLease lease(*this);
  auto& [none, enabled, disabled] = lease.l;
  if (c.enabled_)
    enabled.push_back(&c);
  else if (c.enabledCalled_)
    disabled.push_back(&c);
  applyActivation(none, enabled, disabled);
}

void Engine::destroy(GameObject& object, double delaySeconds) {
  if (object.destroyed_) return;
  if (delaySeconds > 0) {
    // The delay runs on game time, so it stands still while the time scale is 0. The weak pointer
    // lets the object go earlier by other means.
    timedDestroys_.push_back({object.weak_from_this(), gameTime_ + delaySeconds});
    return;
  }
  if (object.destroyQueued_) return;
  object.destroyQueued_ = true;
  destroyQueue_.push_back(object.weak_from_this());
}

void Engine::destroy(Component& component) {
  if (component.destroyed_ || component.destroyQueued_) return;
  component.destroyQueued_ = true;
  componentDestroyQueue_.push_back(component.self_);
}

void Engine::dontDestroyOnLoad(GameObject& object) {
  GameObject* root = &object;
  while (root->parent_) root = root->parent_;
  // Marked on the root because switchScene looks only at roots, so the whole tree around the
  // object survives.
  root->surviveLoads_ = true;
}


void Engine::destroyNow(GameObject& object) {
  if (object.destroyed_) return;
  // Keeps the object alive until this method returns, since removeRoot drops the owning pointer.
  auto keep = object.shared_from_this();
  // Disable first, top-down, as a deactivation would.
  if (object.activeInHierarchy_) {
    object.activeSelf_ = false;
    activationChanged(object);
  }
  std::vector<GameObject*> subtree{&object};
  for (std::size_t i = 0; i < subtree.size(); ++i)
    for (auto& ch : subtree[i]->children_) subtree.push_back(ch.get());
  // Two passes: each onDestroy runs before anything in the subtree is marked destroyed by this
  // call, and the marking and unregistering follow.
  for (GameObject* o : subtree) {
    for (auto& c : o->components_) {
      if (c->destroyed_) continue;
      stopSequences(*c);
      if (c->woken_) c->onDestroy();
    }
  }
  for (GameObject* o : subtree) {
    for (auto& c : o->components_) {
      if (c->destroyed_) continue;
      c->destroyed_ = true;
      unregister(*c);
    }
    o->destroyed_ = true;
  }
  removeRoot(object);
}

// Releases the object from whichever list owns it, the parent's children or the roots.
void Engine::removeRoot(GameObject& object) {
  auto& from = object.parent_ ? object.parent_->children_ : roots_;
  std::erase_if(from, [&](auto& c) { return c.get() == &object; });
}

void Engine::runDestroys() {
  if (!timedDestroys_.empty()) {
    // Objects that are due go through destroy into the ordinary queue, which is emptied further
    // down in this same call.
    for (auto& t : timedDestroys_)
      if (t.at <= gameTime_ + 1e-9)
        if (auto o = t.object.lock()) destroy(*o);
    std::erase_if(timedDestroys_, [&](auto& t) { return t.at <= gameTime_ + 1e-9 || t.object.expired(); });
  }
  while (!componentDestroyQueue_.empty()) {
    // The queue is moved out because onDisable and onDestroy may queue more; the outer loop then
    // takes those too. A component queued while objects are destroyed below waits for the next
    // frame, as this loop is over by then.
    auto queue = std::move(componentDestroyQueue_);
    componentDestroyQueue_.clear();
    for (auto& w : queue) {
      auto c = w.lock();
      if (!c || c->destroyed_) continue;
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->onDisable();
      }
      stopSequences(*c);
      if (c->woken_) c->onDestroy();
      c->destroyed_ = true;
      unregister(*c);
      std::erase(c->owner_->components_, c);
    }
  }
  while (!destroyQueue_.empty()) {
    auto queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& w : queue)
      if (auto o = w.lock()) destroyNow(*o);
  }
}

void Engine::unregister(Component& c) {
  // Nulled instead of erased, so other components' stored indices and any loop running over the
  // list stay valid.
  registry_[c.registryIndex_] = nullptr;
  ++registryHoles_;
  for (int k = 0; k < 3; ++k) {
    if (!(c.frameCalls_ & (1 << k))) continue;
    callLists_[k].items[c.callIndex_[k]] = nullptr;
    ++callLists_[k].holes;
  }
  if (c.startQueued_) std::erase(startQueue_, &c);
}

void Engine::compactRegistry() {
  // Compacts once at least a quarter of the entries are holes: with 100 entries, 25 holes trigger
  // it and 24 don't. Every survivor's stored index must then be rewritten.
  if (registryHoles_ > 0 && registryHoles_ * 4 >= registry_.size()) {
    std::erase(registry_, nullptr);
    for (std::size_t i = 0; i < registry_.size(); ++i) registry_[i]->registryIndex_ = i;
    registryHoles_ = 0;
  }
  for (int k = 0; k < 3; ++k) {
    CallList& l = callLists_[k];
    if (l.holes == 0 || l.holes * 4 < l.items.size()) continue;
    std::erase(l.items, nullptr);
    for (std::size_t i = 0; i < l.items.size(); ++i) l.items[i]->callIndex_[k] = std::uint32_t(i);
    l.holes = 0;
  }
}

GameObject* Engine::find(std::string_view name) const {
  std::vector<GameObject*> stack;
  // Pushed in reverse so that they pop in natural order: the search is depth first, and the first
  // match in hierarchy order wins. An inactive object hides its whole subtree.
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (!o->activeInHierarchy_ || o->destroyed_) continue;
    if (o->name_ == name) return o;
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
      stack.push_back(it->get());
  }
  return nullptr;
}

// ---------------------------------------------------------------- scenes

void Engine::addScene(std::string name, SceneBuilder build) {
  // Before any named-only scene: build indices stay in order.
  buildList_.insert(buildList_.begin() + buildOrder_, {std::move(name), std::move(build), false});
  // Counts the scenes with a build index and marks where the next one goes: adding B to A and the
  // named-only N gives A, B, N.
  ++buildOrder_;
}

void Engine::addNamedScene(std::string name, SceneBuilder build) {
  buildList_.push_back({std::move(name), std::move(build), true});
}

int Engine::sceneIndex(std::string_view name) const {
  for (std::size_t i = 0; i < buildList_.size(); ++i)
    if (buildList_[i].name == name) return int(i);
  return -1;
}

std::string Engine::activeSceneName() const {
  return activeScene_ >= 0 && activeScene_ < int(buildList_.size()) ? buildList_[activeScene_].name
                                                                    : std::string();
}

void Engine::loadScene(int buildIndex) {
  // A build index counts along the build order; named-only scenes open by name.
  if (buildIndex < 0 || buildIndex >= buildOrder_) {
    Log::error("Scene with build index " + std::to_string(buildIndex) +
               " couldn't be loaded because it is not in the build list");
    return;
  }
  // Only recorded here; the switch happens at the end of the frame, and a later request in the
  // same frame replaces this one.
  pendingScene_ = buildIndex;
}

void Engine::loadScene(std::string_view name) {
  int i = sceneIndex(name);
  if (i < 0) {
    Log::error("Scene '" + std::string(name) +
               "' couldn't be loaded because it is not in the build list");
    return;
  }
  pendingScene_ = i;
}

std::shared_ptr<SceneLoad> Engine::loadSceneAsync(int buildIndex) {
  auto op = std::make_shared<SceneLoad>();
  op->index_ = buildIndex;
  if (buildIndex < 0 || buildIndex >= buildOrder_) {
    Log::error("Scene with build index " + std::to_string(buildIndex) +
               " couldn't be loaded because it is not in the build list");
    op->fail(std::make_exception_ptr(std::out_of_range("scene build index")));
    return op;
  }
  op->loadedAt = realTime_ + asyncLoadSeconds;
  op->progress_ = 0.0f;
  asyncLoad_ = op;
  return op;
}

void Engine::openScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= int(buildList_.size()))
    throw std::out_of_range("scene build index " + std::to_string(buildIndex));
  // Switches at once instead of at the end of the frame, and also accepts the index of a
  // named-only scene.
  switchScene(buildIndex);
}

void Engine::runSceneSwitch() {
  if (asyncLoad_) {
    auto op = asyncLoad_;
    double left = op->loadedAt - realTime_;
    // Progress follows real time up to 0.9: with a load time of 2 s and 0.5 s left, read is 0.75
    // and progress 0.675. It stays at 0.9 while activation is held back.
    float read = asyncLoadSeconds > 0 ? float(1.0 - std::max(0.0, left) / asyncLoadSeconds) : 1.0f;
    op->progress_ = std::min(0.9f, 0.9f * read);
    if (left <= 1e-9 && op->allowSceneActivation) {
      asyncLoad_.reset();
      pendingScene_ = -1;
      switchScene(op->index_);
      op->markDone();
      return;
    }
  }
  if (pendingScene_ >= 0) {
    int i = pendingScene_;
    // Cleared before the switch, so a load requested by the scene being built is kept for the next
    // frame.
    pendingScene_ = -1;
    asyncLoad_.reset();
    switchScene(i);
  }
}

void Engine::switchScene(int index) {
  for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->sceneUnloading();
  // Copied first because destroyNow removes entries from roots_.
  std::vector<std::shared_ptr<GameObject>> going;
  for (auto& r : roots_)
    if (!r->surviveLoads_) going.push_back(r);
  for (auto& r : going) destroyNow(*r);
  activeScene_ = index;
  // Holds back awake and onEnable during the build; its destructor wakes the new objects once the
  // builder has returned.
  BuildGuard guard(*this);
  buildList_[index].build(*this);
}

// ---------------------------------------------------------------- messages

void Engine::postMessage(std::string objectName, std::string operation, std::string argument) {
  runOnMainThread([this, o = std::move(objectName), op = std::move(operation),
                   a = std::move(argument)] { sendMessage(o, op, a); });
}

void Engine::runOnMainThread(std::function<void()> call) { calls_->post(std::move(call)); }

void Engine::deliverMessages() {
  std::unique_lock lock(calls_->mutex_);
  if (calls_->calls_.empty()) return;
  // The batch is swapped out and the lock released before any call runs, so a call may post
  // another without deadlock; that one waits for the next delivery.
  std::deque<std::function<void()>> batch;
  batch.swap(calls_->calls_);
  lock.unlock();
  for (auto& call : batch) call();
}

bool Engine::sendMessage(std::string_view objectName, std::string_view operation,
                         std::string_view argument) {
  // find skips inactive objects, so a message to one ends in the warning below. Every component
  // gets the message, even after one has handled it.
  GameObject* o = find(objectName);
  bool handled = false;
  if (o) {
    auto comps = o->components_;  // a handler may add or remove components
    for (auto& c : comps)
      if (!c->destroyed_ && c->onMessage(operation, argument)) handled = true;
  }
  if (!handled)
    Log::warning("SendMessage " + std::string(operation) + " has no receiver on '" +
                 std::string(objectName) + "'");
  return handled;
}

// ---------------------------------------------------------------- application

void Engine::setFocus(bool focused) {
  application_.focused = focused;
  std::size_t n = registry_.size();
  for (std::size_t i = 0; i < n; ++i)
    if (Component* c = registry_[i]; c && c->isActiveAndEnabled()) c->onApplicationFocus(focused);
}

void Engine::quit() {
  // Unlike setFocus, this also reaches disabled and inactive components. Those registered by a
  // callback lie beyond n and are not called.
  std::size_t n = registry_.size();
  for (std::size_t i = 0; i < n; ++i)
    if (Component* c = registry_[i]; c && !c->destroyed_) c->onApplicationQuit();
  application_.quit();
}

}  // namespace engine
