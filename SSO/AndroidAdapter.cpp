/*
 * Drives the Java sign-on plug-in on behalf of the auth manager. Init hands the plug-in its
 * configuration and the current activity and keeps the plug-in object; the later operations
 * forward to that object and do nothing while it is unset, so Init has to come first. Results are
 * not returned here: the plug-in is given the game object's name and the callbacks' names as text.
 * The auth manager's own initialisation, at the end, installs this adapter.
 */
#include "SSO/AndroidAdapter.h"

#include "SSO/AuthManager.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace Tessra::SSO {

namespace android = engine::android;

// Only stores the two strings; Java is not touched until Init.
AndroidAdapter::AndroidAdapter(std::string clientId, std::string ssoBaseUrl)
    : _clientId(std::move(clientId)), _ssoBaseUrl(std::move(ssoBaseUrl)) {}

std::string AndroidAdapter::ConfigurationText() const {
  // Login and logout share this redirect, formed from the application identifier:
  // "com.example.game" gives "com.example.game:/oauth2redirect".
  const std::string redirect = engine::Engine::current().application().identifier + ":/oauth2redirect";
  // The base address should come without a trailing slash, as the path appended here begins with
  // one.
  const std::string realm = _ssoBaseUrl + "/realms/tessra";
  // The JSON is joined by hand and the values go in unescaped, so they must not contain quotes or
  // backslashes.
  return "{\"client_id\":\"" + _clientId + "\",\"redirect_uri\":\"" + redirect +
         "\",\"end_session_redirect_uri\":\"" + redirect +
         "\",\"authorization_scope\":\"openid email profile\",\"discovery_uri\":\"\","
         "\"authorization_endpoint_uri\":\"" + realm + "/protocol/openid-connect/auth" +
         "\",\"token_endpoint_uri\":\"" + realm + "/protocol/openid-connect/token" +
         "\",\"end_session_endpoint\":\"" + realm + "/protocol/openid-connect/logout" +
         "\",\"registration_endpoint_uri\":\"" + realm + "/clients-registrations/openid-connect" +
         "\",\"user_info_endpoint_uri\":\"" + realm + "/protocol/openid-connect/userinfo" +
         "\",\"https_required\":true}";
}

void AndroidAdapter::Init(const std::string& gameObjectName, AuthResult callback,
                          AuthResult fallback) {
  engine::Log::info("AndroidAdapter: Initialization call");
  const std::string config = ConfigurationText();
  // Offline, Init ends before the plug-in is created and neither callback name is passed on. After
  // a first Init that ends here, the other operations have no object to work on.
  if (engine::Engine::current().application().reachability == engine::Reachability::NotReachable) {
    engine::Log::info("AndroidAdapter: No Internet Accesss");
    return;
  }
  ssoManager.emplace(kPluginClass);
  // The class handle goes at the end, also when a plug-in call raises.
  struct Release {
    std::optional<android::JavaClass>& c;
    ~Release() {
      // Only the class handle is released. The plug-in object and the activity are members that
      // stay held, because later calls go through the object.
      if (c) c->release();
    }
  } release{ssoManager};
  currentActivity = android::asObject(
      android::JavaClass(android::kPlayerClass).getStatic(android::kCurrentActivityField));
  // The plug-in's entry point is a static reached through an instance of its class.
  ssoManager->newObject();
  ssoManagerObject = android::asObject(ssoManager->callStatic("getInstance", {currentActivity}));
  // Order matters: the configuration is set before init, and isValid is asked only after both.
  ssoManagerObject->call("setConfigValues", {config});
  ssoManagerObject->call("init", {currentActivity});
  if (android::asBool(ssoManagerObject->call("isValid", {}))) {
    // State kept from an earlier configuration is discarded before initAppAuth, so the new session
    // does not start from it.
    if (android::asBool(ssoManagerObject->call("hasConfigurationChanged", {})))
      ssoManagerObject->call("discardOldState", {});
    ssoManagerObject->call("initAppAuth", {gameObjectName, callback.name(), fallback.name()});
    engine::Log::info("AndroidAdapter: Initialization is valid");
  } else {
    engine::Log::info("AndroidAdapter:App is not valid");
  }
}

void AndroidAdapter::Forward(const char* method, const std::string& gameObjectName,
                             const AuthResult& callback, const AuthResult& fallback) {
  // Until Init has obtained the plug-in object, the request is dropped without a callback.
  if (!ssoManagerObject) return;
  ssoManagerObject->call(method, {gameObjectName, callback.name(), fallback.name()});
}

void AndroidAdapter::Login(const std::string& gameObjectName, AuthResult callback,
                           AuthResult fallback) {
  engine::Log::info("AndroidAdapter: Login function call");
  Forward("login", gameObjectName, callback, fallback);
}

void AndroidAdapter::LoadUserInfo(const std::string& gameObjectName, AuthResult callback,
                                  AuthResult fallback) {
  engine::Log::info("AndroidAdapter: Load User Information function call");
  Forward("getUserProfile", gameObjectName, callback, fallback);
}

void AndroidAdapter::GetToken(const std::string& gameObjectName, AuthResult callback, AuthResult) {
  engine::Log::info("AndroidAdapter: Get Token function call");
  // The plug-in's getToken takes no failure callback, so the fallback is left unnamed and unused.
  if (ssoManagerObject) ssoManagerObject->call("getToken", {gameObjectName, callback.name()});
}

bool AndroidAdapter::IsAuthenticated() {
  // Asks the plug-in on each call, with no cached answer; false also when Init has not produced
  // the object.
  return ssoManagerObject && android::asBool(ssoManagerObject->call("isAuthorized", {}));
}

void AndroidAdapter::RefreshToken(const std::string& gameObjectName, AuthResult callBack,
                                  AuthResult fallback) {
  engine::Log::info("AndroidAdapter: Refresh Token function call");
  Forward("refreshToken", gameObjectName, callBack, fallback);
}

void AndroidAdapter::LogOutUser(const std::string& gameObjectName, AuthResult callBack,
                                AuthResult fallback) {
  engine::Log::info("AndroidAdapter: logout call");
  Forward("endUserSession", gameObjectName, callBack, fallback);
}

void AndroidAdapter::OpenUrl(const std::string& url, const std::string&, AuthResult, AuthResult) {
  engine::Log::info("AndroidAdapter: Open url function call");
  // Offline the request is dropped, and the callbacks are ignored in either case.
  if (engine::Engine::current().application().reachability == engine::Reachability::NotReachable)
    return;
  if (ssoManagerObject) ssoManagerObject->call("openWebURL", {url});
}

// The auth manager's Android initialisation.
void AuthManager::InitializeAuthObjects(const std::string& clientId, const std::string& ssoBaseUrl) {
  engine::Log::info("AuthManager: Creating android object");
  // Ownership of the adapter passes to the auth manager. The plug-in itself is started only by a
  // later Init.
  Install(std::make_unique<AndroidAdapter>(clientId, ssoBaseUrl));
  engine::Log::info("Auth object is type of android and not null");
}

}  // namespace Tessra::SSO
