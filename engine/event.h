#pragma once
// A multicast event: subscribers add a callback under a key (usually their own
// address) and remove it with the same key.

#include <algorithm>
#include <functional>
#include <vector>

namespace engine {

template <class... Args>
class Event {
 public:
  using Callback = std::function<void(Args...)>;

  void add(const void* key, Callback cb) { subscribers_.push_back({key, std::move(cb)}); }
  void remove(const void* key) {
    // Removes the most recent subscription under this key, as a delegate would.
    for (auto it = subscribers_.rbegin(); it != subscribers_.rend(); ++it)
      if (it->key == key) {
        subscribers_.erase(std::next(it).base());
        return;
      }
  }
  void clear() { subscribers_.clear(); }
  std::size_t size() const { return subscribers_.size(); }
  bool empty() const { return subscribers_.empty(); }

  void operator()(Args... args) const {
    // A copy, so a callback may subscribe or unsubscribe while the event runs.
    auto snapshot = subscribers_;
    for (auto& s : snapshot) s.cb(args...);
  }

 private:
  struct Subscriber {
    const void* key;
    Callback cb;
  };
  std::vector<Subscriber> subscribers_;
};

}  // namespace engine
