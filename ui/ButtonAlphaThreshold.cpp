/*
 * Sets the alpha hit-test threshold to 0.1 once at start, if the object has an image.
 */
#include "ui/ButtonAlphaThreshold.h"

#include "engine/ui.h"

void ButtonAlphaThreshold::start() {
  if (auto* image = gameObject().getComponent<engine::Image>()) image->alphaHitTestMinimumThreshold = 0.1f;
}
