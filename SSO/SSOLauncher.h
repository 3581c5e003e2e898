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

  // Installs the adapter the "sso" settings select: the password grant when a
  // developer login file is configured. False when none applies to this build.
  static bool SelectAdapter(AuthManager& manager);

  // The persistent object's name and its AuthManager child's.
  static constexpr const char* kObjectName = "GamingAPIController";
  static constexpr const char* kAuthManagerName = "AuthManager";
  // Builds the persistent object with the AuthManager on a child (splash scene).
  static engine::GameObject& Build(engine::Engine& e);

  void awake() override;
  void start() override;
  void onDestroy() override;
};

}  // namespace Tessra::SSO
