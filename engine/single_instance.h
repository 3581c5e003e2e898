#pragma once
// The skeleton many controllers share: the component publishes itself in a
// static handle when it wakes and withdraws from it when destroyed, and listens
// to its events only while it is enabled. A controller derives from
// SingleInstance<Itself> instead of Component, names the static it is known by
// as a reference to `slot`, and declares its events in its constructor.
// Components that come many to a scene (a keeper per spot) and publish nothing
// derive from ListenWhileEnabled<Itself> for the listening alone.

#include <functional>
#include <type_traits>
#include <vector>

#include "engine/engine.h"
#include "engine/event.h"

namespace engine {

enum class InstancePolicy {
  Latest,     // each new instance takes the static (the scene loaded last wins)
  KeepFirst,  // the first lives for the process, across loads; a later copy removes itself
};

// `Base` is Component or a component class the listener extends.
template <class T, class Base = Component>
class ListenWhileEnabled : public Base {
  static_assert(std::is_base_of_v<Component, Base>);

 public:
  void onEnable() override {
    Base::onEnable();
    for (auto& l : listens_) l.add(static_cast<T&>(*this));
  }
  void onDisable() override {
    Base::onDisable();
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

template <class T, InstancePolicy Policy = InstancePolicy::Latest, class Base = Component>
class SingleInstance : public ListenWhileEnabled<T, Base> {
 public:
  static inline Handle<T> slot;

  void awake() override {
    Base::awake();
    T& self = static_cast<T&>(*this);
    if constexpr (Policy == InstancePolicy::KeepFirst) {
      if (slot && slot.get() != &self) {
        this->engine().destroy(this->gameObject());
        return;
      }
      slot = self.template handle<T>();
      this->engine().dontDestroyOnLoad(this->gameObject());
    } else {
      slot = self.template handle<T>();
    }
  }
  void onDestroy() override {
    Base::onDestroy();
    if (slot.get() == static_cast<T*>(this)) slot.reset();
  }
};

}  // namespace engine
