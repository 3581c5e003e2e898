#include "game/WebPages.h"

#include <nlohmann/json.hpp>

#include "engine/settings.h"

std::string PrivacyPolicyUrl() {
  const nlohmann::json defaults = {{"site", "https://www.rinkshot.example"}};
  std::string site = engine::Settings::section("web", defaults).value("site", std::string());
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site + "/privacy-policy";
}
