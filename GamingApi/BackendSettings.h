#pragma once
// Deployment settings of the gaming backend: where its services live.

#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/settings.h"

namespace GamingAPI {

struct BackendSettings {
  // Placeholders that resolve nowhere: a deployment's settings file gives the real ones.
  std::string stagingDomain = "rinkshot-staging";  // domain label of the staging environment
  std::string prodDomain = "rinkshot";             // domain label of production
  std::string topLevelDomain = ".invalid";         // appended to a domain label, leading dot included
  // Host labels of the six services.
  std::string identityHost = "sso";
  std::string gamingApiHost = "gaming-api";
  std::string dashboardApiHost = "dashboard-api";
  std::string profileApiHost = "profile-api";
  std::string dashboardPortalHost = "dashboard";
  std::string ledgerHost = "ledger";
  std::string gameKey;  // the game's key on the backend; may be empty

  // Reads the "backend" section of the settings file. Every field must be present and
  // well formed; the error names the first field that is not, e.g.
  // "backend.hostLabels.ledger: missing".
  static BackendSettings fromJson(const nlohmann::json& section);
  nlohmann::json toJson() const;
  // The "backend" section of the loaded settings file over these defaults.
  static BackendSettings fromSettingsFile();
};

using SettingsError = engine::SettingsError;

}  // namespace GamingAPI
