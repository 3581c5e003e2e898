/*
 * Signs in with a username and password from a local file by posting them to the OpenID Connect
 * token endpoint, and uses the resulting bearer token for user info and logout. Results go back as
 * text: JSON for tokens and profile, short words for other outcomes. The adapter doesn't store the
 * tokens it obtains; the receiver of the login result puts them in SSODataManager, where
 * LoadUserInfo and LogOutUser read them. Those two therefore depend on a login whose result has
 * been handled.
 */
#include "SSO/EditorAdapter.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "SSO/SSODataManager.h"
#include "SSO/when_done.h"
#include "Utils/HttpClientUtility.h"
#include "engine/credentials.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace Tessra::SSO {

using engine::Log;

EditorAdapter::EditorAdapter(std::string clientId, std::string ssoBaseUrl,
                             const std::string& developerLoginFile)
    : _clinet_id(std::move(clientId)), _ssoBaseUrl(std::move(ssoBaseUrl)) {
  // The return value isn't needed: a failed read has been logged and leaves the login empty, which
  // Login checks before sending anything.
  ReadLoginFile(developerLoginFile, userLoginInfoEdior);
}

EditorAdapter::EditorAdapter(std::string clientId, std::string ssoBaseUrl, UserLoginInfoEdior login)
    : _clinet_id(std::move(clientId)),
      _ssoBaseUrl(std::move(ssoBaseUrl)),
      userLoginInfoEdior(std::move(login)) {}

// Clears the output first, so a false return leaves an empty login and not an older one. Missing
// keys are accepted: a file with just a username returns true with an empty password, and Login
// then stops.
bool EditorAdapter::ReadLoginFile(const std::string& path, UserLoginInfoEdior& out) {
  out = {};
  // The log prefix names the file's path; its contents stay out of the log.
  const std::string what = "EditorAdapter: developer login (EditorLoginInfoTessra) " + path + " ";
  if (path.empty()) {
    Log::warning("EditorAdapter: no developer login (EditorLoginInfoTessra) configured");
    return false;
  }
  std::string text;
  engine::PrivateFile status = engine::readPrivateFile(path, text);
  if (status != engine::PrivateFile::Ok) {
    Log::error(what + engine::describe(status) + "; not used");
    return false;
  }
  // Parse errors quote the text they stopped at, so none of them reaches the log.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  // True for a missing key, which leaves the target empty, and false for a value of another type,
  // such as the number 5 as password.
  auto textAt = [&](const char* key, std::string& into) {
    auto it = doc.find(key);
    if (it == doc.end()) return true;
    if (!it->is_string()) return false;
    into = it->get<std::string>();
    return true;
  };
  // Filled separately from the output, so a valid username followed by a password of the wrong
  // type doesn't leave half a login behind.
  UserLoginInfoEdior login;
  // The object test must come first: text that fails to parse gives a discarded value, which is
  // not an object, and the key lookups are then skipped.
  if (!doc.is_object() || !textAt("username", login.username) ||
      !textAt("password", login.password)) {
    Log::error(what + "is not a JSON object with the texts username and password; not used");
    return false;
  }
  out = std::move(login);
  return true;
}

// The base address must have no trailing slash, since the path brings its own: a base ending in
// "/" would give "//realms". The same holds for the two addresses below.
std::string EditorAdapter::TokenUrl() const {
  return _ssoBaseUrl + "/realms/tessra/protocol/openid-connect/token";
}
std::string EditorAdapter::UserInfoUrl() const {
  return _ssoBaseUrl + "/realms/tessra/protocol/openid-connect/userinfo";
}
std::string EditorAdapter::LogoutUrl() const {
  return _ssoBaseUrl + "/realms/tessra/protocol/openid-connect/logout";
}

// There is no connection to set up, so one of the two results is called before this returns.
void EditorAdapter::Init(const std::string& gameObjectName, AuthResult callback,
                         AuthResult fallback) {
  if (gameObjectName.empty()) {
    fallback("fail");
    return;
  }
  Log::info("Editor Initialize");
  callback("ok");
}

