#pragma once
// Timed sequences: C++20 coroutines started on a component and resumed by the
// engine on the main thread. A sequence suspends with co_await on one of the
// waits below and stops when its object becomes inactive or is destroyed.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "engine/async.h"

namespace engine {

class Component;
class Scheduler;
struct SequenceState;

// Seconds of game time: follows the time scale, stands still at scale 0.
struct WaitForSeconds {
  double seconds;
};
// Seconds of real time, whatever the time scale.
struct WaitForSecondsRealtime {
  double seconds;
};
// Resume in the next frame.
struct NextFrame {};
inline constexpr NextFrame nextFrame{};
// Resume in the first frame in which the condition holds.
struct WaitUntil {
  std::function<bool()> condition;
};

class SequenceHandle;

struct Wait {
  enum class Kind : std::uint8_t { None, GameTime, RealTime, Frame, Condition, Operation, Sequence };
  Kind kind = Kind::None;
  double until = 0;
  std::uint64_t frame = 0;
  std::function<bool()> condition;
  std::shared_ptr<const AsyncOperation> operation;
  std::weak_ptr<SequenceState> sequence;
};

class Sequence {
 public:
  struct promise_type;
  using Coro = std::coroutine_handle<promise_type>;

  struct promise_type {
    Wait wait;
    std::exception_ptr error;

    Sequence get_return_object() { return Sequence(Coro::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    struct Suspend {
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) const noexcept {}
      void await_resume() const noexcept {}
    };
    template <class T>
    struct SuspendFor {
      std::shared_ptr<Operation<T>> op;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) const noexcept {}
      T await_resume() { return std::move(op->result()); }
    };
    struct SuspendForVoid {
      std::shared_ptr<AsyncOperation> op;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) const noexcept {}
      void await_resume() {
        if (op->error()) std::rethrow_exception(op->error());
      }
    };

    Suspend await_transform(WaitForSeconds w);
    Suspend await_transform(WaitForSecondsRealtime w);
    Suspend await_transform(NextFrame);
    Suspend await_transform(WaitUntil w);
    Suspend await_transform(const SequenceHandle& h);
    SuspendForVoid await_transform(std::shared_ptr<AsyncOperation> op) {
      wait = {};
      wait.kind = Wait::Kind::Operation;
      wait.operation = op;
      return {std::move(op)};
    }
    template <class Op>
      requires std::is_base_of_v<AsyncOperation, Op> && (!std::is_same_v<Op, AsyncOperation>)
    auto await_transform(std::shared_ptr<Op> op) {
      wait = {};
      wait.kind = Wait::Kind::Operation;
      wait.operation = op;
      if constexpr (requires { typename Op::value_type; }) {
        return SuspendFor<typename Op::value_type>{std::move(op)};
      } else {
        return SuspendForVoid{std::move(op)};
      }
    }
  };

  Sequence(Sequence&& o) noexcept : coro_(std::exchange(o.coro_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      if (coro_) coro_.destroy();
      coro_ = std::exchange(o.coro_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() {
    if (coro_) coro_.destroy();
  }

  Coro release() { return std::exchange(coro_, {}); }

 private:
  explicit Sequence(Coro c) : coro_(c) {}
  Coro coro_;
};

// The scheduler's record of one running sequence.
struct SequenceState {
  Sequence::Coro coro;
  Component* owner = nullptr;
  bool running = false;  // inside resume() right now
  bool stopRequested = false;
  bool done = false;
};

// A reference to a started sequence; stopping it leaves the owner's other
// sequences running.
class SequenceHandle {
 public:
  SequenceHandle() = default;
  explicit SequenceHandle(std::weak_ptr<SequenceState> s) : state_(std::move(s)) {}
  bool isRunning() const {
    auto s = state_.lock();
    return s && !s->done;
  }
  void stop();
  const std::weak_ptr<SequenceState>& state() const { return state_; }

 private:
  std::weak_ptr<SequenceState> state_;
};

}  // namespace engine
