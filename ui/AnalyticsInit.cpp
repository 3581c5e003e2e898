#include "ui/AnalyticsInit.h"

#include "ui/AnalyticsSdk.h"

void AnalyticsInit::start() {
  // The continuation runs on the SDK's thread and touches nothing but the SDK.
  analytics_sdk::Analytics::instance().CheckAndFixDependenciesAsync(
      [](analytics_sdk::DependencyStatus) {
        analytics_sdk::Analytics::instance().SetAnalyticsCollectionEnabled(true);
      });
}
