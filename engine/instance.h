#pragma once
// The one-per-scene components that record themselves as "the instance" when
// they wake look it up the same way when asked before any has woken.

#include "engine/engine.h"

namespace engine {

// The component recorded in `recorded`; when none is, the first active one of
// type T in the loaded scenes is recorded and returned (null if there is none).
template <class T>
T* recordedOrFirst(Handle<T>& recorded) {
  if (!recorded && Engine::exists())
    if (auto* found = Engine::current().findObjectOfType<T>())
      recorded = found->template handle<T>();
  return recorded.get();
}

}  // namespace engine
