#pragma once
// The identity server (tests/peers/oidc/server.mjs on oidc-provider) as a real peer:
// a throw-away certificate for the identity host, the server on a free loopback
// port over HTTPS, and the engine's HTTP facility pointed at it with certificate
// verification left on. Realm "tessra"; one public client with PKCE S256, JWT
// access tokens (exp, sub, username, id), refresh tokens, the password grant, user
// info and the logout form.

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GamingApi/BackendSettings.h"

namespace engine {
class Engine;
}

namespace peers {

class OidcPeer {
 public:
  struct Options {
    std::string clientId = "rinkshot-game";
    // The redirect relay page: "<redirectUrl>?port=N" is accepted for any port N.
    std::string redirectUrl = "https://relay.rinkshot-prod.test/";
    int accessTokenSeconds = 300;
    int refreshTokenSeconds = 86400;
    // [{"id", "username", "password", "email", "name", "picture"}]; empty: defaultUsers().
    nlohmann::json users = nlohmann::json::array();
    // Where the game looks for the identity service (its host is
    // "<identity>.<prod domain><top-level domain>").
    GamingAPI::BackendSettings settings = defaultSettings();
  };

  // Starts the server; throws when it does not come up.
  OidcPeer();
  explicit OidcPeer(Options options);
  ~OidcPeer();
  OidcPeer(const OidcPeer&) = delete;
  OidcPeer& operator=(const OidcPeer&) = delete;

  // One user, "ada" with the password "correct horse battery".
  static nlohmann::json defaultUsers();
  // The BackendPeer's labels: identity host "sso.rinkshot-prod.test".
  static GamingAPI::BackendSettings defaultSettings();

  int port() const { return port_; }
  const std::string& caFile() const { return caFile_; }
  const std::string& dir() const { return dir_; }
  const Options& options() const { return options_; }
  // "https://<identity host>", what GamingAPIConfig::SsoBaseUrl() gives once connected.
  std::string baseUrl() const;
  const std::string& host() const { return host_; }
  std::string logFile() const { return dir_ + "/oidc.log"; }  // the server's standard error

  // Maps the identity host to this server and trusts its certificate and those of
  // alsoTrust (PEM files, e.g. a BackendPeer's caFile()); also configures the
  // backend addresses with options().settings. Call after BackendPeer::connect.
  void connect(engine::Engine& engine, const std::vector<std::string>& alsoTrust = {}) const;

  // A settings file for the game at dir/settings.json: backend labels, the http
  // section sending the identity host here, and an sso section whose developer login
  // file (dir/developer-login.json, mode 0600) holds these credentials. With a
  // backend, every other host goes to it and its certificate is trusted too.
  std::string writeGameSettings(const std::string& dir, const std::string& username,
                                const std::string& password,
                                const class BackendPeer* backend = nullptr) const;

  // What the server received, oldest first: method, path and the names of form
  // fields, plus grant_type, client_id, scope, executionEvent, redirect_uri and
  // username of token requests (never passwords, tokens or codes).
  nlohmann::json requests() const;
  void clearRequests() const;

 private:
  nlohmann::json call(const std::string& method, const std::string& path) const;

  Options options_;
  std::string dir_, caFile_, keyFile_, host_;
  pid_t pid_ = -1;
  int port_ = -1;
};

}  // namespace peers
