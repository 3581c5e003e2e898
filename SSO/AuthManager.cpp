/*
 * Turns each request into an adapter call that carries two bound result operations, and turns the
 * answers into token-store updates, states and events. An adapter has to be installed first. A
 * login runs from Login through the adapter to UserLoginCallback, which stores the tokens, reports
 * the state and then requests the profile; UserInfoCallback ends the chain by raising
 * OnProfileAction. An answer may come through the AuthResult given to the adapter or by name
 * through onMessage, and both resolve in the same table. Tokens and profile live in
 * SSODataManager, shared with the adapters, while the states live in the manager.
 */
#include "SSO/AuthManager.h"

#include <array>
#include <utility>

#include "SSO/EditorAdapter.h"
#include "SSO/SSODataManager.h"
#include "SSO/safe_reason.h"
#include "Utils/SocketServer.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace Tessra::SSO {

namespace {

using engine::Log;

// Adapters also send the text "null" for no value, as EditorAdapter::GetToken does, so it counts
// as empty.
bool emptyOrNull(const std::string& s) { return s.empty() || s == "null"; }

using ResultOp = void (AuthManager::*)(const std::string&);
// These names are a contract: the strings passed to Result and the operation names in scene-object
// messages must match them exactly. Renaming a method here without its string keeps compiling, but
// a changed string cuts off the senders that still use the old one.
constexpr std::array<std::pair<std::string_view, ResultOp>, 16> kResults{{
    {"InitCallback", &AuthManager::InitCallback},
    {"InitFallback", &AuthManager::InitFallback},
    {"UserLoginCallback", &AuthManager::UserLoginCallback},
    {"UserLoginFallback", &AuthManager::UserLoginFallback},
    {"UserInfoCallback", &AuthManager::UserInfoCallback},
    {"UserInfoFallback", &AuthManager::UserInfoFallback},
    {"TokenRefreshCallback", &AuthManager::TokenRefreshCallback},
    {"TokenRefreshFallback", &AuthManager::TokenRefreshFallback},
    {"RegisterEventCallback", &AuthManager::RegisterEventCallback},
    {"RegisterEventFallback", &AuthManager::RegisterEventFallback},
    {"LogoutCallback", &AuthManager::LogoutCallback},
    {"LogoutFallback", &AuthManager::LogoutFallback},
    {"OpenUrlCallback", &AuthManager::OpenUrlCallback},
    {"OpenUrlFallback", &AuthManager::OpenUrlFallback},
    {"TokenCallBack", &AuthManager::TokenCallBack},
    {"TokenFallBack", &AuthManager::TokenFallBack},
}};

// The match is exact and case-sensitive: "TokenCallBack" is found, while "TokenCallback" gives
// nullptr.
ResultOp find(std::string_view name) {
  for (auto& [n, op] : kResults)
    if (n == name) return op;
  return nullptr;
}

// A token set from an adapter's text; none when it is not one.
std::optional<AuthToken_Info> decodeTokenSet(const std::string& text) {
  try {
    return fromJsonText(text, std::type_identity<AuthToken_Info>{});
  } catch (const rinkshot::JsonError& e) {
    // The text may hold tokens, so it is not logged itself; the error's reason goes through
    // SafeReason first.
    Log::warning("AuthManager: token set not read: " + SafeReason(e.what()));
    return std::nullopt;
  }
}

}  // namespace

std::string_view ToString(State state) {
  switch (state) {
    case State::Failed: return "Failed";
    case State::Success: return "Success";
    case State::LoggedOut: return "LoggedOut";
  }
  // Reached for a value outside the three members, such as one cast from an integer.
  return {};
}

// ---------------------------------------------------------------- set-up

void AuthManager::Install(std::unique_ptr<IAuthService> service) {
  // The assignment destroys the adapter held before, so a pointer taken earlier from AuthService()
  // must not be used after this.
  _authService = std::move(service);
}

