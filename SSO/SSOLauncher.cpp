#include "SSO/SSOLauncher.h"

#include "SSO/AuthManager.h"
#include "SSO/SSOSettings.h"
#include "Utils/SocketServer.h"
#include "engine/log.h"

namespace Tessra::SSO {

bool SSOLauncher::SelectAdapter(AuthManager& manager, const std::string& ssoBaseUrl) {
  SSOSettings s;
  try {
    s = SSOSettings::fromSettingsFile();
  } catch (const std::exception& e) {
    // Start-up has checked the file already; a bad section here only skips sign-on.
    engine::Log::error(std::string("SSO: ") + e.what());
    return false;
  }
  if (!s.developerLogin.empty()) {
    manager.InitializeEditor(s.clientId, ssoBaseUrl, s.developerLogin);
    manager.UserInit();
    return true;
  }
  // Desktop builds: the browser login, when the scene gives its socket host.
  if (!manager.socketServerPref) return false;
  manager._redirectUrl = s.redirectUrl;
  manager.InitializeStandalone(s.clientId, ssoBaseUrl);
  return true;
}

engine::GameObject& SSOLauncher::Build(engine::Engine& e) {
  auto& root = e.createObject(kObjectName);
  // The manager first: outside a scene build a component wakes as it is added, and
  // the launcher's wake looks for the manager to hook the login onto.
  auto& manager = e.createObject(kAuthManagerName, &root).addComponent<AuthManager>();
  auto& pref = e.createObject(kSocketServerName, &root);
  pref.setActive(false);
  pref.addComponent<SocketServer>().address = "127.0.0.1";
  manager.socketServerPref = pref.handle();
  root.addComponent<SSOLauncher>();
  return root;
}

void SSOLauncher::awake() {
  SingleInstance::awake();
  if (_instance.get() != this) return;  // a later copy, removing itself
  auto* manager = gameObject().getComponentInChildren<AuthManager>(true);
  if (!manager || !loginOnInit) return;
  // Once: the first initialisation asks for the login.
  auto* key = this;
  manager->OnInitAction.add(key, [m = manager->handle<AuthManager>(), key] {
    if (AuthManager* am = m.get()) {
      am->OnInitAction.remove(key);
      am->Login();
    }
  });
}

}  // namespace Tessra::SSO
