#pragma once
// Starts the sign-on client of this build once the game's persistent objects are
// up: installs the adapter the settings select on the AuthManager below it and
// starts it; optionally logs in as soon as it has initialised.

#include "engine/engine.h"

namespace Tessra::SSO {

class AuthManager;

class SSOLauncher : public engine::Component {
 public:
  // Log in once initialised, as the menu's login button would (the --login flag).
  static inline bool loginOnInit = false;
  static inline engine::Handle<SSOLauncher> _instance;

  // Installs the adapter the "sso" settings select and starts it: the password
  // grant when a developer login file is configured, otherwise the desktop browser
  // login (started once its socket host is ready). False when the section can't be
  // read.
  static bool SelectAdapter(AuthManager& manager);

  // The persistent object's name and its AuthManager child's.
  static constexpr const char* kObjectName = "GamingAPIController";
  static constexpr const char* kAuthManagerName = "AuthManager";
  // The desktop login's socket host template (inactive), the manager's socketServerPref.
  static constexpr const char* kSocketServerName = "SocketServer";
  // Builds the persistent object with the AuthManager on a child and the socket
  // host's template beside it (splash scene).
  static engine::GameObject& Build(engine::Engine& e);

  void awake() override;
  void start() override;
  void onDestroy() override;
};

}  // namespace Tessra::SSO
