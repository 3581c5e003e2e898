#pragma once
// The sign-on client's facade: holds the platform adapter, keeps the five login
// states, forwards requests to the adapter and turns its results into state
// changes, token-store updates and events. Every operation runs on the main
// thread. The result operations are also reachable by name through scene-object
// messages, which is how a plug-in answers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "SSO/IAuthService.h"
#include "engine/event.h"
#include "engine/object.h"

class SocketServer;
namespace WebSocketServer {
struct WebSocketMessage;
}

namespace Tessra::SSO {

enum class State : std::int32_t { Failed = 0, Success = 1, LoggedOut = 2 };
// The member name ("Failed", "Success", "LoggedOut"); empty for other values.
std::string_view ToString(State state);

struct AuthManagerStates {
  State Intialization = State::Failed;
  State Login = State::Failed;
  State Authentication = State::Failed;
  State LogOut = State::Failed;
  State UserInformationFetch = State::Failed;
};

class AuthManager : public engine::Component {
 public:
  AuthManager() = default;
  AuthManager(const AuthManager&) = delete;

  engine::Event<> OnInitAction, OnInitFailedAction, OnLoginAction, OnLoginFailedAction,
      OnProfileAction, OnProfileFailedAction, OnLogOutAction, OnLogOutFailedAction;

  // ---- initialisation ----
  // Installs the adapter (the manager owns it); replaces one installed before.
  void Install(std::unique_ptr<IAuthService> service);
  // The password-grant adapter of development runs, with the developer login file.
  void InitializeEditor(const std::string& clientId, const std::string& ssoBaseUrl,
                        const std::string& developerLoginFile);
  // The Android plug-in's adapter (Android builds).
  void InitializeAuthObjects(const std::string& clientId, const std::string& ssoBaseUrl);
  IAuthService* AuthService() const { return _authService.get(); }
  const AuthManagerStates& States() const { return _authManagerState; }
  // Desktop and tests set single states directly.
  AuthManagerStates& MutableStates() { return _authManagerState; }

  // ---- desktop builds ----
  // The socket host's scene object (inactive, carrying a SocketServer), copied on
  // demand; set in the scene.
  engine::Handle<engine::GameObject> socketServerPref;
  // The redirect relay page: an HTTPS address ending in "/" (sso.redirectUrl).
  std::string _redirectUrl = "https://relay.rinkshot.invalid/";
  // The live socket host, or none.
  engine::Handle<SocketServer> socketServer;
  // Starts the socket host, then installs the browser-login adapter and starts it
  // (a timed sequence on this manager).
  void InitializeStandalone(const std::string& clientId, const std::string& ssoBaseUrl);
  // The socket host's port once it is ready, otherwise "".
  std::string ServerRunningPort() const;
  static bool IsVerifiedInfo(const std::string& dataStr);
  // The relay page's message with the authorization result (main thread).
  void OnMessageFromServer(const ::WebSocketServer::WebSocketMessage& message);

  // ---- requests ----
  void UserInit();
  void Login();
  void LoadUserInfo();
  void RefreshToken();
  void EventInitialize();
  void LogOut();
  void OpenUrl(const std::string& url);

  // ---- result operations ----
  void InitCallback(const std::string& info);
  void InitFallback(const std::string& info);
  void UserLoginCallback(const std::string& info);
  void UserLoginFallback(const std::string& info);
  void UserInfoCallback(const std::string& info);
  void UserInfoFallback(const std::string& info);
  void TokenRefreshCallback(const std::string& info);
  void TokenRefreshFallback(const std::string& info);
  void RegisterEventCallback(const std::string& info);
  void RegisterEventFallback(const std::string& info);
  void LogoutCallback(const std::string& info);
  void LogoutFallback(const std::string& info);
  void OpenUrlCallback(const std::string& info);
  void OpenUrlFallback(const std::string& info);
  void TokenCallBack(const std::string& info);
  void TokenFallBack(const std::string& info);

  // ---- state updates ----
  void InitStateUpdate(State state);
  void LoginStateUpdate(State state);
  void LogOutStateUpdate(State state);
  void UserInfoStateUpdate(State state);

  // A result operation by its name; false for any other name.
  bool onMessage(std::string_view operation, std::string_view argument) override;
  // The result operation of that name bound to this manager (empty for an unknown
  // name). It stays safe to call after the manager is gone: it then does nothing.
  AuthResult Result(std::string_view operation);

 private:
  // Without an adapter a request is logged and dropped.
  bool HasService(std::string_view request);
  bool DesktopAdapterInstalled() const;
  // A copy of socketServerPref, trusting only the relay page's origin, under this
  // manager's object (it survives scene loads with it).
  SocketServer* CreateSocketHost();
  void ListenToSocketHost(SocketServer& host);
  static engine::Sequence StandaloneSteps(engine::Handle<AuthManager> self, std::string clientId,
                                          std::string ssoBaseUrl);

  std::unique_ptr<IAuthService> _authService;
  AuthManagerStates _authManagerState;
};

}  // namespace Tessra::SSO
