#pragma once
// Makes the transparent parts of a button's picture ignore touches.

#include "engine/engine.h"

class ButtonAlphaThreshold : public engine::Component {
 public:
  void start() override;
};
