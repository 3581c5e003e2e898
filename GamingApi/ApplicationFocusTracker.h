#pragma once
// Adds up the time the application had focus and reports it to the backend as the
// "UE" event when the application quits. Exactly one lives for the whole run (on
// the backend controller's persistent object).

#include "engine/object.h"

namespace GamingAPI {

class ApplicationFocusTracker : public engine::Component {
 public:
  // Seconds on the engine's real-time clock.
  double lastFocusTime = 0;
  double totalActiveTime = 0;  // focused seconds of completed focus periods
  bool isFocused = false;

  // totalActiveTime plus, while focused, the time since focus was gained.
  double CurrentPlayedTime() const;

  void start() override;
  void onApplicationFocus(bool focused) override;
  void onApplicationQuit() override;

 private:
  double Now() const;
};

}  // namespace GamingAPI
