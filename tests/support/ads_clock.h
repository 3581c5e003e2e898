#pragma once
// The advertising SDK on a clock the test steps by hand, as the frame loop's time
// already is: its notifications arrive when the test says, never by waiting.

#include <chrono>

#include "ads/sdk/MobileAds.h"
#include "engine/engine.h"

namespace testing_support {

// Holds the SDK's clock for its lifetime (a fixture member or a local).
class ManualAdsClock {
 public:
  ManualAdsClock() { ads_sdk::MobileAds::useManualClock(true); }
  ~ManualAdsClock() { ads_sdk::MobileAds::useManualClock(false); }
  ManualAdsClock(const ManualAdsClock&) = delete;
  ManualAdsClock& operator=(const ManualAdsClock&) = delete;

  // Each round lets the SDK deliver what is due within 10 ms of its time (every
  // load the tests set up), then runs the two frames in which the game acts on
  // what arrived on the main thread.
  void settle(engine::Engine& e, double frameDelta, int rounds = 1) const {
    for (int i = 0; i < rounds; ++i) {
      ads_sdk::MobileAds::advance(std::chrono::milliseconds(10));
      e.stepFrames(2, frameDelta);
    }
  }
};

}  // namespace testing_support
