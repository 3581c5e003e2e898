#pragma once
// Weak references to scene objects and components. A handle reads as empty once
// its target has been destroyed, so nothing in a scene can dangle.

#include <memory>
#include <type_traits>

namespace engine {

class CloneMap;

namespace detail {
// Set while a subtree is being cloned: handles copied meanwhile enrol here so the
// clone can point them at the copies afterwards.
void enrolHandleForRemap(void* handle, void (*fix)(void*, const CloneMap&));
bool cloneInProgress();
}  // namespace detail

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(const std::shared_ptr<T>& p) : ptr_(p), raw_(p.get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& other) : ptr_(other.weak()), raw_(other.raw_) {}

  Handle(const Handle& other) : ptr_(other.ptr_), raw_(other.raw_) { enrol(); }
  Handle& operator=(const Handle& other) {
    ptr_ = other.ptr_;
    raw_ = other.raw_;
    return *this;
  }
  Handle(Handle&&) noexcept = default;
  Handle& operator=(Handle&&) noexcept = default;

  // Empty when the target is gone or already destroyed at the end of a frame.
  // Scene objects live and die on the main thread, so a target that has not
  // expired is still there: no need to lock it.
  T* get() const {
    if (!raw_ || ptr_.expired() || isDestroyed(raw_)) return nullptr;
    return raw_;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Handle& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }

  void reset() {
    ptr_.reset();
    raw_ = nullptr;
  }
  const std::weak_ptr<T>& weak() const { return ptr_; }

 private:
  template <class U>
  friend class Handle;
  friend class CloneMap;

  static bool isDestroyed(const T* p);
  void enrol() {
    if (detail::cloneInProgress()) detail::enrolHandleForRemap(this, &Handle::fix);
  }
  static void fix(void* self, const CloneMap& map);

  std::weak_ptr<T> ptr_;
  T* raw_ = nullptr;  // what ptr_ points at, while it has not expired
};

}  // namespace engine
