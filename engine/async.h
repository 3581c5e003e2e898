#pragma once
// Asynchronous operations (scene loads, HTTP requests, ...) that timed sequences
// can wait for. They finish on the main thread; a failure travels as an exception
// to whoever awaits the operation.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace engine {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool isDone() const { return done_; }
  virtual float progress() const { return isDone() ? 1.0f : 0.0f; }
  std::exception_ptr error() const { return error_; }

  // Called once when the operation finishes (after it is marked done).
  void onCompleted(std::function<void()> callback) { completed_ = std::move(callback); }

 protected:
  void finish() {
    done_ = true;
    if (completed_) std::exchange(completed_, nullptr)();
  }
  void fail(std::exception_ptr e) {
    error_ = std::move(e);
    finish();
  }

 private:
  bool done_ = false;
  std::exception_ptr error_;
  std::function<void()> completed_;
};

// An operation that yields a value of type T.
template <class T>
class Operation : public AsyncOperation {
 public:
  using value_type = T;
  void complete(T value) {
    value_ = std::move(value);
    finish();
  }
  void failWith(std::exception_ptr e) { fail(std::move(e)); }
  // The value; rethrows the failure if the operation failed.
  T& result() {
    if (error()) std::rethrow_exception(error());
    return *value_;
  }

 private:
  std::optional<T> value_;
};

}  // namespace engine
