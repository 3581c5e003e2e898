/*
 * Runs the browser login, the refresh of a token set and the fetch of the user's profile. Login
 * leaves verifier, challenge and state in SSODataManager and opens the browser; GetAuthToken later
 * trades the returned code for tokens. That exchange and the refresh both end in keep, then report
 * to the auth manager, then call GetUserInfo. Init enters the same path from the stored set by way
 * of StoredLogin. Answers arrive in continuations held by pending_, so these methods return before
 * the outcome is known.
 */
#include "SSO/StandAloneAdapter.h"

#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "SSO/AuthManager.h"
#include "SSO/SSODataManager.h"
#include "SSO/TokenVault.h"
#include "Utils/HttpClientUtility.h"
#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace Tessra::SSO {

using engine::Log;

namespace {

// The form as the log shows it: secrets left out.
std::string formForLog(const HttpClientUtility::Dictionary& form,
                       std::initializer_list<const char*> hidden) {
  // Fields are logged unless their name is in the hidden list, so a new secret form field must be
  // added at the call as well.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& [name, value] : form) {
    bool hide = false;
    for (const char* h : hidden) hide = hide || name == h;
    if (!hide) j[name] = value;
  }
  return j.dump();
}

// Stores the set as the current one and keeps it sealed for the next start.
void keep(AuthToken_Info set) {
  // The set is moved away here, so the text to store is made from what SSODataManager now holds.
  // If the vault can store nothing, the set is still the current one for this run.
  SSODataManager::TokenInfo(std::move(set));
  TokenVault::Store(engine::Engine::current(), toJsonText(SSODataManager::TokenInfo()));
}

}  // namespace

StandAloneAdapter::StandAloneAdapter(std::int32_t port, std::string clientid,
                                     std::string ssoBaseUrl, std::string redirectUrl)
    : _redirectUrl(std::move(redirectUrl)),
      _client_id(std::move(clientid)),
      _ssoBaseUrl(std::move(ssoBaseUrl)),
      _portStr(std::to_string(port)) {
  if (!_authManager) {
    // The handle may stay empty when no manager exists yet; Manager() then searches again on each
    // call.
    if (auto* m = engine::Engine::current().findObjectOfType<AuthManager>(true))
      _authManager = m->handle<AuthManager>();
  }
}

std::string StandAloneAdapter::LoginUrl() const {
  return _ssoBaseUrl + "/realms/tessra/protocol/openid-connect/token";
}

std::string StandAloneAdapter::UserInfoUrl() const {
  return _ssoBaseUrl + "/realms/tessra/protocol/openid-connect/userinfo";
}

std::string StandAloneAdapter::RedirectUri() const { return _redirectUrl + "?port=" + _portStr; }

std::string StandAloneAdapter::AuthorizationUrl(const std::string& challenge,
                                                const std::string& state) const {
  // The redirect part must match RedirectUri() character for character, because an OAuth server
  // compares it with the one sent in the exchange. Values go in as they are, so an "&" in one
  // would start a new parameter; a base64url challenge has no such character.
  return _ssoBaseUrl + "/realms/" + "tessra" + "/protocol/openid-connect/auth?client_id=" +
         _client_id + "&redirect_uri=" + _redirectUrl + "?port=" + _portStr +
         "&response_type=code&scope=openid&state=" + state + "&code_challenge=" + challenge +
         "&code_challenge_method=S256";
}

std::string StandAloneAdapter::NewCodeVerifier() {
  return Base64Url::Encode(engine::crypto::randomBytes(32));
}

std::string StandAloneAdapter::CodeChallenge(const std::string& verifier) {
  // Only this hash travels through the browser. The verifier follows in the exchange, where the
  // server hashes it and compares, so a code caught on the way is no use without it.
  return Base64Url::Encode(engine::crypto::sha256(verifier));
}

AuthManager* StandAloneAdapter::Manager() const {
  if (AuthManager* m = _authManager.get()) return m;
  return engine::Engine::current().findObjectOfType<AuthManager>(true);
}

// ---------------------------------------------------------------- requests

void StandAloneAdapter::Init(const std::string& /*gameObjectName*/, AuthResult callback,
                             AuthResult /*fallback*/) {
  // A stored login that cannot be loaded becomes an empty text, which StoredLogin ignores. The
  // callback gets an empty string on either path and does not wait for a refresh; the result of
  // that goes to the auth manager.
  engine::Engine& e = engine::Engine::current();
  if (TokenVault::Has(e))
    StoredLogin(TokenVault::Load(e).value_or(std::string()));
  else
    Log::info("Need To Login");
  callback("");
}

