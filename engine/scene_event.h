#pragma once
// A list of operations bound in a scene (a button's click, a tween's
// completion). Unlike engine::Event it has no subscriber keys: bindings are
// plain data of the component and are copied with it.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class SceneEvent {
 public:
  using Operation = std::function<void(Args...)>;

  void add(Operation op) { ops_.push_back(std::move(op)); }
  void clear() { ops_.clear(); }
  std::size_t size() const { return ops_.size(); }
  bool empty() const { return ops_.empty(); }

  // Operations added while the event runs wait for the next invoke; each runs
  // from a copy, so an operation may rebind or clear the event it belongs to.
  void invoke(Args... args) const {
    const std::size_t n = ops_.size();
    for (std::size_t i = 0; i < n && i < ops_.size(); ++i) {
      if (!ops_[i]) continue;
      Operation op = ops_[i];
      op(args...);
    }
  }
  void operator()(Args... args) const { invoke(args...); }

 private:
  std::vector<Operation> ops_;
};

}  // namespace engine
