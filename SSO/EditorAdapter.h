#pragma once
// The adapter of development runs: logs a developer in with the password grant,
// with the username and password of a developer-only login file (never shipped,
// never logged), and answers every request through the callbacks it is given.

#include <string>

#include "SSO/IAuthService.h"
#include "SSO/when_done.h"

namespace Tessra::SSO {

// The developer login, read from its own JSON file {"username": ..., "password": ...}.
struct UserLoginInfoEdior {
  std::string username;
  std::string password;
};

class EditorAdapter : public IAuthService {
 public:
  // Reads the developer login from developerLoginFile ("EditorLoginInfoTessra"); a
  // file that other users can read, or that is not such a record, leaves it empty.
  EditorAdapter(std::string clientId, std::string ssoBaseUrl, const std::string& developerLoginFile);
  // With the login given directly (tests).
  EditorAdapter(std::string clientId, std::string ssoBaseUrl, UserLoginInfoEdior login);

  void Init(const std::string& gameObjectName, AuthResult callback, AuthResult fallback) override;
  void Login(const std::string& gameObjectName, AuthResult callback, AuthResult fallback) override;
  void LoadUserInfo(const std::string& gameObjectName, AuthResult callback,
                    AuthResult fallback) override;
  void RegisterEvent(const std::string&, AuthResult, AuthResult) override {}
  void GetToken(const std::string& gameObjectName, AuthResult callback, AuthResult fallback) override;
  bool IsAuthenticated() override;
  void RefreshToken(const std::string&, AuthResult, AuthResult) override {}
  bool AnswersRefresh() const override { return false; }
  void LogOutUser(const std::string& gameObjectName, AuthResult callBack,
                  AuthResult fallback) override;
  void OpenUrl(const std::string& url, const std::string& gameObjectName, AuthResult callBack,
               AuthResult fallback) override;

  std::string TokenUrl() const;
  std::string UserInfoUrl() const;
  std::string LogoutUrl() const;

  // Reads a developer login file; false (and one log line naming the file, never
  // its contents) when it is missing, open to other users or not such a record.
  static bool ReadLoginFile(const std::string& path, UserLoginInfoEdior& out);

 private:
  std::string _clinet_id;
  std::string _ssoBaseUrl;
  UserLoginInfoEdior userLoginInfoEdior;
  // Requests out; continuations capture no adapter state, only their callbacks.
  PendingRequests pending_;
};

}  // namespace Tessra::SSO
