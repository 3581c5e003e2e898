/*
 * Maps the sign-on records to JSON by giving each type a Record specialisation, a compile-time
 * list that pairs keys with member pointers. The generic reader and writer in rinkshot::json work
 * from these lists, and the functions at the end expose them as toJsonText and fromJsonText. The
 * token set has its own pair of functions, because reading one must also decode the claims inside
 * its tokens. Specialisations have to come before the first use that needs them, so the lists
 * stand above the functions.
 */
#include "SSO/AuthTokenInfo.h"
#include "SSO/SSORecords.h"

#include "Utils/json_record.h"

namespace rinkshot::json {

using namespace Tessra::SSO;

// The fields come in as variable arguments because their number differs by type; std::tuple
// deduces its element types from them.
#define RS_RECORD(T, ...)                                   \
  template <>                                               \
  struct Record<T> {                                        \
    static constexpr auto fields = std::tuple{__VA_ARGS__}; \
  }
// The member's name becomes the JSON key: F(UserInfo, email) expands to field("email",
// &UserInfo::email). Renaming a member therefore changes the key that is read and written, unless
// the entry is changed to a field() call with the old key.
#define F(T, m) field(#m, &T::m)

RS_RECORD(UserInfo, F(UserInfo, email), F(UserInfo, username), F(UserInfo, picture),
          F(UserInfo, name));
// These keys use underscores, while Request below has redirectUri and codeVerifier for similar
// values, so text written from one record does not fit the other.
RS_RECORD(VerificationData, F(VerificationData, grant_type), F(VerificationData, client_id),
          F(VerificationData, redirect_uri), F(VerificationData, code),
          F(VerificationData, code_verifier), F(VerificationData, code_challenge),
          F(VerificationData, state), F(VerificationData, session_state));
// A key with hyphens can't be a C++ name, so this one is spelled out instead of going through F.
// SSODataManager::RefreshTokenExp falls back to refresh_expires_in, which is held as text and
// returned unchanged.
RS_RECORD(AdditionalParameters, F(AdditionalParameters, refresh_expires_in),
          field("not-before-policy", &AdditionalParameters::notbeforepolicy),
          F(AdditionalParameters, session_state));
RS_RECORD(Configuration, F(Configuration, authorizationEndpoint), F(Configuration, tokenEndpoint),
          F(Configuration, endSessionEndpoint));
RS_RECORD(Request, F(Request, configuration), F(Request, clientId), F(Request, nonce),
          F(Request, grantType), F(Request, redirectUri), F(Request, authorizationCode),
          F(Request, codeVerifier), F(Request, additionalParameters));
template <>
struct Record<Endpoints> {
  // With no arguments std::tuple{} is std::tuple<>, so the type still counts as a record but has
  // no keys.
  static constexpr auto fields = std::tuple{};
};
// The dots belong to a single key and are not a path: inside Validators the text is
// {"email":{"ignore.empty.value":true}}.
RS_RECORD(Email, field("ignore.empty.value", &Email::ignoreemptyvalue));
RS_RECORD(Validators, F(Validators, email));
// role, has_passcode, legacy_id, is_legacy and passcode are lists of text, even where the name
// sounds like a flag. required and readOnly are plain bools, so a false doesn't tell whether the
// key was there.
RS_RECORD(Attribute, F(Attribute, name), F(Attribute, displayName), F(Attribute, required),
          F(Attribute, readOnly), F(Attribute, validators), F(Attribute, role),
          F(Attribute, has_passcode), F(Attribute, legacy_id), F(Attribute, is_legacy),
          F(Attribute, passcode));
RS_RECORD(UserProfileMetadata, F(UserProfileMetadata, attributes));
// The key "attributes" has two shapes: here it is a single Attribute, in UserProfileMetadata a
// list of them.
RS_RECORD(UserProfile, F(UserProfile, id), F(UserProfile, username), F(UserProfile, emailVerified),
          F(UserProfile, userProfileMetadata), F(UserProfile, attributes));

// Record is chosen by exact type, so RealmAccess2 and ResourceAccess2 need their own entries
// although their keys equal those of RealmAccess and ResourceAccess.
RS_RECORD(RealmAccess, F(RealmAccess, roles));
RS_RECORD(RealmAccess2, F(RealmAccess2, roles));
RS_RECORD(Account, F(Account, roles));
RS_RECORD(ResourceAccess, F(ResourceAccess, account));
RS_RECORD(ResourceAccess2, F(ResourceAccess2, account));
// DecodeClaims fills this record from the JWT payload. SSODataManager reads id, then sub, for the
// user id, username for the name and exp for the expiry, so a changed key here would leave those
// answers to their fallbacks or empty.
RS_RECORD(TokenParsed, F(TokenParsed, exp), F(TokenParsed, iat), F(TokenParsed, auth_time),
          F(TokenParsed, jti), F(TokenParsed, iss), F(TokenParsed, aud), F(TokenParsed, sub),
          F(TokenParsed, typ), F(TokenParsed, azp), F(TokenParsed, nonce),
          F(TokenParsed, session_state), F(TokenParsed, acr),
          field("allowed-origins", &TokenParsed::allowedorigins), F(TokenParsed, realm_access),
          F(TokenParsed, resource_access), F(TokenParsed, scope), F(TokenParsed, sid),
          F(TokenParsed, email_verified), F(TokenParsed, role), F(TokenParsed, has_passcode),
          F(TokenParsed, preferred_username), F(TokenParsed, id), F(TokenParsed, username));
// Differs from TokenParsed by adding at_hash and leaving out allowed-origins, realm_access,
// resource_access and scope.
RS_RECORD(IdTokenParsed, F(IdTokenParsed, exp), F(IdTokenParsed, iat), F(IdTokenParsed, auth_time),
          F(IdTokenParsed, jti), F(IdTokenParsed, iss), F(IdTokenParsed, aud),
          F(IdTokenParsed, sub), F(IdTokenParsed, typ), F(IdTokenParsed, azp),
          F(IdTokenParsed, nonce), F(IdTokenParsed, session_state), F(IdTokenParsed, at_hash),
          F(IdTokenParsed, acr), F(IdTokenParsed, sid), F(IdTokenParsed, email_verified),
          F(IdTokenParsed, role), F(IdTokenParsed, has_passcode),
          F(IdTokenParsed, preferred_username), F(IdTokenParsed, id), F(IdTokenParsed, username));
// exp is what RefreshTokenExp returns first, provided it is above zero.
RS_RECORD(RefreshTokenParsed, F(RefreshTokenParsed, exp), F(RefreshTokenParsed, iat),
          F(RefreshTokenParsed, jti), F(RefreshTokenParsed, iss), F(RefreshTokenParsed, aud),
          F(RefreshTokenParsed, sub), F(RefreshTokenParsed, typ), F(RefreshTokenParsed, azp),
          F(RefreshTokenParsed, nonce), F(RefreshTokenParsed, session_state),
          F(RefreshTokenParsed, scope), F(RefreshTokenParsed, sid));
// "accessToken" names the same member as "access_token": either key reads it, and
// both are written.
RS_RECORD(AuthToken_Info, F(AuthToken_Info, authenticated), F(AuthToken_Info, responseMode),
          F(AuthToken_Info, responseType), F(AuthToken_Info, flow),
          F(AuthToken_Info, silentCheckSsoRedirectUri), F(AuthToken_Info, silentCheckSsoFallback),
          F(AuthToken_Info, pkceMethod), F(AuthToken_Info, enableLogging),
          F(AuthToken_Info, messageReceiveTimeout), F(AuthToken_Info, authServerUrl),
          F(AuthToken_Info, realm), F(AuthToken_Info, clientId), F(AuthToken_Info, endpoints),
          F(AuthToken_Info, refreshToken), F(AuthToken_Info, refreshTokenParsed),
          F(AuthToken_Info, idToken), F(AuthToken_Info, idTokenParsed),
          field("token", &AuthToken_Info::token_), F(AuthToken_Info, tokenParsed),
          F(AuthToken_Info, sessionId), F(AuthToken_Info, subject), F(AuthToken_Info, realmAccess),
          F(AuthToken_Info, resourceAccess), F(AuthToken_Info, timeSkew),
          F(AuthToken_Info, tokenTimeoutHandle), F(AuthToken_Info, request),
          F(AuthToken_Info, token_type), field("access_token", &AuthToken_Info::access_token_),
          field("accessToken", &AuthToken_Info::access_token_), F(AuthToken_Info, expires_at),
          F(AuthToken_Info, id_token), F(AuthToken_Info, refresh_token), F(AuthToken_Info, scope),
          F(AuthToken_Info, additionalParameters), F(AuthToken_Info, tokenExpirationDate));

#undef F
#undef RS_RECORD

}  // namespace rinkshot::json