void AuthManager::InitializeEditor(const std::string& clientId, const std::string& ssoBaseUrl,
                                   const std::string& developerLoginFile) {
  Install(std::make_unique<EditorAdapter>(clientId, ssoBaseUrl, developerLoginFile));
}

// The name is resolved once, when the request is made. The lambda keeps the member pointer and a
// handle instead of a bare this pointer, because the answer can come much later.
AuthResult AuthManager::Result(std::string_view operation) {
  ResultOp op = find(operation);
  if (!op) return {};
  // The adapter may answer after this manager is gone; the handle then reads empty.
  return AuthResult(std::string(operation), [self = handle<AuthManager>(), op](const std::string& text) {
    if (AuthManager* m = self.get()) (m->*op)(text);
  });
}

bool AuthManager::onMessage(std::string_view operation, std::string_view argument) {
  ResultOp op = find(operation);
  if (!op) return false;
  (this->*op)(std::string(argument));
  // True means the name was known; it says nothing about whether the operation accepted its text.
  return true;
}

bool AuthManager::HasService(std::string_view request) {
  if (_authService) return true;
  Log::info("AuthManager: Auth Service Object is null (" + std::string(request) + ")");
  return false;
}

// ---------------------------------------------------------------- requests

void AuthManager::UserInit() {
  if (!_authService) {
    Log::info("AuthManager: Auth Service Object is null");
    return;
  }
  Log::info("AuthManager: Calling Init");
  // An adapter may answer before Init returns, as EditorAdapter does, so InitCallback and the
  // OnInitAction listeners can run inside this call.
  _authService->Init(gameObject().name(), Result("InitCallback"), Result("InitFallback"));
}

void AuthManager::Login() {
  Log::info("AuthManager: Login Action in Auth Manager");
  // Authentication is tested rather than Login because a logout moves Authentication to LoggedOut
  // but leaves Login at Success. Testing Login would block the second sign-in of a run.
  if (_authManagerState.Authentication == State::Success) {
    Log::info("AuthManager: User in login state");
    return;
  }
  if (!HasService("Login")) return;
  _authService->Login(gameObject().name(), Result("UserLoginCallback"), Result("UserLoginFallback"));
}

void AuthManager::LoadUserInfo() {
  // The token has to be in SSODataManager before this call, since an adapter such as EditorAdapter
  // builds its bearer header from there.
  if (!HasService("LoadUserInfo")) return;
  _authService->LoadUserInfo(gameObject().name(), Result("UserInfoCallback"),
                             Result("UserInfoFallback"));
}

void AuthManager::RefreshToken() {
  if (!HasService("RefreshToken")) return;
  _authService->RefreshToken(gameObject().name(), Result("TokenRefreshCallback"),
                             Result("TokenRefreshFallback"));
}

void AuthManager::EventInitialize() {
  if (!HasService("EventInitialize")) return;
  _authService->RegisterEvent(gameObject().name(), Result("RegisterEventCallback"),
                              Result("RegisterEventFallback"));
}

void AuthManager::LogOut() {
  Log::info("AuthManager:Logout function call");
  if (!HasService("LogOut")) return;
  _authService->LogOutUser(gameObject().name(), Result("LogoutCallback"), Result("LogoutFallback"));
}

void AuthManager::OpenUrl(const std::string& url) {
  if (!HasService("OpenUrl")) return;
  _authService->OpenUrl(url, gameObject().name(), Result("OpenUrlCallback"),
                        Result("OpenUrlFallback"));
}

// ---------------------------------------------------------------- results

void AuthManager::InitCallback(const std::string& info) {
  Log::info("AuthManager: Info on init");
  // Short answers carry no session data: "ok" has 2 characters and "null" has 4, so both skip the
  // session check, while a text of 7 or more goes on to it.
  if (info.size() > 6) {
    Log::info("AuthManager: invoking get token");
    if (_authService && _authService->IsAuthenticated()) {
      Log::info("Found The Authentication for user");
      // An existing session is resumed by a refresh; its success runs through TokenRefreshCallback
      // and ends in the same states and events as a login.
      _authService->RefreshToken(gameObject().name(), Result("TokenRefreshCallback"),
                                 Result("TokenRefreshFallback"));
    }
  } else {
    Log::info("AuthManager: Null string or empty data");
  }
  // Raised for short and long answers alike, and possibly before a refresh started above has
  // answered, so listeners can't take it as a sign that the user is logged in.
  OnInitAction();
}

