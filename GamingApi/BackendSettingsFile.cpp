/*
 * Hands the defaults over as JSON, so the resulting section passes fromJson's checks.
 */
#include <nlohmann/json.hpp>

#include "GamingApi/BackendSettings.h"

namespace GamingAPI {

BackendSettings BackendSettings::fromSettingsFile() {
  return fromJson(engine::Settings::section("backend", BackendSettings{}.toJson()));
}

}  // namespace GamingAPI
