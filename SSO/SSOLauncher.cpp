#include "SSO/SSOLauncher.h"

#include "SSO/AuthManager.h"
#include "SSO/SSOSettings.h"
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
  if (s.developerLogin.empty()) return false;
  manager.InitializeEditor(s.clientId, ssoBaseUrl, s.developerLogin);
  return true;
}

engine::GameObject& SSOLauncher::Build(engine::Engine& e) {
  auto& root = e.createObject(kObjectName);
  root.addComponent<SSOLauncher>();
  e.createObject(kAuthManagerName, &root).addComponent<AuthManager>();
  return root;
}

void SSOLauncher::awake() {
  if (_instance && _instance.get() != this) {
    engine().destroy(gameObject());
    return;
  }
  _instance = handle<SSOLauncher>();
  engine().dontDestroyOnLoad(gameObject());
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

void SSOLauncher::onDestroy() {
  if (_instance.get() == this) _instance.reset();
}

}  // namespace Tessra::SSO
