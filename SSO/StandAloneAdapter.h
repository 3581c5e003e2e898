#pragma once
// The adapter of desktop builds: the authorization-code login with PKCE (S256) in
// the system browser. The identity server redirects the browser to the relay
// page, which hands the code to the local socket host; the auth manager passes it
// back here for the exchange. The token set is kept sealed in the preference
// store, so the next start logs in again by refreshing it.

#include <cstdint>
#include <string>

#include "SSO/IAuthService.h"
#include "SSO/SSORecords.h"
#include "SSO/when_done.h"
#include "engine/handle.h"

namespace Tessra::SSO {

class AuthManager;

class StandAloneAdapter : public IAuthService {
 public:
  StandAloneAdapter(std::int32_t port, std::string clientid, std::string ssoBaseUrl,
                    std::string redirectUrl);

  void Init(const std::string& gameObjectName, AuthResult callback, AuthResult fallback) override;
  void Login(const std::string& gameObjectName, AuthResult callback, AuthResult fallback) override;
  void LoadUserInfo(const std::string& gameObjectName, AuthResult callback,
                    AuthResult fallback) override;
  void RegisterEvent(const std::string&, AuthResult, AuthResult) override {}
  void GetToken(const std::string&, AuthResult, AuthResult) override {}
  bool IsAuthenticated() override;
  void RefreshToken(const std::string& gameObjectName, AuthResult callBack,
                    AuthResult fallback) override;
  void LogOutUser(const std::string& gameObjectName, AuthResult callBack,
                  AuthResult fallback) override;
  void OpenUrl(const std::string& url, const std::string& gameObjectName, AuthResult callBack,
               AuthResult fallback) override;

  // Exchanges the code of the relay page's message for tokens.
  void GetAuthToken(const VerificationData& data);

  std::string LoginUrl() const;     // the token endpoint
  std::string UserInfoUrl() const;
  // "<redirect URL>?port=<port>", the same text in the login URL and the exchange.
  std::string RedirectUri() const;
  // The browser login's address for this challenge and state (no percent-encoding).
  std::string AuthorizationUrl(const std::string& challenge, const std::string& state) const;

  // PKCE (RFC 7636): 32 random bytes as base64url (43 characters), and the
  // base64url SHA-256 of the verifier's ASCII bytes.
  static std::string NewCodeVerifier();
  static std::string CodeChallenge(const std::string& verifier);

  // Whole seconds since the Unix epoch (UTC); tests fix it.
  static inline std::int64_t (*Now)() = nullptr;

 private:
  void StoredLogin(const std::string& stored);
  void GetAuthWithRefreshToken(const std::string& refresh_token, const std::string& client_id);
  void GetUserInfo(const std::string& authToken);
  AuthManager* Manager() const;

  std::string _redirectUrl;
  std::string _client_id;
  std::string _ssoBaseUrl;
  std::string _portStr;
  engine::Handle<AuthManager> _authManager;
  // Requests still out; an adapter that is gone is never called back.
  PendingRequests pending_;
};

}  // namespace Tessra::SSO
