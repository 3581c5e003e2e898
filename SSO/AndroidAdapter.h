#pragma once
// The adapter of Android builds: configures the Android OpenID plug-in and hands
// each request on to it. It does no HTTP itself; the plug-in answers later, on the
// main thread, with a scene-object message naming one of the auth manager's result
// operations, so every request carries the manager's object name and the names of
// its two result operations.

#include <memory>
#include <optional>
#include <string>

#include "SSO/IAuthService.h"
#include "engine/android.h"

namespace Tessra::SSO {

class AndroidAdapter : public IAuthService {
 public:
  // The plug-in's manager class.
  static constexpr const char* kPluginClass = "com.rinkshot.openid.SSOManager";

  AndroidAdapter(std::string clientId, std::string ssoBaseUrl);

  // The configuration handed to the plug-in: one JSON object, values unescaped.
  std::string ConfigurationText() const;

  void Init(const std::string& gameObjectName, AuthResult callback, AuthResult fallback) override;
  void Login(const std::string& gameObjectName, AuthResult callback, AuthResult fallback) override;
  void LoadUserInfo(const std::string& gameObjectName, AuthResult callback,
                    AuthResult fallback) override;
  void RegisterEvent(const std::string&, AuthResult, AuthResult) override {}
  void GetToken(const std::string& gameObjectName, AuthResult callback, AuthResult fallback) override;
  // False until initialisation has made the plug-in's manager.
  bool IsAuthenticated() override;
  void RefreshToken(const std::string& gameObjectName, AuthResult callBack,
                    AuthResult fallback) override;
  void LogOutUser(const std::string& gameObjectName, AuthResult callBack,
                  AuthResult fallback) override;
  void OpenUrl(const std::string& url, const std::string& gameObjectName, AuthResult callBack,
               AuthResult fallback) override;

 private:
  // The plug-in call with the three names; without a manager instance (no network
  // at initialisation) nothing is called.
  void Forward(const char* method, const std::string& gameObjectName, const AuthResult& callback,
               const AuthResult& fallback);

  std::optional<engine::android::JavaClass> ssoManager;
  std::shared_ptr<engine::android::JavaObject> currentActivity;
  std::shared_ptr<engine::android::JavaObject> ssoManagerObject;
  std::string _clientId;
  std::string _ssoBaseUrl;
};

}  // namespace Tessra::SSO
