/*
 * Looks up one optional account setting and falls back to the caller's login flag when it is
 * absent.
 */
#include "account/DeveloperCorner.h"

#include <nlohmann/json.hpp>

#include "engine/settings.h"

bool DeveloperCornerEnabled(bool developerLogin) {
  nlohmann::json s = engine::Settings::section("account", nlohmann::json::object());
  auto it = s.find("developerCorner");
  if (it == s.end()) return developerLogin;
  // A key that is present but holds null or 1 throws too; only a missing key falls back.
  if (!it->is_boolean())
    throw engine::SettingsError("settings file " + engine::Settings::origin() +
                                ": account.developerCorner: must be true or false");
  return it->get<bool>();
}
