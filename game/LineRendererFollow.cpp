/*
 * Moves all points of the line to the start transform each frame, leaving it without length.
 */
#include "game/LineRendererFollow.h"

void LineRendererFollow::update() {
  auto* line = lineRenderer.get();
  auto* from = startPoint.get();
  if (!line || !from) return;
  line->setPositionCount(resolution);
  glm::vec3 p = from->position();
  for (int i = 0; i < resolution; ++i) line->setPosition(i, p);
}
