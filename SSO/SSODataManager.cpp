/*
 * Keeps the sign-on state in static members and answers questions about it. A finished token set
 * goes in through the TokenInfo setter, which marks it authenticated and has DecodeClaims unpack
 * the JWT payload into tokenParsed; the getters for user id, name and expiry then read those
 * claims. A getter with several possible sources takes the first usable one and returns an empty
 * result when there is none. The base64url helpers at the end turn bytes into text that
 * DecodeBase64 can read back.
 */
#include "SSO/SSODataManager.h"

#include "SSO/safe_reason.h"
#include "engine/crypto.h"
#include "engine/log.h"

namespace Tessra::SSO {

namespace {

bool nonEmpty(const OptString& s) { return s && !s->empty(); }
// The four-letter text "null" counts as no token: the setters below store it but don't try to
// decode it.
bool isTokenText(const OptString& s) { return nonEmpty(s) && *s != "null"; }

}  // namespace

// ---------------------------------------------------------------- token set

void AuthToken_Info::token(OptString value) {
  // An unchanged token returns early, which spares a second decode and a repeated warning for a
  // token whose claims can't be read.
  if (value == token_) return;
  token_ = std::move(value);
  if (isTokenText(token_)) DecodeClaims(*token_);
}

void AuthToken_Info::access_token(OptString value) {
  access_token_ = std::move(value);
  if (isTokenText(access_token_)) DecodeClaims(*access_token_);
}

void AuthToken_Info::DecodeClaims(const std::string& jwt) {
  // Never the token itself in the log: only why its claims could not be read.
  auto skip = [this](const std::string& why) {
    // Old claims must not outlive a token that failed to decode. With them gone, UserID answers
    // empty and UserName and AccessTokenExpiry move on to their other sources.
    tokenParsed.reset();
    engine::Log::warning("SSODataManager: access token claims not read: " + why);
  };
  auto dot = jwt.find('.');
  if (dot == std::string::npos) return skip("not a JWT (fewer than two parts)");
  // The third part is optional, so with a single dot the payload runs to the end. For "aa.bbb.c"
  // the dots are at 2 and 6, so the payload starts at 3 and is 6 - 2 - 1 = 3 characters long.
  auto end = jwt.find('.', dot + 1);
  std::string_view payload(jwt.data() + dot + 1,
                           (end == std::string::npos ? jwt.size() : end) - dot - 1);
  auto text = SSODataManager::DecodeBase64(payload);
  if (!text) return skip("the payload is not base64url");
  try {
    // The type_identity argument is an empty tag that picks the TokenParsed overload, since C++
    // can't overload on the return type alone.
    auto claims = fromJsonText(*text, std::type_identity<TokenParsed>{});
    if (!claims) return skip("the payload holds no claims");
    tokenParsed = std::move(claims);
  } catch (const rinkshot::JsonError& e) {
    skip(SafeReason(e.what()));
  }
}

// ---------------------------------------------------------------- store

std::optional<UserProfile> SSODataManager::_userProfile = Tessra::SSO::UserProfile{};
std::optional<AuthToken_Info> SSODataManager::_authtoken = AuthToken_Info{};
// After "SSODataManager::" names are looked up in the class, where UserInfo means the accessors,
// so the type needs its namespace in the initialiser. The same holds for the setters' parameters
// below.
std::optional<UserInfo> SSODataManager::_userInfo = Tessra::SSO::UserInfo{};
VerificationData SSODataManager::_verificationData;

// The reference points into the store, so it must not be kept across ClearState or a TokenInfo
// call with none, which destroy the set.
AuthToken_Info& SSODataManager::TokenInfo() {
  if (!_authtoken) _authtoken.emplace();
  return *_authtoken;
}

void SSODataManager::TokenInfo(std::optional<AuthToken_Info> value) {
  _authtoken = std::move(value);
  if (!_authtoken) return;
  _authtoken->authenticated = true;
  const OptString& chosen =
      nonEmpty(_authtoken->token()) ? _authtoken->token() : _authtoken->access_token();
  if (isTokenText(chosen)) _authtoken->DecodeClaims(*chosen);
}

// Only the flag counts here; the expiry times are not consulted.
bool SSODataManager::IsAuthenticated() { return _authtoken && _authtoken->authenticated; }

std::string SSODataManager::AuthToken() {
  if (!_authtoken) return {};
  if (nonEmpty(_authtoken->token())) return *_authtoken->token();
  if (nonEmpty(_authtoken->access_token())) return *_authtoken->access_token();
  return {};
}

void SSODataManager::AuthToken(const std::string& value) {
  if (_authtoken && _authtoken->token()) _authtoken->token(value);
}

// Unlike the access token, the two spellings are separate members, so both have to be tried.
std::string SSODataManager::RefreshToken() {
  if (!_authtoken) return {};
  if (nonEmpty(_authtoken->refresh_token)) return *_authtoken->refresh_token;
  if (nonEmpty(_authtoken->refreshToken)) return *_authtoken->refreshToken;
  return {};
}

std::string SSODataManager::UserName() {
  if (_authtoken && _authtoken->tokenParsed && nonEmpty(_authtoken->tokenParsed->username))
    return *_authtoken->tokenParsed->username;
  if (_userInfo && nonEmpty(_userInfo->username)) return *_userInfo->username;
  if (_userProfile && nonEmpty(_userProfile->username)) return *_userProfile->username;
  return {};
}

std::string SSODataManager::UserID() {
  if (!_authtoken || !_authtoken->tokenParsed) return {};
  const TokenParsed& c = *_authtoken->tokenParsed;
  if (nonEmpty(c.id)) return *c.id;
  if (nonEmpty(c.sub)) return *c.sub;
  return {};
}

std::optional<std::string> SSODataManager::Picture() {
  if (_userInfo && nonEmpty(_userInfo->picture)) return _userInfo->picture;
  return std::nullopt;
}

std::optional<UserInfo> SSODataManager::UserInfo() {
  if (!_userInfo) _userInfo.emplace();
  if (!IsAuthenticated()) return std::nullopt;
  return _userInfo;
}

void SSODataManager::UserInfo(std::optional<Tessra::SSO::UserInfo> value) {
  _userInfo = std::move(value);
}

UserProfile& SSODataManager::UserProfile() {
  if (!_userProfile) _userProfile.emplace();
  return *_userProfile;
}

void SSODataManager::UserProfile(std::optional<Tessra::SSO::UserProfile> value) {
  _userProfile = std::move(value);
}

// The verifier and challenge arrive through their own setters, so assigning the whole record would
// overwrite them. A none in one of the three copied members clears the held one.
void SSODataManager::StandAloneVerfiData(const VerificationData& value) {
  _verificationData.code = value.code;
  _verificationData.state = value.state;
  _verificationData.session_state = value.session_state;
}

std::string SSODataManager::AccessTokenExpiry() {
  if (!_authtoken) return {};
  // Zero or less means "not given" for each of the three sources, and the search goes on to the
  // next.
  if (_authtoken->expires_at > 0) return std::to_string(_authtoken->expires_at);
  if (_authtoken->tokenParsed && _authtoken->tokenParsed->exp > 0)
    return std::to_string(_authtoken->tokenParsed->exp);
  if (_authtoken->tokenExpirationDate > 0) {
    // Decimal text of the number as written, without a trailing ".0" for whole values.
    double d = _authtoken->tokenExpirationDate;
    // 12.0 survives the round trip through the integer and gives "12"; 12.5 does not, becomes
    // "12.500000" below and is trimmed to "12.5".
    if (d == double(std::int64_t(d))) return std::to_string(std::int64_t(d));
    std::string s = std::to_string(d);
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
  }
  return {};
}

std::string SSODataManager::RefreshTokenExp() {
  if (!_authtoken) return {};
  if (_authtoken->refreshTokenParsed && _authtoken->refreshTokenParsed->exp > 0)
    return std::to_string(_authtoken->refreshTokenParsed->exp);
  if (_authtoken->additionalParameters && nonEmpty(_authtoken->additionalParameters->refresh_expires_in))
    return *_authtoken->additionalParameters->refresh_expires_in;
  return {};
}

std::optional<std::string> SSODataManager::DecodeBase64(std::string_view in) {
  // Either alphabet, padding optional: "-"/"_" decode like "+"/"/".
  while (!in.empty() && in.back() == '=') in.remove_suffix(1);
  // Four characters carry three bytes, so one left over holds just 6 bits, less than a byte, and
  // no valid input has that length.
  if (in.size() % 4 == 1) return std::nullopt;
  std::string standard(in);
  for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
  // Six characters get (4 - 2) % 4 = 2 signs; for eight, the outer % 4 turns 4 into 0.
  standard.append((4 - standard.size() % 4) % 4, '=');
  return engine::crypto::base64Decode(standard);
}

void SSODataManager::ClearState() {
  engine::Log::info("AuthMAnager: Clearing States");
  _userInfo.reset();
  _userProfile.reset();
  _authtoken.reset();
}

// ---------------------------------------------------------------- base64url

std::string Base64Url::Encode(std::span<const std::uint8_t> data) {
  return Encode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// The bytes FB FF are "+/8=" in standard base64 and come out as "-_8".
std::string Base64Url::Encode(std::string_view bytes) {
  std::string out = engine::crypto::base64(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

}  // namespace Tessra::SSO