void StandAloneAdapter::Login(const std::string& /*gameObjectName*/, AuthResult /*callback*/,
                              AuthResult /*fallback*/) {
  // Each login gets a new pair. Both are stored before the browser opens, so that they are in
  // place when the answer comes.
  std::string verifier = NewCodeVerifier();
  std::string challenge = CodeChallenge(verifier);
  SSODataManager::SetCodeChallenge(challenge);
  SSODataManager::SetCodeVerifier(verifier);
  // The state goes with the verifier: only a message that carries it back is taken
  // as this login's answer. A code from an earlier login is forgotten.
  std::string state = engine::crypto::randomGuid();
  VerificationData expected;
  expected.state = state;
  SSODataManager::StandAloneVerfiData(expected);
  try {
    AuthManager* m = Manager();
    // Thrown to reach the handler below, which logs it and lets the login go on with the port
    // already known.
    if (!m) throw std::runtime_error("no auth manager");
    // Must precede AuthorizationUrl, and the exchange later reads the same field, so both name the
    // port of the running server.
    _portStr = m->ServerRunningPort();
  } catch (const std::exception& ex) {
    Log::info(std::string("Expection in server port reading ") + ex.what());
  }
  engine::Engine::current().application().openURL(AuthorizationUrl(challenge, state));
}

void StandAloneAdapter::LoadUserInfo(const std::string& /*gameObjectName*/, AuthResult, AuthResult) {
  if (SSODataManager::IsAuthenticated())
    GetUserInfo(SSODataManager::AuthToken());
  else
    Log::info("Problem in authorization");
}

bool StandAloneAdapter::IsAuthenticated() {
  throw std::logic_error("StandAloneAdapter::IsAuthenticated is not implemented");
}

void StandAloneAdapter::RefreshToken(const std::string& /*gameObjectName*/, AuthResult, AuthResult) {
  // The new set replaces the current and the stored one only if the server answers with tokens.
  GetAuthWithRefreshToken(SSODataManager::RefreshToken(), _client_id);
}

void StandAloneAdapter::LogOutUser(const std::string& /*gameObjectName*/, AuthResult callBack,
                                   AuthResult /*fallback*/) {
  try {
    // The stored set goes first: if deleting it throws, success is not reported. A callback that
    // throws is caught as well, and the state update is then skipped. State::Failed here stands
    // for being logged out.
    TokenVault::Delete(engine::Engine::current());
    callBack("Logout Success");
    if (AuthManager* m = Manager()) m->LoginStateUpdate(State::Failed);
  } catch (const std::exception& ex) {
    Log::info(std::string("Exception in logout ") + ex.what());
  }
}

void StandAloneAdapter::OpenUrl(const std::string& url, const std::string& /*gameObjectName*/,
                                AuthResult, AuthResult) {
  if (url.empty()) {
    Log::info("URL is empty");
    return;
  }
  engine::Engine::current().application().openURL(url);
}

// ---------------------------------------------------------------- flows

void StandAloneAdapter::GetAuthToken(const VerificationData& data) {
  // An absent code or verifier is sent as an empty text instead of stopping the request here.
  HttpClientUtility::Dictionary form = {{"grant_type", "authorization_code"},
                                        {"client_id", _client_id},
                                        {"redirect_uri", RedirectUri()},
                                        {"scope", "openid"},
                                        {"code", data.code.value_or("")},
                                        {"code_verifier", data.code_verifier.value_or("")}};
  // The code and the verifier are left out of the log because together they can be exchanged for
  // tokens.
  Log::info("Url " + LoginUrl() + " headers " + formForLog(form, {"code", "code_verifier"}) + " ");
  // Capturing this works because pending_ is a member: once the adapter is destroyed, the
  // continuation finds its set gone and returns.
  pending_.whenDone(HttpClientUtility::PostWithForm<AuthToken_Info>(LoginUrl(), form),
                    [this](std::optional<AuthToken_Info>* set) {
                      AuthManager* m = _authManager.get();
                      // A null pointer means the operation failed, an empty optional that it
                      // finished without a token set. Both count as a failed login.
                      if (!set || !*set) {
                        Log::info("");
                        if (m) m->LoginStateUpdate(State::Failed);
                        return;
                      }
                      // Copied before the set is moved into keep, as the profile request below
                      // still needs it.
                      std::string accessToken = (*set)->access_token().value_or("");
                      keep(std::move(**set));
                      if (m) m->LoginStateUpdate(State::Success);
                      // This adds a request to pending_ while a continuation of it is running.
                      // whenDone removes the finished operation by its pointer, not by position,
                      // so the new one stays.
                      GetUserInfo(accessToken);
                    });
}

