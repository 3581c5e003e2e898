#pragma once
// The plain JSON records of the sign-on client: user info, the desktop login's
// verification data, the records nested in a token set and the user profile.
// Text, record and list members are none until set or read; none members are
// left out when written.

#include <optional>
#include <string>
#include <vector>

#include "Utils/json_error.h"

namespace Tessra::SSO {

using OptString = std::optional<std::string>;
using OptStrings = std::optional<std::vector<std::string>>;

struct UserInfo {
  OptString email;
  OptString username;
  OptString picture;  // an image URL
  OptString name;
};

struct VerificationData {
  OptString grant_type;
  OptString client_id;
  OptString redirect_uri;
  OptString code;
  OptString code_verifier;
  OptString code_challenge;
  OptString state;
  OptString session_state;
};

struct AdditionalParameters {
  OptString refresh_expires_in;
  OptString notbeforepolicy;  // JSON key "not-before-policy"
  OptString session_state;
};

struct Configuration {
  OptString authorizationEndpoint;
  OptString tokenEndpoint;
  OptString endSessionEndpoint;
};

struct Request {
  std::optional<Configuration> configuration;
  OptString clientId;
  OptString nonce;
  OptString grantType;
  OptString redirectUri;
  OptString authorizationCode;
  OptString codeVerifier;
  std::optional<AdditionalParameters> additionalParameters;
};

// No members; written as {} when present.
struct Endpoints {};

struct Email {
  bool ignoreemptyvalue = false;  // JSON key "ignore.empty.value"
};

struct Validators {
  std::optional<Email> email;
};

struct Attribute {
  OptString name;
  OptString displayName;
  bool required = false;
  bool readOnly = false;
  std::optional<Validators> validators;
  OptStrings role;
  OptStrings has_passcode;
  OptStrings legacy_id;
  OptStrings is_legacy;
  OptStrings passcode;
};

struct UserProfileMetadata {
  std::optional<std::vector<Attribute>> attributes;
};

struct UserProfile {
  OptString id;
  OptString username;
  bool emailVerified = false;
  std::optional<UserProfileMetadata> userProfileMetadata;
  std::optional<Attribute> attributes;
};

RINKSHOT_JSON_TEXT(UserInfo);
RINKSHOT_JSON_TEXT(VerificationData);
RINKSHOT_JSON_TEXT(AdditionalParameters);
RINKSHOT_JSON_TEXT(Configuration);
RINKSHOT_JSON_TEXT(Request);
RINKSHOT_JSON_TEXT(Endpoints);
RINKSHOT_JSON_TEXT(Email);
RINKSHOT_JSON_TEXT(Validators);
RINKSHOT_JSON_TEXT(Attribute);
RINKSHOT_JSON_TEXT(UserProfileMetadata);
RINKSHOT_JSON_TEXT(UserProfile);

}  // namespace Tessra::SSO
