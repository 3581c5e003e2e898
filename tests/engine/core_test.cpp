/*
 * Checks the engine's object life cycle, sequences, handles, services, scenes, messages, input and
 * fixed steps, then cameras, settings and single-instance components. Most tests build objects on
 * the fixture's engine, act on them, and advance time with frames(n) or seconds(t), because
 * destruction, posted messages and queued input take effect only when a frame runs. Recorder
 * components write their callbacks into the log of CoreTest, so order is checked by comparing
 * whole lists. The service and settings tests run without the fixture. Settings, the
 * single-instance slots and numberRaised are static, so the tests that use them also clear them or
 * check that they end up empty.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "tests/support/runner.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

// Records every callback it receives, tagged with its object's name.
struct Recorder : Component {
  explicit Recorder(std::vector<std::string>* o = nullptr) : out(o) {}
  // Borrowed, not owned: callbacks write through it, so the list has to live longer than the
  // component.
  std::vector<std::string>* out;
  void note(const char* what) {
    // Without a list the callback is dropped, so a recorder made with no argument is harmless.
    if (out) out->push_back(gameObject().name() + ":" + what);
  }
  void awake() override { note("wake"); }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  void start() override { note("start"); }
  void update() override { note("update"); }
  void lateUpdate() override { note("late"); }
  void onDestroy() override { note("destroy"); }
};

using Log_ = std::vector<std::string>;

// Googletest builds a new fixture for each test, so the log starts empty and nothing recorded
// carries over.
class CoreTest : public EngineFixture {
 protected:
  Log_ log;  // outlives the engine, whose teardown still reports disables
};

// Every step clears the log, acts, and compares all that was recorded, so a missing, extra or
// reordered callback fails under the name of its own step.
TEST_F(CoreTest, CallbackOrderFollowsTheFrame) {
  // Filled in by the first step and used by later ones, so the steps depend on running in the
  // table's order.
  GameObject* parent = nullptr;
  Recorder* rec = nullptr;
  struct Step {
    const char* what;
    std::function<void()> act;
    Log_ expected;
  };
  std::vector<Step> steps = {
      {"added to an active object",
       [&] {
         // The recorder sits on the child alone; the later steps act on the parent and so show its
         // state reaching down the tree.
         parent = &eng().createObject("p");
         auto& child = eng().createObject("c", parent);
         rec = &child.addComponent<Recorder>(&log);
       },
       {"c:wake", "c:enable"}},
      {"first frame", [&] { frames(1); }, {"c:start", "c:update", "c:late"}},
      {"second frame: start runs once", [&] { frames(1); }, {"c:update", "c:late"}},
      {"parent deactivated", [&] { parent->setActive(false); }, {"c:disable"}},
      {"a frame while inactive", [&] { frames(1); }, {}},
      {"parent reactivated", [&] { parent->setActive(true); }, {"c:enable"}},
      {"component disabled and enabled",
       [&] {
         // Both calls report at once, with no frame between them, so neither change cancels the
         // other.
         rec->setEnabled(false);
         rec->setEnabled(true);
       },
       {"c:disable", "c:enable"}},
      {"destroy is deferred to the end of the frame",
       [&] {
         eng().destroy(*parent);
         // The object can still be found after destroy(), and the frame that follows updates it
         // once more before disabling and destroying it.
         EXPECT_NE(eng().find("c"), nullptr);
         frames(1);
       },
       {"c:update", "c:late", "c:disable", "c:destroy"}},
  };
  for (auto& s : steps) {
    log.clear();
    s.act();
    EXPECT_EQ(log, s.expected) << s.what;
  }
  EXPECT_EQ(eng().find("c"), nullptr);
}

TEST_F(CoreTest, SceneObjectsWakeTogetherAfterTheBuild) {
  build([&](Engine& e) {
    auto& a = e.createObject("a");
    a.addComponent<Recorder>(&log);
    auto& b = e.createObject("b");
    b.addComponent<Recorder>(&log);
    auto& hidden = e.createObject("hidden");
    hidden.setActive(false);
    hidden.addComponent<Recorder>(&log);
    // Adding a component inside build() wakes nothing yet; the callbacks come after this function
    // returns.
    EXPECT_TRUE(log.empty());
  });
  // All wakes come before the first enable, so onEnable can count on its scene neighbours being
  // awake. The hidden object gets neither call.
  EXPECT_EQ(log, (Log_{"a:wake", "b:wake", "a:enable", "b:enable"}));
}

TEST_F(CoreTest, StartIsSkippedWhileDisabledAndRunsWhenEnabled) {
  auto& o = eng().createObject("o");
  auto& r = o.addComponent<Recorder>(&log);
  // Wake and enable already ran when the component was added, but start waits for a frame, so
  // disabling here leaves it still owed.
  r.setEnabled(false);
  frames(2);
  EXPECT_EQ(log, (Log_{"o:wake", "o:enable", "o:disable"}));
  log.clear();
  r.setEnabled(true);
  frames(1);
  // Enable is reported by setEnabled itself; the owed start then runs in the next frame, just
  // ahead of the first update.
  EXPECT_EQ(log, (Log_{"o:enable", "o:start", "o:update", "o:late"}));
}

// ---------------------------------------------------------------- sequences

struct Waiter : Component {
  // Game time adds 1 and real time adds 10, so the sum tells which waits have ended: 10 is the
  // real one alone, 11 is both.
  int reached = 0;
  Sequence gameTime() {
    co_await WaitForSeconds{1};
    ++reached;
  }
  Sequence realTime() {
    co_await WaitForSecondsRealtime{1};
    reached += 10;
  }
  Sequence forever(int* ticks) {
    for (;;) {
      // Counts before waiting, and startSequence runs the body up to its first wait at once, so
      // the count is 1 before a frame has run and n + 1 after n frames.
      ++*ticks;
      co_await nextFrame;
    }
  }
};

TEST_F(CoreTest, GameTimeWaitsStopAtTimeScaleZeroRealTimeWaitsDoNot) {
  auto& w = eng().createObject("w").addComponent<Waiter>();
  w.startSequence(w.gameTime());
  w.startSequence(w.realTime());
  eng().setTimeScale(0);
  seconds(1.5);
  EXPECT_EQ(w.reached, 10);
  eng().setTimeScale(1);
  // The game wait gained nothing while the scale was 0, so it still needs its full second; 1.1
  // leaves a margin for the frame steps.
  seconds(1.1);
  EXPECT_EQ(w.reached, 11);
}

TEST_F(CoreTest, DeactivationStopsEverySequenceOfTheObject) {
  auto& parent = eng().createObject("parent");
  // The sequences live on the child while the parent is switched off, so this covers deactivation
  // through the hierarchy.
  auto& w = eng().createObject("w", &parent).addComponent<Waiter>();
  int a = 0, b = 0;
  w.startSequence(w.forever(&a));
  w.startSequence(w.forever(&b));
  frames(3);
  // One tick at the start plus three frames.
  EXPECT_EQ(a, 4);
  // Off and on again with no frame between: the sequences end at the deactivation and are not
  // revived, so both counts stay at 4.
  parent.setActive(false);
  parent.setActive(true);
  frames(3);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(w.runningSequences(), 0);
}

TEST_F(CoreTest, DisablingOnlyTheComponentKeepsItsSequences) {
  auto& w = eng().createObject("w").addComponent<Waiter>();
  int ticks = 0;
  w.startSequence(w.forever(&ticks));
  w.setEnabled(false);
  frames(2);
  // One tick at the start plus two frames: sequences follow the object's active state, not the
  // component's enabled flag.
  EXPECT_EQ(ticks, 3);
}

TEST_F(CoreTest, StoppingOneSequenceLeavesTheOthers) {
  auto& w = eng().createObject("w").addComponent<Waiter>();
  int a = 0, b = 0;
  auto ha = w.startSequence(w.forever(&a));
  w.startSequence(w.forever(&b));
  ha.stop();
  frames(2);
  EXPECT_FALSE(ha.isRunning());
  // Stopped before the first frame, so only the tick from the start remains, while b goes on to 1
  // + 2.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
}

TEST_F(CoreTest, SequenceWaitsForConditionOperationAndOtherSequence) {
  struct Op : AsyncOperation {
    // Makes finish() callable from the test, which thereby decides when the operation completes.
    void done() { finish(); }
  };
  auto op = std::make_shared<Op>();
  bool flag = false;
  std::vector<std::string> order;
  struct Host : Component {};
  auto& h = eng().createObject("h").addComponent<Host>();
  // The captures belong to the lambda object and not to the coroutine's frame, so the lambda needs
  // a name and must stay alive while its sequence runs.
  auto inner = [&]() -> Sequence {
    co_await WaitUntil{[&] { return flag; }};
    order.push_back("condition");
    co_await std::shared_ptr<AsyncOperation>(op);
    order.push_back("operation");
  };
  // Taken by value because a coroutine copies its parameters into its frame; a reference could
  // dangle across the wait.
  auto outer = [&](SequenceHandle in) -> Sequence {
    co_await in;
    order.push_back("outer");
  };
  auto in = h.startSequence(inner());
  h.startSequence(outer(in));
  frames(2);
  EXPECT_TRUE(order.empty());
  flag = true;
  frames(1);
  op->done();
  // Several frames leave room for the inner sequence to resume and end, and then for the outer
  // one. Only the order is checked, not the frame of each step.
  frames(3);
  EXPECT_EQ(order, (std::vector<std::string>{"condition", "operation", "outer"}));
}

TEST_F(CoreTest, AFailedOperationThrowsIntoTheAwaitingSequence) {
  auto op = std::make_shared<Operation<int>>();
  std::string caught;
  struct Host : Component {};
  auto& h = eng().createObject("h").addComponent<Host>();
  auto body = [&]() -> Sequence {
    try {
      // A failed operation rethrows its exception out of this co_await, so an ordinary try block
      // around the wait catches it; a success would yield the int.
      int v = co_await op;
      caught = std::to_string(v);
    } catch (const std::exception& e) {
      caught = e.what();
    }
  };
  h.startSequence(body());
  op->failWith(std::make_exception_ptr(std::runtime_error("parse error at 3")));
  frames(1);
  EXPECT_EQ(caught, "parse error at 3");
}

TEST_F(CoreTest, ASequenceThatDeactivatesItsOwnObjectEndsAtItsNextWait) {
  struct Host : Component {};
  auto& h = eng().createObject("h").addComponent<Host>();
  int after = 0;
  auto body = [&]() -> Sequence {
    h.gameObject().setActive(false);
    ++after;  // still runs: the stop takes effect at the wait
    co_await nextFrame;
    ++after;
  };
  // The body runs up to its first wait inside this call, so the object is already inactive when it
  // returns and the second increment is not reached.
  h.startSequence(body());
  frames(2);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(h.runningSequences(), 0);
}

// ---------------------------------------------------------------- objects

struct Linker : Component {
  // The fields cover what a clone has to treat differently: handles to an object, to a component
  // and to transforms in a list, and a plain value that is simply copied.
  Handle<GameObject> target;
  Handle<Linker> peer;
  std::vector<Handle<Transform>> list;
  int value = 0;
};

TEST_F(CoreTest, CloneRemapsReferencesIntoItsSubtreeAndKeepsOutsideOnes) {
  auto& outside = eng().createObject("outside");
  auto& root = eng().createObject("root");
  auto& child = eng().createObject("child", &root);
  auto& link = root.addComponent<Linker>();
  auto& childLink = child.addComponent<Linker>();
  link.value = 7;
  link.target = child.handle();
  link.peer = childLink.handle<Linker>();
  // One entry inside the cloned subtree and one outside it in the same list, so remapping has to
  // be decided for each handle, not for each field.
  link.list = {transformHandle(child), transformHandle(outside)};
  childLink.target = outside.handle();
  // An inactive original gives an inactive copy, as checked below.
  root.setActive(false);

  GameObject& copy = eng().instantiate(root);
  EXPECT_FALSE(copy.activeSelf());
  auto* cl = copy.getComponent<Linker>();
  ASSERT_NE(cl, nullptr);
  GameObject* copyChild = &copy.transform().child(0).gameObject();
  EXPECT_NE(copyChild, &child);
  EXPECT_EQ(cl->value, 7);
  EXPECT_EQ(cl->target.get(), copyChild);
  EXPECT_EQ(cl->peer.get(), copyChild->getComponent<Linker>());
  EXPECT_EQ(&cl->list[0]->gameObject(), copyChild);
  EXPECT_EQ(&cl->list[1]->gameObject(), &outside);
  EXPECT_EQ(copyChild->getComponent<Linker>()->target.get(), &outside);
}

// Handles to the object, its component and its transform all empty together when the frame ends,
// and get() then returns null instead of a dangling address.
TEST_F(CoreTest, HandleReadsEmptyOnceItsTargetIsDestroyed) {
  auto& o = eng().createObject("o");
  auto& l = o.addComponent<Linker>();
  Handle<GameObject> ho = o.handle();
  Handle<Linker> hl = l.handle<Linker>();
  Handle<Transform> ht = transformHandle(o);
  eng().destroy(o);
  EXPECT_TRUE(ho);  // still there until the frame ends
  frames(1);
  EXPECT_FALSE(ho);
  EXPECT_FALSE(hl);
  EXPECT_FALSE(ht);
  EXPECT_EQ(ho.get(), nullptr);
}

// Services are found once per type and kept: the first match stays the answer,
// one added after a miss is found, and a service going finds none of those gone.
TEST(ServiceLookup, KeepsTheFirstMatchAndNeverAnswersWithOneGone) {
  struct Base : engine::Service {};
  struct Derived : Base {};
  struct Looker : engine::Service {
    engine::Engine* engine = nullptr;
    std::function<void(bool)> saw;
    // Runs while the engine is tearing down its services and passes on what a lookup answers at
    // that moment. Both engine and saw must be set before then, as calling an empty std::function
    // throws.
    ~Looker() override { saw(engine->service<Base>() != nullptr); }
  };
  {
    engine::Engine e;
    // Asked before any service exists, so that a miss wrongly kept as the answer would show in the
    // next lookup.
    EXPECT_EQ(e.service<Base>(), nullptr);
    auto& d = e.addService(std::make_unique<Derived>());
    EXPECT_EQ(e.service<Base>(), &d) << "found after a miss";
    auto& b = e.addService(std::make_unique<Base>());
    // A lookup accepts derived types, so the later service of the exact type Base does not
    // displace the Derived one already found.
    EXPECT_EQ(e.service<Base>(), &d) << "the first match stays first";
    EXPECT_EQ(e.service<Derived>(), &d);
    EXPECT_NE(&b, static_cast<Base*>(&d));
  }
  // Torn down last first: a looker added before the service finds it gone, one
  // added after finds it still there.
  for (bool lookerFirst : {true, false}) {
    SCOPED_TRACE(lookerFirst ? "looker first" : "looker last");
    // Declared outside the engine's scope because the looker writes it from its destructor. Still
    // empty afterwards means the looker was not destroyed or did not report.
    std::optional<bool> found;
    {
      engine::Engine e;
      auto addLooker = [&] {
        auto looker = std::make_unique<Looker>();
        looker->engine = &e;
        looker->saw = [&](bool f) { found = f; };
        e.addService(std::move(looker));
      };
      if (lookerFirst) addLooker();
      e.addService(std::make_unique<Base>());
      if (!lookerFirst) addLooker();
      ASSERT_NE(e.service<Base>(), nullptr);  // remembered before the teardown
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, !lookerFirst);
  }
}

// An object made after another was destroyed often takes its memory; its
// serial still tells the two apart (the bot once took a new puck for the old
// one by address and never shot again).
TEST_F(CoreTest, SerialsTellApartObjectsThatReuseMemory) {
  std::set<std::uint64_t> serials;
  std::set<const GameObject*> addresses;
  for (int i = 0; i < 50; ++i) {
    auto& o = eng().createObject("puck");
    addresses.insert(&o);
    EXPECT_TRUE(serials.insert(o.serial()).second);
    eng().destroy(o);
    // Destruction waits for the end of the frame, so one has to run before the memory can be given
    // to the next object.
    frames(1);
  }
  // As many addresses as serials means no memory was reused. The serials were still unique, but
  // that says nothing about reuse, so the test reports a skip.
  if (addresses.size() == serials.size())
    GTEST_SKIP() << "the allocator never reused an object's memory";
}

TEST_F(CoreTest, FindsByNameAndTypeAmongActiveObjects) {
  auto& a = eng().createObject("Target");
  auto& hidden = eng().createObject("Hidden");
  // Created before the active one and given another value, so a search that ignored the active
  // state could be told apart by its result.
  hidden.addComponent<Linker>().value = 1;
  hidden.setActive(false);
  auto& b = eng().createObject("b", &a);
  b.addComponent<Linker>().value = 2;
  EXPECT_EQ(eng().find("Target"), &a);
  EXPECT_EQ(eng().find("Hidden"), nullptr);
  ASSERT_NE(eng().findObjectOfType<Linker>(), nullptr);
  EXPECT_EQ(eng().findObjectOfType<Linker>()->value, 2);
  // Passing true includes inactive objects, which brings in the hidden one.
  EXPECT_EQ(eng().findObjectsOfType<Linker>(true).size(), 2u);
  EXPECT_EQ(a.transform().find("b"), &b.transform());
}

TEST_F(CoreTest, TransformsComposeThroughParents) {
  auto& p = eng().createObject("p");
  auto& c = eng().createObject("c", &p);
  p.transform().setPosition({10, 0, 0});
  p.transform().setEulerAngles({0, 90, 0});
  c.transform().setLocalPosition({0, 0, 1});
  glm::vec3 w = c.transform().position();
  // Turning 90 degrees about y carries the child's local +z onto +x, so its offset of 1 lands at
  // 10 + 1 = 11, with z back at 0.
  EXPECT_NEAR(w.x, 11, 1e-5);
  EXPECT_NEAR(w.z, 0, 1e-5);
  // Leaving the parent keeps the world pose: position 11 and yaw 90 now become the child's own
  // values.
  c.transform().setParent(nullptr);
  EXPECT_NEAR(c.transform().position().x, 11, 1e-5);
  EXPECT_NEAR(c.transform().eulerAngles().y, 90, 1e-3);
  // The target is straight along +z from the child at (11, 0, 0), so forward becomes (0, 0, 1).
  c.transform().lookAt({11, 0, 5});
  EXPECT_NEAR(c.transform().forward().z, 1, 1e-5);
}

// ---------------------------------------------------------------- scenes

TEST_F(CoreTest, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
  eng().addScene("first", [](Engine& e) {
    e.createObject("keeper");
    e.createObject("scenery");
  });
  eng().addScene("second", [](Engine& e) { e.createObject("new"); });
  eng().openScene(0);
  // Takes the object out of the scene's lifetime, so the switch below removes the scenery but not
  // the keeper.
  eng().dontDestroyOnLoad(*eng().find("keeper"));

  auto op = eng().loadSceneAsync(1);
  op->allowSceneActivation = false;
  // Starts below any real progress, so the first comparison passes and later ones check that
  // progress does not fall.
  float last = -1;
  for (int i = 0; i < 60; ++i) {
    frames(1);
    EXPECT_GE(op->progress(), last);
    last = op->progress();
  }
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  // The old scene stays whole while the load is held; its objects go only on activation.
  EXPECT_NE(eng().find("scenery"), nullptr);

  op->allowSceneActivation = true;
  frames(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(eng().activeSceneIndex(), 1);
  EXPECT_NE(eng().find("keeper"), nullptr);
  EXPECT_NE(eng().find("new"), nullptr);
  EXPECT_EQ(eng().find("scenery"), nullptr);
}

TEST_F(CoreTest, UnknownScenesAreRefusedWithALogLine) {
  eng().loadScene("nowhere");
  frames(1);
  EXPECT_TRUE(logged("Scene 'nowhere' couldn't be loaded"));
  // A refused load changes nothing: -1 is the index while no build scene is open.
  EXPECT_EQ(eng().activeSceneIndex(), -1);
}

// A named-only scene sits outside the build order: counting never reaches it,
// its name opens it, and build scenes added later keep their indices.
TEST_F(CoreTest, NamedOnlySceneOpensByItsNameAlone) {
  eng().addScene("first", [](Engine& e) { e.createObject("first scene"); });
  eng().addNamedScene("dev", [](Engine& e) { e.createObject("dev scene"); });
  eng().addScene("second", [](Engine& e) { e.createObject("second scene"); });
  EXPECT_EQ(eng().sceneCount(), 2);
  EXPECT_EQ(eng().sceneIndex("second"), 1);
  const int dev = eng().sceneIndex("dev");
  // Added second but numbered after both build scenes, so its index equals sceneCount().
  EXPECT_EQ(dev, 2);
  eng().openScene(1);

  // An index of 2 is out of range with two build scenes, so loading by number is refused and scene
  // 1 stays open, though the index came from the engine itself.
  eng().loadScene(dev);
  frames(1);
  EXPECT_EQ(eng().activeSceneIndex(), 1);
  EXPECT_TRUE(logged("Scene with build index 2 couldn't be loaded"));

  eng().loadScene("dev");
  frames(1);
  EXPECT_EQ(eng().activeSceneName(), "dev");
  EXPECT_NE(eng().find("dev scene"), nullptr);
}

// ---------------------------------------------------------------- messages

struct Receiver : Component {
  std::string got;
  bool onMessage(std::string_view op, std::string_view arg) override {
    if (op != "OnLoginSuccess") return false;
    // The argument is only a view, so its text is copied into a string the receiver owns.
    got = arg;
    return true;
  }
};

TEST_F(CoreTest, MessagesReachTheNamedObjectOnTheMainThread) {
  auto& r = eng().createObject("SSOReceiver").addComponent<Receiver>();
  // Joining at once guarantees the message is posted before the check below, which then shows that
  // it waits for a frame instead of running on the posting thread.
  std::thread([&] { eng().postMessage("SSOReceiver", "OnLoginSuccess", "payload"); }).join();
  EXPECT_EQ(r.got, "");
  frames(1);
  EXPECT_EQ(r.got, "payload");
  // The object exists, but its onMessage returned false; sendMessage reports that directly,
  // without a frame.
  EXPECT_FALSE(eng().sendMessage("SSOReceiver", "Unknown", ""));
  EXPECT_TRUE(logged("SendMessage Unknown has no receiver"));
}

TEST_F(CoreTest, PointerEdgesHoldForExactlyOneFrame) {
  auto& in = eng().input();
  in.queuePress({5, 6});
  frames(1);
  EXPECT_TRUE(in.pointerPressed());
  EXPECT_TRUE(in.pointerHeld());
  // With nothing new queued, the press edge is gone after one frame while the held state lasts.
  frames(1);
  EXPECT_FALSE(in.pointerPressed());
  EXPECT_TRUE(in.pointerHeld());
  // A press and release inside one frame still shows both edges.
  in.queueRelease({5, 6});
  in.queuePress({7, 8});
  in.queueRelease({7, 8});
  // All three queued events are taken in this one frame. The last one decides the state: the
  // pointer is up, at 7, 8.
  frames(1);
  EXPECT_TRUE(in.pointerReleased());
  EXPECT_FALSE(in.pointerHeld());
  EXPECT_EQ(in.pointerPosition(), glm::vec2(7, 8));
}

TEST_F(CoreTest, FixedStepsFollowGameTime) {
  struct Stepper : Component {
    int steps = 0;
    void fixedUpdate() override { ++steps; }
  };
  auto& s = eng().createObject("s").addComponent<Stepper>();
  frames(1);  // start
  s.steps = 0;
  seconds(1.0);
  // A game second holds 50 fixed steps of 0.02 seconds; the tolerance of 1 covers where the frames
  // fall against the steps.
  EXPECT_NEAR(s.steps, 50, 1);
  eng().setTimeScale(0);
  seconds(1.0);
  // With game time stopped this second adds no steps; counting real time would have brought the
  // total to about 100.
  EXPECT_NEAR(s.steps, 50, 1);
}

// A type that inherits a per-frame call and declares it has no use for it is
// left out of the frame; its copies too, and its other calls still run.
struct Ticker : Component {
  int updates = 0, lateUpdates = 0;
  void update() override { ++updates; }
  void lateUpdate() override { ++lateUpdates; }
};
struct StillTicker : Ticker {
  // Declines update() alone; lateUpdate() is inherited too and still runs.
  static constexpr bool kNoUpdate = true;
};

TEST_F(CoreTest, ATypeMayDeclineAnInheritedPerFrameCall) {
  auto& moving = eng().createObject("moving").addComponent<Ticker>();
  auto& still = eng().createObject("still").addComponent<StillTicker>();
  // The copy comes from instantiate, not addComponent, so this checks that the exclusion holds for
  // both ways of making a component.
  auto& copy = *eng().instantiate(still.gameObject()).getComponent<StillTicker>();
  frames(3);
  EXPECT_EQ(moving.updates, 3);
  EXPECT_EQ(still.updates, 0);
  EXPECT_EQ(copy.updates, 0);
  EXPECT_EQ(still.lateUpdates, 3);
}

}  // namespace

// ---------------------------------------------------------------- cameras

#include "engine/camera.h"

namespace {

class CameraTest : public EngineFixture {};

TEST_F(CameraTest, ScreenAndWorldPointsRoundTripAtSeveralDepths) {
  auto& o = eng().createObject("Main Camera");
  o.setTag("MainCamera");
  auto& cam = o.addComponent<Camera>();
  o.transform().setPosition({3, 40, -60});
  // Pitched and turned, so that no world axis lines up with the screen and swapped or negated axes
  // can't cancel out.
  o.transform().setEulerAngles({25, 10, 0});
  ASSERT_EQ(Camera::main(), &cam);
  for (float depth : {0.5f, 10.0f, 77.4f, 400.0f}) {
    // A corner, the centre and a point at the right edge of a screen 1280 pixels wide with its
    // centre at 640, 360.
    for (glm::vec2 px : {glm::vec2(0, 0), glm::vec2(640, 360), glm::vec2(1279, 50)}) {
      glm::vec3 world = cam.screenToWorldPoint({px, depth});
      glm::vec3 back = cam.worldToScreenPoint(world);
      EXPECT_NEAR(back.x, px.x, 1e-2) << depth;
      EXPECT_NEAR(back.y, px.y, 1e-2) << depth;
      // Float error grows with distance, so the tolerance does too: 0.0005 at depth 0.5 and 0.4 at
      // depth 400.
      EXPECT_NEAR(back.z, depth, 1e-3 * depth);
      // The ray through the pixel passes through the same point.
      Ray r = cam.screenPointToRay(px);
      glm::vec3 toPoint = glm::normalize(world - r.origin);
      // Both vectors have length 1, so the dot product is the cosine of the angle between them;
      // this bound allows about a quarter of a degree.
      EXPECT_GT(glm::dot(toPoint, r.direction), 0.99999f);
    }
  }
  // The screen centre looks straight ahead; a point behind has negative depth.
  Ray centre = cam.screenPointToRay({640, 360});
  EXPECT_NEAR(glm::dot(centre.direction, o.transform().forward()), 1.0f, 1e-5);
  EXPECT_LT(cam.worldToScreenPoint(o.transform().position() - o.transform().forward()).z, 0);
}

}  // namespace

// ---------------------------------------------------------------- settings

#include <nlohmann/json.hpp>

#include "engine/settings.h"

namespace {

TEST(Settings, FileSectionsOverrideDefaultsAndBadOnesAreNamed) {
  nlohmann::json defaults = {{"privacyPolicyUrl", "https://example.invalid/privacy"},
                             {"rewardedId", "unit-r"}};
  // The file gives only one of the two keys in ads, so the section must be merged key by key:
  // rewardedId comes from the file and privacyPolicyUrl from the defaults.
  Settings::loadText(R"({"ads": {"rewardedId": "unit-x"}, "other": 3})", "test.json");
  auto ads = Settings::section("ads", defaults);
  EXPECT_EQ(ads["rewardedId"], "unit-x");
  EXPECT_EQ(ads["privacyPolicyUrl"], "https://example.invalid/privacy");
  EXPECT_EQ(Settings::section("missing", defaults), defaults);
  try {
    Settings::section("other", defaults);
    FAIL() << "a section that is not an object must be refused";
  } catch (const SettingsError& e) {
    // The message names the file, the section and the broken rule, so a user can find the mistake.
    EXPECT_NE(std::string(e.what()).find("test.json: other: must be an object"), std::string::npos);
  }
  // Three ways a load fails: text that isn't JSON, valid JSON whose top level is not an object,
  // and a file that can't be read.
  EXPECT_THROW(Settings::loadText("{not json", "broken.json"), SettingsError);
  EXPECT_THROW(Settings::loadText("[1, 2]", "list.json"), SettingsError);
  EXPECT_THROW(Settings::load("/nonexistent/settings.json"), SettingsError);
  // Loaded settings are held statically, so they are dropped here before another test reads a
  // section.
  Settings::reset();
}

}  // namespace

// ---- one instance, listening while enabled

#include "engine/single_instance.h"

namespace {

// Global, so a subscription left behind would reach into other tests.
Event<int> numberRaised;

struct Listener : SingleInstance<Listener> {
  // A reference to the base's slot, not a second handle: both names read and change the same one.
  static inline Handle<Listener>& instance = slot;
  // Registered once here; the subscription then follows the enabled state, which is why the 2
  // raised below while disabled is missed.
  Listener() { listenWhileEnabled(numberRaised, &Listener::heard); }
  void heard(int n) { seen.push_back(n); }
  std::vector<int> seen;
};

// Under this policy a later instance gives way, whereas Listener's default lets the latest one
// take the slot.
struct Survivor : SingleInstance<Survivor, InstancePolicy::KeepFirst> {};

TEST_F(CoreTest, SingleInstanceListensWhileEnabledAndCopiesListenForThemselves) {
  auto& first = eng().createObject("First").addComponent<Listener>();
  frames(1);
  EXPECT_EQ(Listener::instance.get(), &first);
  numberRaised(1);
  first.setEnabled(false);
  numberRaised(2);
  first.setEnabled(true);
  auto& copy = *eng().instantiate(first.gameObject()).getComponent<Listener>();
  frames(1);
  EXPECT_EQ(Listener::instance.get(), &copy);  // the latest one
  numberRaised(3);
  // Each hears 3 once: the copy's subscription calls the copy (whose field
  // values, 1 included, were copied), never the original a second time.
  EXPECT_EQ(first.seen, (std::vector<int>{1, 3}));
  EXPECT_EQ(copy.seen, (std::vector<int>{1, 3}));

  eng().destroy(copy.gameObject());
  frames(1);
  // The slot empties with the copy that held it and does not fall back to the first, which is
  // still alive and listening.
  EXPECT_FALSE(Listener::instance);
  EXPECT_EQ(numberRaised.size(), 1u);  // the copy stopped listening
  eng().destroy(first.gameObject());
  frames(1);
  EXPECT_TRUE(numberRaised.empty());
}

TEST_F(CoreTest, KeepFirstInstanceSurvivesLoadsAndALaterCopyRemovesItself) {
  eng().addScene("a", [](Engine& e) { e.createObject("Keeper").addComponent<Survivor>(); });
  eng().openScene(0);
  frames(1);
  Survivor* kept = Survivor::slot.get();
  ASSERT_NE(kept, nullptr);
  eng().openScene(0);  // the scene again: its new copy goes, the first stays
  // The surplus copy leaves through the deferred destroy, so a frame has to pass before counting.
  frames(1);
  EXPECT_EQ(Survivor::slot.get(), kept);
  EXPECT_EQ(eng().findObjectsOfType<Survivor>().size(), 1u);
  // The slot is static and outlasts this test's engine, so it is cleared by hand.
  Survivor::slot.reset();
}

}  // namespace
