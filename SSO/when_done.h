#pragma once
// Runs a continuation when an asynchronous operation finishes, on the main thread:
// with a pointer to its value, or null when the operation failed (the failure is
// logged as one line without the answer's text).

#include <memory>
#include <utility>

#include "engine/async.h"
#include "engine/log.h"

namespace Tessra::SSO {

template <class T, class F>
void whenDone(std::shared_ptr<engine::Operation<T>> op, F continuation) {
  auto run = [weak = std::weak_ptr<engine::Operation<T>>(op), continuation]() {
    auto self = weak.lock();
    if (!self) return;
    T* value = nullptr;
    if (!self->error()) {
      value = &self->result();
    } else {
      engine::Log::warning("SSO: a request to the identity server could not be read");
    }
    continuation(value);
  };
  // An operation that failed to start is already done.
  if (op->isDone())
    run();
  else
    op->onCompleted(std::move(run));
}

}  // namespace Tessra::SSO