namespace Tessra::SSO {

// These lines must stay in Tessra::SSO, where the header declares the functions. AuthToken_Info is
// left out because its pair is written by hand below.
RINKSHOT_JSON_TEXT_DEFINE(UserInfo)
RINKSHOT_JSON_TEXT_DEFINE(VerificationData)
RINKSHOT_JSON_TEXT_DEFINE(AdditionalParameters)
RINKSHOT_JSON_TEXT_DEFINE(Configuration)
RINKSHOT_JSON_TEXT_DEFINE(Request)
RINKSHOT_JSON_TEXT_DEFINE(Endpoints)
RINKSHOT_JSON_TEXT_DEFINE(Email)
RINKSHOT_JSON_TEXT_DEFINE(Validators)
RINKSHOT_JSON_TEXT_DEFINE(Attribute)
RINKSHOT_JSON_TEXT_DEFINE(UserProfileMetadata)
RINKSHOT_JSON_TEXT_DEFINE(UserProfile)
RINKSHOT_JSON_TEXT_DEFINE(RealmAccess)
RINKSHOT_JSON_TEXT_DEFINE(Account)
RINKSHOT_JSON_TEXT_DEFINE(ResourceAccess)
RINKSHOT_JSON_TEXT_DEFINE(TokenParsed)
RINKSHOT_JSON_TEXT_DEFINE(IdTokenParsed)
RINKSHOT_JSON_TEXT_DEFINE(RefreshTokenParsed)

std::string toJsonText(const AuthToken_Info& value) { return rinkshot::json::toText(value); }

// The field list binds token_ and access_token_ directly, so parsing bypasses the setters that
// would decode claims, and this function does it afterwards. Nothing is caught here: an error
// thrown by the parser reaches the caller.
std::optional<AuthToken_Info> fromJsonText(std::string_view text,
                                           std::type_identity<AuthToken_Info>) {
  auto set = rinkshot::json::fromText<AuthToken_Info>(text);
  if (!set) return set;
  // The members were read raw; decode as their assignments would, in key order.
  auto isToken = [](const OptString& s) { return s && !s->empty() && *s != "null"; };
  // Each decode replaces tokenParsed, so with both tokens present the access token's result stands
  // until the TokenInfo setter decodes again, preferring token. With neither, a tokenParsed read
  // from the text is kept.
  if (isToken(set->token_)) set->DecodeClaims(*set->token_);
  if (isToken(set->access_token_)) set->DecodeClaims(*set->access_token_);
  return set;
}

}  // namespace Tessra::SSO
