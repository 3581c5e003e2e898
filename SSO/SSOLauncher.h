#pragma once
// The sign-on side of the game's persistent object: chooses the adapter a desktop
// build's settings select (the backend controller on the same object installs it
// and starts the manager when it wakes), and optionally logs in as soon as the
// manager has initialised.

#include "engine/engine.h"
#include "engine/single_instance.h"

namespace Tessra::SSO {

class AuthManager;

class SSOLauncher : public engine::SingleInstance<SSOLauncher, engine::InstancePolicy::KeepFirst> {
 public:
  // Log in once initialised, as the menu's login button would (the --login flag).
  static inline bool loginOnInit = false;
  static inline engine::Handle<SSOLauncher>& _instance = slot;

  // Installs the adapter the "sso" settings select and starts it: the password
  // grant when a developer login file is configured, otherwise the desktop browser
  // login (which starts once its socket host is ready). False when none was
  // installed (the section can't be read, or the scene gives no socket host
  // template): the caller's UserInit then logs that.
  static bool SelectAdapter(AuthManager& manager, const std::string& ssoBaseUrl);

  // The persistent object's name and its AuthManager child's.
  static constexpr const char* kObjectName = "GamingAPIController";
  static constexpr const char* kAuthManagerName = "AuthManager";
  // The desktop login's socket host template (inactive), the manager's socketServerPref.
  static constexpr const char* kSocketServerName = "SocketServer";
  // Builds the persistent object with the AuthManager on a child and the socket
  // host's template beside it (splash scene).
  static engine::GameObject& Build(engine::Engine& e);

  // Comes before the backend controller on the object, so the login hook is in
  // place before the manager starts.
  void awake() override;
};

}  // namespace Tessra::SSO
