#pragma once
// The sign-on client's process-wide store: the current token set, user info, user
// profile and the desktop login's verification data, and the answers the rest of
// the game asks of them (authenticated?, bearer token, user name, id, picture).
// Main thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "SSO/AuthTokenInfo.h"
#include "SSO/SSORecords.h"

namespace Tessra::SSO {

class SSODataManager {
 public:
  // The current token set; an empty one is created and held when there is none.
  static AuthToken_Info& TokenInfo();
  // Makes the set current (none clears it); a set is marked authenticated and its
  // claims decoded from token, else access_token.
  static void TokenInfo(std::optional<AuthToken_Info> value);
  // Whether a set is held, without creating one.
  static bool HasTokenInfo() { return _authtoken.has_value(); }

  static bool IsAuthenticated();
  static std::string AuthToken();
  // Replaces the held set's token when it has one (even an empty one).
  static void AuthToken(const std::string& value);
  static std::string RefreshToken();
  static std::string UserName();
  static std::string UserID();
  static std::optional<std::string> Picture();

  // The held user info, only while authenticated (one is created when none is held).
  static std::optional<Tessra::SSO::UserInfo> UserInfo();
  static void UserInfo(std::optional<Tessra::SSO::UserInfo> value);
  static Tessra::SSO::UserProfile& UserProfile();
  static void UserProfile(std::optional<Tessra::SSO::UserProfile> value);

  static const VerificationData& StandAloneVerfiData() { return _verificationData; }
  // Copies code, state and session_state; the rest of the held record stays.
  static void StandAloneVerfiData(const VerificationData& value);
  static void SetCodeChallenge(std::string value) { _verificationData.code_challenge = std::move(value); }
  static void SetCodeVerifier(std::string value) { _verificationData.code_verifier = std::move(value); }

  static std::string AccessTokenExpiry();
  static std::string RefreshTokenExp();

  // base64url (padding optional) to text; none when it is not base64url.
  static std::optional<std::string> DecodeBase64(std::string_view base64String);

  // Forgets token set, user info and profile; the verification data stays.
  static void ClearState();

 private:
  static std::optional<Tessra::SSO::UserProfile> _userProfile;
  static std::optional<AuthToken_Info> _authtoken;
  static std::optional<Tessra::SSO::UserInfo> _userInfo;
  static VerificationData _verificationData;
};

class Base64Url {
 public:
  // RFC 4648 base64url without "=" padding.
  static std::string Encode(std::span<const std::uint8_t> data);
  static std::string Encode(std::string_view bytes);
};

}  // namespace Tessra::SSO
