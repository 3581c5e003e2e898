/*
 * Reads the site setting, checks its type and joins it to a fixed path.
 */
#include "game/WebPages.h"

#include <nlohmann/json.hpp>

#include "engine/settings.h"

std::string PrivacyPolicyUrl() {
  const nlohmann::json defaults = {{"site", "https://www.rinkshot.example"}};
  nlohmann::json web = engine::Settings::section("web", defaults);
  // Checked first, since get would otherwise throw the JSON library's own type error.
  if (!web["site"].is_string())
    throw engine::SettingsError("settings file " + engine::Settings::origin() + ": web.site: must be a string");
  std::string site = web["site"].get<std::string>();
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site + "/privacy-policy";
}
