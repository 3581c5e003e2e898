#pragma once
// The requests an adapter has out. Each operation is kept until it finishes (an
// operation dropped early aborts its request), and its continuation then runs on
// the main thread with a pointer to the value, or null when the operation failed
// (logged as one line without the answer's text). Dropping the set aborts what is
// still out, so an adapter that is gone is never called back.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/async.h"
#include "engine/log.h"

namespace Tessra::SSO {

class PendingRequests {
 public:
  template <class T, class F>
  void whenDone(std::shared_ptr<engine::Operation<T>> op, F continuation) {
    auto run = [ops = std::weak_ptr<Ops>(ops_), weak = std::weak_ptr<engine::Operation<T>>(op),
                continuation]() {
      auto self = weak.lock();
      auto held = ops.lock();
      if (!self || !held) return;
      T* value = nullptr;
      if (!self->error())
        value = &self->result();
      else
        engine::Log::warning("SSO: an answer of the identity server could not be read");
      continuation(value);
      held->erase(std::remove(held->begin(), held->end(), self), held->end());
    };
    ops_->push_back(op);
    // An operation that failed to start is already done.
    if (op->isDone())
      run();
    else
      op->onCompleted(std::move(run));
  }
  std::size_t size() const { return ops_->size(); }

 private:
  using Ops = std::vector<std::shared_ptr<engine::AsyncOperation>>;
  std::shared_ptr<Ops> ops_ = std::make_shared<Ops>();
};

}  // namespace Tessra::SSO
