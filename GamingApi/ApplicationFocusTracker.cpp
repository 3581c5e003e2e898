/*
 * Folds focus changes into a running total: gaining focus stamps a start time, losing it adds the
 * elapsed span, and quitting sends the sum through the controller, if there is one, rounded down
 * to whole seconds.
 */
#include "GamingApi/ApplicationFocusTracker.h"

#include <cmath>

#include "GamingApi/GamingAPIController.h"
#include "engine/engine.h"

namespace GamingAPI {

double ApplicationFocusTracker::Now() const { return engine().realtimeSinceStartup(); }

double ApplicationFocusTracker::CurrentPlayedTime() const {
  return totalActiveTime + (isFocused ? Now() - lastFocusTime : 0.0);
}

void ApplicationFocusTracker::start() { onApplicationFocus(true); }

void ApplicationFocusTracker::onApplicationFocus(bool focused) {
  // Only a real change counts; a repeated "focused" call keeps the earlier start, so no time is
  // lost.
  if (focused && !isFocused)
    lastFocusTime = Now();
  else if (!focused && isFocused)
    totalActiveTime += Now() - lastFocusTime;
  isFocused = focused;
}

void ApplicationFocusTracker::onApplicationQuit() {
  if (auto* controller = GamingAPIController::Instance())
    controller->LogUEEvent("UE", static_cast<std::int64_t>(std::floor(CurrentPlayedTime())));
}

}  // namespace GamingAPI