void AuthManager::InitFallback(const std::string& info) {
  if (!emptyOrNull(info)) Log::info("AuthManager: Init Fallback: " + info);
}

void AuthManager::UserLoginCallback(const std::string& info) {
  // A text that is no token set stores none; the login is still reported.
  SSODataManager::TokenInfo(decodeTokenSet(info));
  // Must follow the store: the Success branch raises OnLoginAction, whose listeners may read the
  // tokens, and LoadUserInfo then sends the stored one.
  LoginStateUpdate(State::Success);
  LoadUserInfo();
}

void AuthManager::UserLoginFallback(const std::string& /*info*/) {
  Log::info("AuthManager: Login Fail ");
  // Besides setting the state, this clears the shared store and raises OnLoginFailedAction.
  LoginStateUpdate(State::Failed);
}

void AuthManager::TokenRefreshCallback(const std::string& info) {
  // An empty or "null" answer leaves the present session as it was, neither renewed nor ended.
  if (emptyOrNull(info)) return;
  Log::info("AuthManager: Get Refresh Token Callback:");
  // The same limit as in InitCallback, written the other way round: 6 characters are refused, 7
  // are read.
  if (info.size() < 7) {
    Log::info("AuthManager: Null string or empty data");
    return;
  }
  SSODataManager::TokenInfo(decodeTokenSet(info));
  // Listeners can't tell a refresh from a login, as OnLoginAction is raised for both; they must
  // cope with being called again during a session.
  LoginStateUpdate(State::Success);
  LoadUserInfo();
}

void AuthManager::TokenRefreshFallback(const std::string& info) {
  Log::info("AuthManager: Get Refresh Token Fallback: " + info);
  // A failed refresh ends the session, so the next Login call passes its guard and reaches the
  // adapter.
  LoginStateUpdate(State::Failed);
  SSODataManager::TokenInfo(std::nullopt);
}

void AuthManager::TokenCallBack(const std::string& info) {
  Log::info("AuthManager: Token Callback: ");
  if (emptyOrNull(info)) return;
  // Here the text is the bare token, not JSON. Setting it decodes the claims, but the new set
  // holds no refresh token and replaces the whole set stored before.
  AuthToken_Info set;
  set.token(info);
  SSODataManager::TokenInfo(std::move(set));
  LoginStateUpdate(State::Success);
  LoadUserInfo();
}

// A failed token request leaves the login state and the stored tokens unchanged.
void AuthManager::TokenFallBack(const std::string& info) {
  if (emptyOrNull(info))
    Log::info("Null Response in token fallback");
  else
    Log::info("AuthManager: My Token fall back error");
}

void AuthManager::UserInfoCallback(const std::string& info) {
  Log::info("AuthManager: UserInfo Callback ");
  if (emptyOrNull(info)) return;
  if (info.size() < 7) {
    Log::info("AuthManager: Null string or empty data");
    return;
  }
  try {
    // Parsing throws before the store is touched, so an unreadable answer leaves the earlier
    // profile and fetch state in place.
    SSODataManager::UserInfo(fromJsonText(info, std::type_identity<Tessra::SSO::UserInfo>{}));
  } catch (const rinkshot::JsonError& e) {
    Log::warning("AuthManager: user info not read: " + SafeReason(e.what()));
    return;
  }
  // State and profile are both set before the event, so OnProfileAction listeners find the new
  // data.
  _authManagerState.UserInformationFetch = State::Success;
  OnProfileAction();
}

void AuthManager::UserInfoFallback(const std::string& info) {
  if (!emptyOrNull(info)) Log::info("AuthManager: Get User Info Fallback ");
}

void AuthManager::RegisterEventCallback(const std::string& info) {
  if (!emptyOrNull(info)) Log::info("AuthManager: Events Registered Successfully");
}