void EditorAdapter::Login(const std::string& /*gameObjectName*/, AuthResult callback,
                          AuthResult fallback) {
  // The password grant exchanges the credentials for tokens in one request, without a browser or
  // redirect. The scope "openid" makes it an OpenID Connect login, which the user info endpoint
  // relies on.
  HttpClientUtility::Dictionary form = {{"client_id", _clinet_id},
                                        {"grant_type", "password"},
                                        {"scope", "openid"},
                                        {"executionEvent", "loginUser"}};
  if (userLoginInfoEdior.username.empty() || userLoginInfoEdior.password.empty()) {
    Log::info("Please Enter User Name and Password for Editor Login");
    return;
  }
  form.emplace_back("username", userLoginInfoEdior.username);
  form.emplace_back("password", userLoginInfoEdior.password);
  // The results are captured by value because the answer arrives after this method's parameters
  // are gone.
  pending_.whenDone(HttpClientUtility::PostWithForm<AuthToken_Info>(TokenUrl(), form),
           [callback, fallback](std::optional<AuthToken_Info>* set) {
             // Tests from the outside in: the pointer, the record, then the token inside it. A
             // reply can be readable and still carry no access token, and that counts as a failed
             // login.
             if (set && *set && (*set)->access_token() && !(*set)->access_token()->empty()) {
               // The record is written back to JSON because results travel as text;
               // AuthManager::UserLoginCallback decodes it again.
               callback(toJsonText(**set));
               return;
             }
             Log::info("Data is null problem in login user");
             fallback("Fail");
           });
}

void EditorAdapter::LoadUserInfo(const std::string& /*gameObjectName*/, AuthResult callback,
                                 AuthResult fallback) {
  // The token is read when the request is built, so a later refresh doesn't alter a request
  // already under way.
  HttpClientUtility::Dictionary headers = {{"Authorization", "Bearer " + SSODataManager::AuthToken()}};
  pending_.whenDone(HttpClientUtility::Get<Tessra::SSO::UserInfo>(UserInfoUrl(), headers),
           [callback, fallback](std::optional<Tessra::SSO::UserInfo>* info) {
             if (info && *info) {
               callback(toJsonText(**info));
               return;
             }
             Log::info("Data is null problem in User information get");
             fallback("Fail");
           });
}

void EditorAdapter::GetToken(const std::string& gameObjectName, AuthResult callback,
                             AuthResult /*fallback*/) {
  // The text "null" makes AuthManager::TokenCallBack return early, so this request leaves the
  // stored tokens and states unchanged.
  if (callback && !gameObjectName.empty()) callback("null");
}

bool EditorAdapter::IsAuthenticated() {
  throw std::logic_error("EditorAdapter::IsAuthenticated is not implemented");
}

void EditorAdapter::LogOutUser(const std::string& /*gameObjectName*/, AuthResult callBack,
                               AuthResult fallback) {
  // Without a stored session there is no bearer token to send, so no request is made.
  if (!SSODataManager::IsAuthenticated()) {
    Log::info("User is already in Logout State.");
    return;
  }
  HttpClientUtility::Dictionary form = {{"Authorization", "Bearer " + SSODataManager::AuthToken()}};
  pending_.whenDone(HttpClientUtility::PostForms(LogoutUrl(), form),
           [callBack, fallback](HttpClientUtility::Request* request) {
             // The order guards each dereference: the pointer, then the request it points to, then
             // its result. No reply body is read.
             if (request && *request && (*request)->result() == engine::HttpResult::Success) {
               Log::info("Logged Out Successfully.");
               // The stored tokens are still present at this point; AuthManager::LogoutCallback
               // clears them.
               callBack("success");
               return;
             }
             Log::info("Logged Out Failed.");
             fallback("Logout Failed");
           });
}

void EditorAdapter::OpenUrl(const std::string& url, const std::string& /*gameObjectName*/,
                            AuthResult /*callBack*/, AuthResult /*fallback*/) {
  // Hands the address to the platform to open; neither result operation is called.
  engine::Engine::current().application().openURL(url);
}

}  // namespace Tessra::SSO
