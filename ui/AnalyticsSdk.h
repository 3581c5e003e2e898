#pragma once
// A small analytics SDK stand-in: a dependency check that completes on the
// SDK's own thread, and the collection switch. Nothing leaves the machine.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace analytics_sdk {

enum class DependencyStatus { Available, UnavailableOther };

class Analytics {
 public:
  // Process-wide, like the SDK it stands for.
  static Analytics& instance();
  ~Analytics();

  // Checks (and would repair) the SDK's dependencies; the continuation runs on
  // the SDK's thread with the result.
  void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation);
  void SetAnalyticsCollectionEnabled(bool enabled) { collection_ = enabled; }
  bool collectionEnabled() const { return collection_; }

  // What the next check reports (tests).
  std::atomic<DependencyStatus> nextStatus{DependencyStatus::Available};
  // Waits for the checks started so far (tests, shutdown).
  void drain();

 private:
  Analytics() = default;
  std::atomic<bool> collection_{false};
  std::mutex mutex_;
  std::vector<std::thread> workers_;
};

}  // namespace analytics_sdk
