/*
 * Reads the login's settings from JSON, checks them, and writes them back as JSON.
 * fromSettingsFile fetches the section and passes it to fromJson, which starts from the struct's
 * defaults, replaces the members that are present and throws SettingsError at the first bad one,
 * so a caller gets a fully checked struct or none.
 */
#include "SSO/SSOSettings.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/settings.h"

namespace Tessra::SSO {

using engine::SettingsError;

SSOSettings SSOSettings::fromJson(const nlohmann::json& section) {
  if (!section.is_object()) throw SettingsError("sso: must be an object");
  SSOSettings s;
  // An absent member keeps its default, while a present one of another type, JSON null included,
  // is an error.
  auto text = [&](const char* key, std::string& into) {
    auto it = section.find(key);
    if (it == section.end()) return;
    if (!it->is_string()) throw SettingsError(std::string("sso.") + key + ": must be a string");
    into = it->get<std::string>();
  };
  text("clientId", s.clientId);
  // Reached only when the section names an empty id, since a missing one leaves the default in
  // place.
  if (s.clientId.empty()) throw SettingsError("sso.clientId: must not be empty");
  text("developerLogin", s.developerLogin);
  if (auto it = section.find("browser"); it != section.end()) {
    const char* bad = "sso.browser: must be a non-empty list of non-empty texts, like [\"xdg-open\"]";
    if (!it->is_array() || it->empty()) throw SettingsError(bad);
    // Without this the given command would be appended to the default, and ["firefox"] would
    // become xdg-open with "firefox" as its argument.
    s.browser.clear();
    for (const auto& a : *it) {
      if (!a.is_string() || a.get<std::string>().empty()) throw SettingsError(bad);
      s.browser.push_back(a.get<std::string>());
    }
    s.browserGiven = true;
  }
  text("redirectUrl", s.redirectUrl);
  const std::string& r = s.redirectUrl;
  if (!r.starts_with("https://") || !r.ends_with("/") || r.size() <= 9 ||
      r.find_first_of("?#@ ") != std::string::npos || r.find('/', 8) == std::string::npos)
    throw SettingsError("sso.redirectUrl: must be an HTTPS address ending in \"/\", without query, "
                        "like \"https://relay.example/\"");
  return s;
}

nlohmann::json SSOSettings::toJson() const {
  // browserGiven is not written, but as browser always is, reading this result back sets it.
  return {{"clientId", clientId},
          {"developerLogin", developerLogin},
          {"browser", browser},
          {"redirectUrl", redirectUrl}};
}

SSOSettings SSOSettings::fromSettingsFile() {
  // Only the file's own members: the defaults are applied by fromJson.
  SSOSettings s = fromJson(engine::Settings::section("sso", nlohmann::json::object()));
  // An empty path counts as relative too; without the first test "no login file" would turn into
  // the settings folder. With origin /home/a/settings.json, "dev.json" becomes /home/a/dev.json.
  if (!s.developerLogin.empty() && std::filesystem::path(s.developerLogin).is_relative()) {
    std::filesystem::path origin(engine::Settings::origin());
    if (origin.has_parent_path()) s.developerLogin = (origin.parent_path() / s.developerLogin).string();
  }
  return s;
}

}  // namespace Tessra::SSO
