#pragma once
// The build list of scenes and scene loading.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/async.h"

namespace engine {

class Engine;

using SceneBuilder = std::function<void(Engine&)>;

struct SceneEntry {
  std::string name;
  SceneBuilder build;
  bool byNameOnly = false;  // not part of the build order
};

// A load in progress. While activation is held its progress stops at 0.9; the
// switch happens at the end of the first frame in which activation is allowed.
class SceneLoad : public AsyncOperation {
 public:
  float progress() const override { return progress_; }
  bool allowSceneActivation = true;
  int buildIndex() const { return index_; }

 private:
  friend class Engine;
  int index_ = -1;
  float progress_ = 0.0f;
  double loadedAt = 0;  // real time at which loading counts as read in
  void markDone() {
    progress_ = 1.0f;
    finish();
  }
};

}  // namespace engine
