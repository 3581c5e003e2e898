#pragma once
// The "sso" section of the settings file: the OpenID client id, the developer
// login file (whose presence selects the password grant), the browser command and the
// desktop login's redirect relay page.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Tessra::SSO {

struct SSOSettings {
  std::string clientId = "rinkshot-game";
  // Path of a JSON file {"username", "password"}, readable by its owner alone;
  // relative paths are taken from the settings file's folder. Empty: none.
  std::string developerLogin;
  // The system browser: the URL is appended as the last argument; run without a shell.
  std::vector<std::string> browser = {"xdg-open"};
  bool browserGiven = false;  // the settings file named a browser command
  // The redirect relay page of the desktop login: an HTTPS address ending in "/",
  // without query or fragment (the login adds "?port=N").
  std::string redirectUrl = "https://relay.rinkshot.invalid/";

  // Throws engine::SettingsError naming the field, e.g. "sso.browser: must be a list
  // of texts".
  static SSOSettings fromJson(const nlohmann::json& section);
  nlohmann::json toJson() const;
  static SSOSettings fromSettingsFile();
};

}  // namespace Tessra::SSO
