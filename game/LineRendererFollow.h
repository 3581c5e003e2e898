#pragma once
// Collapses a line onto a start point every frame.

#include "engine/engine.h"
#include "engine/render_components.h"

class LineRendererFollow : public engine::Component {
 public:
  engine::Handle<engine::LineRenderer> lineRenderer;
  int resolution = 30;
  engine::Handle<engine::Transform> startPoint;

  void update() override;
};
