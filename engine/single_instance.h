#pragma once
// The skeleton many controllers share: the component publishes itself in a
// static handle when it wakes and withdraws from it when destroyed, and listens
// to its events only while it is enabled. A controller derives from
// SingleInstance<Itself> instead of Component, names the static it is known by
// as a reference to `slot`, and declares its events in its constructor.

#include <functional>
#include <vector>

#include "engine/engine.h"
#include "engine/event.h"

namespace engine {

enum class InstancePolicy {
  Latest,     // each new instance takes the static (the scene loaded last wins)
  KeepFirst,  // the first lives for the process, across loads; a later copy removes itself
};

template <class T, InstancePolicy Policy = InstancePolicy::Latest>
class SingleInstance : public Component {
 public:
  static inline Handle<T> slot;

  void awake() override {
    T& self = static_cast<T&>(*this);
    if constexpr (Policy == InstancePolicy::KeepFirst) {
      if (slot && slot.get() != &self) {
        engine().destroy(gameObject());
        return;
      }
      slot = self.template handle<T>();
      engine().dontDestroyOnLoad(gameObject());
    } else {
      slot = self.template handle<T>();
    }
  }
  void onDestroy() override {
    if (slot.get() == static_cast<T*>(this)) slot.reset();
  }
  void onEnable() override {
    for (auto& l : listens_) l.add(static_cast<T&>(*this));
  }
  void onDisable() override {
    for (auto& l : listens_) l.remove(static_cast<T&>(*this));
  }

 protected:
  // Call in the constructor: `handler` hears `event` while the component is
  // enabled. Copies (clones) listen with themselves, never with the original.
  template <class... Args>
  void listenWhileEnabled(Event<Args...>& event, void (T::*handler)(Args...)) {
    listens_.push_back(Listen{[&event, handler](T& self) {
                                T* p = &self;
                                event.add(p,
                                          [p, handler](Args... args) { (p->*handler)(args...); });
                              },
                              [&event](T& self) { event.remove(&self); }});
  }

 private:
  struct Listen {
    std::function<void(T&)> add;
    std::function<void(T&)> remove;
  };
  std::vector<Listen> listens_;
};

}  // namespace engine