void AuthManager::RegisterEventFallback(const std::string& info) {
  if (!emptyOrNull(info)) Log::info("AuthManager: Failed to register events");
}

void AuthManager::LogoutCallback(const std::string& /*info*/) {
  Log::info("AuthManager: Logout callback");
  // Comes before the logout report because that raises OnLogOutAction: a listener calling Login at
  // once must find Authentication no longer Success, or its request would be dropped.
  LoginStateUpdate(State::LoggedOut);
  LogOutStateUpdate(State::Success);
}

void AuthManager::LogoutFallback(const std::string& /*info*/) {
  Log::info("AuthManager: Logout fallback");
  // The session goes on after a failed logout: Authentication and the stored tokens are not
  // touched here.
  LogOutStateUpdate(State::Failed);
}

// Opening an address changes no state, but both operations must exist so that their names resolve
// in the table.
void AuthManager::OpenUrlCallback(const std::string& /*info*/) {}
void AuthManager::OpenUrlFallback(const std::string& /*info*/) {}

// ---------------------------------------------------------------- states

void AuthManager::LoginStateUpdate(State state) {
  // Reads the field when called, so each branch has to assign before calling it.
  auto line = [this] {
    Log::info("AuthManager: Login State is " + std::string(ToString(_authManagerState.Authentication)));
  };
  switch (state) {
    // No event is raised here; listeners learn of a logout from LogOutStateUpdate.
    case State::LoggedOut:
      _authManagerState.Authentication = State::LoggedOut;
      SSODataManager::ClearState();
      line();
      break;
    case State::Success:
      _authManagerState.Login = State::Success;
      _authManagerState.Authentication = State::Success;
      // The code has arrived or is not needed: the socket host goes.
      if (DesktopAdapterInstalled() && socketServer) engine().destroy(socketServer->gameObject());
      line();
      // The callers in this class request the profile after this returns, so listeners can't count
      // on the new user's profile yet.
      OnLoginAction();
      break;
    case State::Failed:
      _authManagerState.Login = State::Failed;
      _authManagerState.Authentication = State::Failed;
      SSODataManager::ClearState();
      line();
      OnLoginFailedAction();
      break;
  }
}

void AuthManager::LogOutStateUpdate(State state) {
  auto line = [this] {
    Log::info("AuthManager: Logout State is " + std::string(ToString(_authManagerState.LogOut)));
  };
  switch (state) {
    case State::Success:
      _authManagerState.LogOut = State::Success;
      // LogoutCallback has already cleared the store through LoginStateUpdate; clearing again
      // covers callers that use this public operation alone.
      SSODataManager::ClearState();
      // The next login receives its code on a fresh socket host.
      if (DesktopAdapterInstalled() && !socketServer) {
        // Without a usable template there is no host to listen to, and the logout is still
        // reported.
        if (SocketServer* host = CreateSocketHost()) ListenToSocketHost(*host);
      }
      line();
      OnLogOutAction();
      break;
    case State::Failed:
      _authManagerState.LogOut = State::Failed;
      line();
      OnLogOutFailedAction();
      break;
    // Not an outcome of a logout request, so it changes nothing and raises no event.
    case State::LoggedOut:
      break;
  }
}

void AuthManager::InitStateUpdate(State state) {
  // With LoggedOut filtered out, the else side of the choice below can mean only Failed. That
  // choice yields the member event itself, not a copy, so its listeners are called.
  if (state != State::Success && state != State::Failed) return;
  _authManagerState.Intialization = state;
  (state == State::Success ? OnInitAction : OnInitFailedAction)();
}

void AuthManager::UserInfoStateUpdate(State state) {
  if (state != State::Success && state != State::Failed) return;
  // Sets state and event without touching the stored profile; a caller reporting Success must have
  // stored it first.
  _authManagerState.UserInformationFetch = state;
  (state == State::Success ? OnProfileAction : OnProfileFailedAction)();
}

}  // namespace Tessra::SSO
