#pragma once
// The token set every adapter hands tokens over in, and the claims records of its
// tokens. Assigning an access token decodes its claims (unverified: they are
// only read for the user's name, id and expiry).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SSO/SSORecords.h"

namespace rinkshot::json {
template <class T>
struct Record;
}

namespace Tessra::SSO {

struct RealmAccess {
  OptStrings roles;
};
struct RealmAccess2 {
  OptStrings roles;
};
struct Account {
  OptStrings roles;
};
struct ResourceAccess {
  std::optional<Account> account;
};
struct ResourceAccess2 {
  std::optional<Account> account;
};

// Claims of the access token.
struct TokenParsed {
  std::int32_t exp = 0;
  std::int32_t iat = 0;
  std::int32_t auth_time = 0;
  OptString jti, iss, aud, sub, typ, azp, nonce, session_state, acr;
  OptStrings allowedorigins;  // JSON key "allowed-origins"
  std::optional<RealmAccess> realm_access;
  std::optional<ResourceAccess> resource_access;
  OptString scope, sid;
  bool email_verified = false;
  OptString role;
  bool has_passcode = false;
  OptString preferred_username, id, username;
};

struct IdTokenParsed {
  std::int32_t exp = 0;
  std::int32_t iat = 0;
  std::int32_t auth_time = 0;
  OptString jti, iss, aud, sub, typ, azp, nonce, session_state, at_hash, acr, sid;
  bool email_verified = false;
  OptString role;
  bool has_passcode = false;
  OptString preferred_username, id, username;
};

struct RefreshTokenParsed {
  std::int32_t exp = 0;
  std::int32_t iat = 0;
  OptString jti, iss, aud, sub, typ, azp, nonce, session_state, scope, sid;
};

class AuthToken_Info {
 public:
  bool authenticated = false;
  OptString responseMode;
  OptString responseType;
  OptString flow;
  OptString silentCheckSsoRedirectUri;
  bool silentCheckSsoFallback = false;
  OptString pkceMethod;
  bool enableLogging = false;
  std::int32_t messageReceiveTimeout = 0;
  OptString authServerUrl;
  OptString realm;
  OptString clientId;
  std::optional<Endpoints> endpoints;
  OptString refreshToken;
  std::optional<RefreshTokenParsed> refreshTokenParsed;
  OptString idToken;
  std::optional<IdTokenParsed> idTokenParsed;
  std::optional<TokenParsed> tokenParsed;
  OptString sessionId;
  OptString subject;
  std::optional<RealmAccess> realmAccess;
  std::optional<ResourceAccess> resourceAccess;
  std::int32_t timeSkew = 0;
  std::int32_t tokenTimeoutHandle = 0;
  std::optional<Request> request;
  OptString token_type;
  std::int64_t expires_at = 0;
  OptString id_token;
  OptString refresh_token;
  OptString scope;
  std::optional<AdditionalParameters> additionalParameters;
  double tokenExpirationDate = 0;

  // First choice for the bearer token. Assigning a new value that is neither empty
  // nor "null" decodes tokenParsed from it; the value already held changes nothing.
  const OptString& token() const { return token_; }
  void token(OptString value);
  // Second choice for the bearer token, also read and written under the key
  // "accessToken". Assigning a value that is neither empty nor "null" decodes
  // tokenParsed from it.
  const OptString& access_token() const { return access_token_; }
  void access_token(OptString value);

  // Claims of a JWT into tokenParsed. A text that is not a JWT with a JSON object
  // of claims leaves tokenParsed none and logs one warning; never throws.
  void DecodeClaims(const std::string& jwt);

 private:
  friend struct rinkshot::json::Record<AuthToken_Info>;
  friend std::optional<AuthToken_Info> fromJsonText(std::string_view, std::type_identity<AuthToken_Info>);
  OptString token_;
  OptString access_token_;
};

RINKSHOT_JSON_TEXT(RealmAccess);
RINKSHOT_JSON_TEXT(Account);
RINKSHOT_JSON_TEXT(ResourceAccess);
RINKSHOT_JSON_TEXT(TokenParsed);
RINKSHOT_JSON_TEXT(IdTokenParsed);
RINKSHOT_JSON_TEXT(RefreshTokenParsed);
// Reading applies the assignment rules of token and access_token.
RINKSHOT_JSON_TEXT(AuthToken_Info);

}  // namespace Tessra::SSO
