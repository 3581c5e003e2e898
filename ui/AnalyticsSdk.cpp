/*
 * Each dependency check runs its continuation on a new thread kept in a list, and draining that
 * list joins them, as destruction does too.
 */
#include "ui/AnalyticsSdk.h"

namespace analytics_sdk {

Analytics& Analytics::instance() {
  static Analytics sdk;
  return sdk;
}

Analytics::~Analytics() {
  drain();
}

void Analytics::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
  DependencyStatus status = nextStatus.load();
  std::lock_guard lock(mutex_);
  // The status was read before the thread starts, so later changes to nextStatus don't affect this
  // check.
  workers_.emplace_back([status, c = std::move(continuation)] {
    if (c) c(status);
  });
}

void Analytics::drain() {
  std::vector<std::thread> done;
  {
    std::lock_guard lock(mutex_);
    // Taking the list out lets the joins run unlocked, so a continuation can start another check
    // without deadlocking.
    done.swap(workers_);
  }
  for (auto& t : done)
    if (t.joinable()) t.join();
}

}  // namespace analytics_sdk
