#pragma once
// Starts the analytics SDK when the scene starts: checks its dependencies and
// then switches collection on, whatever the check reported.

#include "engine/engine.h"

class AnalyticsInit : public engine::Component {
 public:
  void start() override;
};