void StandAloneAdapter::GetAuthWithRefreshToken(const std::string& refresh_token,
                                                const std::string& client_id) {
  HttpClientUtility::Dictionary form = {{"grant_type", "refresh_token"},
                                        {"client_id", client_id},
                                        {"refresh_token", refresh_token}};
  Log::info("Url " + LoginUrl() + " headers " + formForLog(form, {"refresh_token"}) + " ");
  pending_.whenDone(HttpClientUtility::PostWithForm<AuthToken_Info>(LoginUrl(), form),
                    [this](std::optional<AuthToken_Info>* set) {
                      AuthManager* m = Manager();
                      if (!set || !*set) {
                        // The stored set is not deleted here, so a request that fails, for example
                        // without a network, does not by itself cost the player the stored login.
                        Log::info("Request is not working good for grant type refresh");
                        if (m) m->LoginStateUpdate(State::Failed);
                        return;
                      }
                      keep(std::move(**set));
                      if (m) m->LoginStateUpdate(State::Success);
                      // Has to follow keep, which makes the new set current; before it this would
                      // read the old access token.
                      GetUserInfo(SSODataManager::AuthToken());
                    });
}

void StandAloneAdapter::GetUserInfo(const std::string& authToken) {
  // The token is copied into the header, so the caller's string may end before the answer arrives.
  HttpClientUtility::Dictionary headers = {{"Authorization", "Bearer " + authToken}};
  pending_.whenDone(HttpClientUtility::Get<Tessra::SSO::UserInfo>(UserInfoUrl(), headers),
           [this](std::optional<Tessra::SSO::UserInfo>* info) {
             AuthManager* m = Manager();
             if (info && *info) {
               // The profile and the fetch state are set before the manager's action runs, so
               // whatever it triggers finds the new values. A failed fetch changes only
               // UserInformationFetch and leaves the login state alone.
               SSODataManager::UserInfo(std::move(**info));
               Log::info("Authorization is working good " + SSODataManager::UserName());
               if (m) {
                 m->MutableStates().UserInformationFetch = State::Success;
                 m->OnProfileAction();
               }
               return;
             }
             Log::info("User Information API is not working");
             if (m) {
               m->MutableStates().UserInformationFetch = State::Failed;
               m->OnProfileFailedAction();
             }
           });
}

void StandAloneAdapter::StoredLogin(const std::string& stored) {
  if (stored.empty()) return;
  std::optional<AuthToken_Info> set;
  try {
    set = fromJsonText(stored, std::type_identity<AuthToken_Info>{});
  } catch (const std::exception&) {
    // The exception's text is not logged, since the parser's message can quote part of a token.
    Log::warning("StandAloneAdapter: the stored login could not be read");
    return;
  }
  if (!set) return;
  const std::int64_t now = Now ? Now() : std::int64_t(std::time(nullptr));
  // An expiry the set does not carry counts as passed for the access token, and as
  // unknown (the identity server decides) for the refresh token.
  const std::int64_t accessExp = set->tokenParsed ? set->tokenParsed->exp : 0;
  const std::int64_t refreshExp = set->refreshTokenParsed ? set->refreshTokenParsed->exp : 0;
  // With now at 2000, an access expiry of 2500 takes this branch; 1500 with a refresh expiry of
  // 1800 deletes the login; 1500 with 5000, or with none, tries a refresh. At the exact second the
  // access token still counts as valid and the refresh token as expired.
  if (accessExp > 0 && now <= accessExp) {
    // The set becomes current at once, so its access token can be used while the refresh is under
    // way.
    SSODataManager::TokenInfo(std::move(set));
    GetAuthWithRefreshToken(SSODataManager::RefreshToken(), _client_id);
  } else if (refreshExp > 0 && now >= refreshExp) {
    TokenVault::Delete(engine::Engine::current());
    SSODataManager::ClearState();
  } else {
    // The set has two fields for this token, and refresh_token wins unless it is absent or empty.
    // The old set is not made current here; only a successful refresh installs one.
    std::string refresh = set->refresh_token && !set->refresh_token->empty()
                              ? *set->refresh_token
                              : set->refreshToken.value_or("");
    GetAuthWithRefreshToken(refresh, _client_id);
  }
}

}  // namespace Tessra::SSO
