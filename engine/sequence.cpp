/*
 * Runs coroutines as sequences owned by components. Each co_await stores a Wait in the promise and
 * suspends; resumeSequences later tests that Wait and resumes the coroutine when it is met. A
 * finished or stopped sequence is destroyed at once, but its entry stays in sequences_, marked
 * done, until the end of resumeSequences.
 */
#include "engine/sequence.h"

#include "engine/engine.h"

namespace engine {

namespace {
Wait startWait(Wait::Kind kind) {
  Wait w;
  w.kind = kind;
  w.frame = Engine::current().frameCount();
  return w;
}
}  // namespace

// Every wait resumes in a later frame than the one it began in.
Sequence::promise_type::Suspend Sequence::promise_type::await_transform(WaitForSeconds w) {
  wait = startWait(Wait::Kind::GameTime);
  Engine& e = Engine::current();
  wait.until = e.time() + w.seconds;
  return {};
}

Sequence::promise_type::Suspend Sequence::promise_type::await_transform(WaitForSecondsRealtime w) {
  wait = startWait(Wait::Kind::RealTime);
  wait.until = Engine::current().realtimeSinceStartup() + w.seconds;
  return {};
}

Sequence::promise_type::Suspend Sequence::promise_type::await_transform(NextFrame) {
  wait = startWait(Wait::Kind::Frame);
  return {};
}

Sequence::promise_type::Suspend Sequence::promise_type::await_transform(WaitUntil w) {
  wait = startWait(Wait::Kind::Condition);
  wait.condition = std::move(w.condition);
  return {};
}

Sequence::promise_type::Suspend Sequence::promise_type::await_transform(const SequenceHandle& h) {
  wait = startWait(Wait::Kind::Sequence);
  // ready() locks this reference, and an expired one counts as finished, so waiting on an empty
  // handle lasts only until a later frame.
  wait.sequence = h.state();
  return {};
}

void SequenceHandle::stop() {
  if (auto s = state_.lock(); s && !s->done) Engine::current().stopSequence(*s);
}

// ---------------------------------------------------------------- scheduling

SequenceHandle Engine::startSequence(Component& owner, Sequence seq) {
  if (!owner.gameObject().activeInHierarchy() || owner.isDestroyed()) {
    Log::warning("A sequence couldn't be started because " + owner.gameObject().name() +
                 " is inactive");
    return {};
  }
  auto s = std::make_shared<SequenceState>();
  s->coro = seq.release();
  s->owner = &owner;
  // Counted and listed before the first resume, because the body runs right here up to its first
  // wait: it may finish, which lowers the count, or stop its owner's sequences, which must find it
  // in the list.
  ++owner.runningSequences_;
  sequences_.push_back(s);
  resume(s);
  return SequenceHandle(s);
}

void Engine::resume(const std::shared_ptr<SequenceState>& s) {
  // Destroying a coroutine while it runs is undefined behaviour, so stopSequence sees this flag
  // and leaves a request that is honoured below.
  s->running = true;
  s->coro.resume();
  s->running = false;
  if (s->coro.done() || s->stopRequested) finishSequence(*s);
}

void Engine::finishSequence(SequenceState& s) {
  if (s.done) return;
  // Set before destroy(), whose destructors may call stop() on this same sequence.
  s.done = true;
  // The promise lives in the coroutine frame, so the exception is copied out before the frame
  // goes.
  std::exception_ptr error = s.coro.promise().error;
  s.coro.destroy();
  s.coro = {};
  if (s.owner) --s.owner->runningSequences_;
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      Log::error(std::string("A sequence on ") + s.owner->gameObject().name() +
                 " failed: " + e.what());
    } catch (...) {
      Log::error("A sequence on " + s.owner->gameObject().name() + " failed");
    }
  }
}

void Engine::stopSequence(SequenceState& s) {
  if (s.done) return;
  if (s.running)
    s.stopRequested = true;  // finished as soon as it suspends
  else
    finishSequence(s);
}

void Engine::stopSequences(Component& owner) {
  if (owner.runningSequences_ == 0) return;
  // Loops by index because destroying a coroutine can run code that starts another sequence and
  // reallocates the vector.
  for (std::size_t i = 0; i < sequences_.size(); ++i) {
    auto& s = sequences_[i];
    if (s->owner == &owner && !s->done) stopSequence(*s);
  }
}

bool Engine::ready(const Wait& w) const {
  if (frameCount_ <= w.frame) return false;
  switch (w.kind) {
    case Wait::Kind::None:
    case Wait::Kind::Frame: return true;
    // The tolerance absorbs rounding: ten steps of 0.1 add up to just under 1.0 and still meet a
    // wait until 1.0.
    case Wait::Kind::GameTime: return gameTime_ + 1e-9 >= w.until;
    case Wait::Kind::RealTime: return realTime_ + 1e-9 >= w.until;
    case Wait::Kind::Condition: return !w.condition || w.condition();
    case Wait::Kind::Operation: return !w.operation || w.operation->isDone();
    case Wait::Kind::Sequence: {
      auto s = w.sequence.lock();
      return !s || s->done;
    }
  }
  return true;
}

// Picks the ready sequences first, since resuming one may add to sequences_. A sequence waiting on
// another that finishes in this pass therefore resumes in a later call.
void Engine::resumeSequences() {
  resumeList_.clear();
  for (auto& s : sequences_)
    if (!s->done && ready(s->coro.promise().wait)) resumeList_.push_back(s);
  for (auto& s : resumeList_)
    if (!s->done) resume(s);
  resumeList_.clear();
  std::erase_if(sequences_, [](const auto& s) { return s->done; });
}

}  // namespace engine
