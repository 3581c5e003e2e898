#pragma once
// One small line over every scene while the preference store cannot save, so a
// player knows progress made now may be lost.

#include "engine/engine.h"

namespace scenes {

class SaveNotice : public engine::Component {
 public:
  static constexpr const char* kText = "Progress cannot be saved right now";
  static constexpr int kSortOrder = 900;  // over the scenes, under an advertisement

  // Builds the notice (hidden) on an object kept across scene loads.
  static SaveNotice& install(engine::Engine& e);

  engine::Handle<engine::GameObject> line;
  void update() override;
};

}  // namespace scenes
