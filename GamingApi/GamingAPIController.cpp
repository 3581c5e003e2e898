/*
 * Connects the game to the gaming backend and to the sign-in manager. awake chooses the
 * environment, restores the device identifier, starts the manager and sends the first requests;
 * Attach then turns the manager's events into this class's own notifications. Requests go through
 * Send, which counts them and, when the access token has expired, may queue them while a single
 * refresh runs. The login events or a timer empty that queue through ReleaseWaiting. Attach
 * depends on _authManager, so it does nothing until awake has found the manager.
 */
#include "GamingApi/GamingAPIController.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <limits>
#include <stdexcept>

#include "GamingApi/GameApiDataManager.h"
#include "SSO/AuthManager.h"
#include "SSO/SSODataManager.h"
#include "SSO/SSOLauncher.h"
#include "Utils/Base64.h"
#include "Utils/HttpClientUtility.h"
#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "engine/log.h"
#include "eventuid.pb.h"

namespace GamingAPI {

using Tessra::SSO::AuthManager;
using Tessra::SSO::SSODataManager;

#ifdef __ANDROID__
// Decides in awake whether the manager is started directly or through SSOLauncher.
bool GamingAPIController::androidAdapter = true;
#else
bool GamingAPIController::androidAdapter = false;
#endif

engine::Handle<GamingAPIController> GamingAPIController::_instance;

namespace {

constexpr const char* kPrefix = "GamingAPIController: ";
void info(const std::string& text) { engine::Log::info(kPrefix + text); }

// How long requests held for a token refresh wait at most for the manager's answer.
constexpr double kRefreshWaitSeconds = 10;

// A vector rather than a map, so operations stay in the order they were first used.
std::vector<std::pair<std::string, GamingAPIController::Counts>>& counts() {
  static std::vector<std::pair<std::string, GamingAPIController::Counts>> c;
  return c;
}
// Adds a zeroed entry for a new name. The reference is good only until the next new name, since
// growth can move the entries, so callers use it at once.
GamingAPIController::Counts& countOf(const char* operation) {
  auto& c = counts();
  for (auto& [name, n] : c)
    if (name == operation) return n;
  return c.emplace_back(operation, GamingAPIController::Counts{}).second;
}

std::string token() { return SSODataManager::AuthToken(); }

}  // namespace

// ---------------------------------------------------------------- helpers

std::string NewGuidText() { return engine::crypto::randomGuid(); }

// Formats UTC as month/day/year on a 12-hour clock: 0 gives "1/1/1970 12:00:00 AM".
std::string GeneralDateTime(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // Hours 0 and 12 both show as 12; 13 shows as 1.
  int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year + 1900, hour, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
  return buf;
}

// The GUID makes the id unique; the time follows it with no separator.
std::string GetTransId() {
  auto now = std::chrono::system_clock::now();
  return NewGuidText() +
         GeneralDateTime(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

// Throws instead of wrapping: 2147483647 passes, 2147483648 does not.
int ToInt32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    throw std::overflow_error("Value was either too large or too small for an Int32.");
  return static_cast<int>(value);
}

// A null attrData adds no map entry, while an empty text adds one with an empty value. The
// serialised message is binary, so Base64 makes it fit for a JSON string.
std::string EncodeEvent(const std::string& eventType, int score, const std::string& transId,
                        const std::string* attrData) {
  EventData event;
  event.set_event_type(eventType);
  event.set_score(score);
  event.set_trans_id(transId);
  if (attrData) (*event.mutable_attr_data())["data"] = *attrData;
  return rinkshot::base64Encode(event.SerializeAsString());
}

// ---------------------------------------------------------------- identity

GamingAPIController* GamingAPIController::Instance() {
  // A failed search is not remembered, so a later call looks again. Callers must expect null, for
  // instance when no engine exists.
  if (auto* c = _instance.get()) return c;
  if (!engine::Engine::exists()) return nullptr;
  if (auto* found = engine::Engine::current().findObjectOfType<GamingAPIController>()) {
    _instance = found->handle<GamingAPIController>();
    return found;
  }
  return nullptr;
}

// An empty id is only logged; the caller still gets the empty text and carries on.
std::string GamingAPIController::ClientId() const {
  if (clientId.empty()) {
    info("Please enter a valid tessra client id.");
    return "";
  }
  return clientId;
}

std::string GamingAPIController::GameKey() const {
  if (gameKey.empty()) {
    info("Please enter a valid tessra Game Key.");
    return "";
  }
  return gameKey;
}

// Turns an exception from the data manager into none, so callers need no handler of their own.
std::optional<Tessra::SSO::UserInfo> GamingAPIController::UserInfo() const {
  try {
    return SSODataManager::UserInfo();
  } catch (const std::exception& e) {
    info(std::string("User information ") + e.what());
    return std::nullopt;
  }
}

std::optional<std::string> GamingAPIController::PictureURL() const { return SSODataManager::Picture(); }
std::string GamingAPIController::UserName() const { return SSODataManager::UserName(); }
bool GamingAPIController::IsAuthenticated() const { return SSODataManager::IsAuthenticated(); }

// Returns without a result; the outcome arrives through the login events wired in Attach.
void GamingAPIController::Login() {
  if (auto* m = _authManager.get())
    m->Login();
  else
    info("Auth Manager is mull in Gaming API Controller");
}

void GamingAPIController::Logout() {
  auto* m = _authManager.get();
  if (!m) {
    info("Auth Manager is null");
    return;
  }
  info("Logout function call");
  m->LogOut();
}

// ---------------------------------------------------------------- wake

void GamingAPIController::awake() {
  // A controller that is already registered wins: the newcomer destroys its own game object and
  // skips all set-up.
  if (auto* registered = _instance.get(); registered && registered != this) {
    engine().destroy(gameObject());
    return;
  }
  engine().dontDestroyOnLoad(gameObject());
  // Has to come before the SsoBaseUrl() calls below, which return a finished text for the
  // environment selected at that moment.
  GamingAPIConfig::ChangeEnvironment(environment);

  auto& prefs = engine().prefs();
  std::string stored = prefs.getString(GamingAPIConfig::tessraUid);
  // An empty preference means no identifier has been saved yet, so one is made and stored; later
  // runs reuse it.
  if (stored.empty())
    GenerateGUID();
  else
    GamingAPIConfig::GUID(stored);

  info("AuthManager Reference");
  auto* manager = gameObject().getComponentInChildren<AuthManager>();
  // Without a manager the first requests are not sent from here either.
  if (!manager) {
    info("Missing AuthManager in the child of GameApiController.");
    return;
  }
  _authManager = manager->handle<AuthManager>();
  if (androidAdapter) {
    manager->InitializeAuthObjects(ClientId(), GamingAPIConfig::SsoBaseUrl());
    manager->UserInit();
  } else if (!Tessra::SSO::SSOLauncher::SelectAdapter(*manager, GamingAPIConfig::SsoBaseUrl())) {
    manager->UserInit();  // without an adapter: logged
  }
  // The callback ignores its "Success" or "Failed" text, so game info is requested in both cases.
  InitGame([this](const std::string&) { GetGameInfo(gameKey); });
}

// Saved to the preferences for later runs and to the config for this run's device_id header.
void GamingAPIController::GenerateGUID() {
  std::string guid = NewGuidText();
  engine().prefs().setString(GamingAPIConfig::tessraUid, guid);
  GamingAPIConfig::GUID(guid);
}

void GamingAPIController::onEnable() { Attach(); }
void GamingAPIController::onDisable() { Detach(); }
void GamingAPIController::onDestroy() {
  Detach();
  // Clears the registration only if it is this object's, so destroying a duplicate leaves the real
  // controller registered.
  if (_instance.get() == this) _instance.reset();
}

void GamingAPIController::Attach() {
  auto* m = _authManager.get();
  // The flag keeps a second call from adding every listener twice.
  if (!m || attached_) return;
  attached_ = true;
  // The first argument is the key under which Detach removes the listener again.
  m->OnInitAction.add(this, [this] {
    info("Init Action Triggered ");
    OnInitSuccess();
  });
  m->OnInitFailedAction.add(this, [this] {
    info("Init Action Failed ");
    OnInitFail();
  });
  // ReleaseWaiting runs last, so anything the calls before it put in the queue leaves as well.
  m->OnLoginAction.add(this, [this] {
    InitGame([this](const std::string&) { GetGameInfo(gameKey); });
    UpdateClaimableRewardStatus();
    OnLoginSuccess();
    ReleaseWaiting();
  });
  // A failed login also releases the queue; otherwise held requests would sit there until the
  // timer ends.
  m->OnLoginFailedAction.add(this, [this] {
    info("Login Action Failed");
    OnLoginFail();
    ReleaseWaiting();
  });
  m->OnProfileAction.add(this, [this] {
    info("Profile Action Triggered");
    OnGetProfileSuccess();
  });
  m->OnProfileFailedAction.add(this, [this] {
    info("Profile Action Failed");
    OnGetProfileFail();
  });
  m->OnLogOutAction.add(this, [this] {
    info("Logout Action Triggered");
    OnLogoutSuccess();
  });
  m->OnLogOutFailedAction.add(this, [this] {
    info("Logout Action Failed");
    OnLogoutFail();
  });
}

void GamingAPIController::Detach() {
  if (!attached_) return;
  // Cleared before the manager is looked up, so the state is right even when the manager is
  // already gone.
  attached_ = false;
  auto* m = _authManager.get();
  if (!m) return;
  // Must name every event used in Attach. The listeners capture this, and one left behind could
  // run after the controller is destroyed.
  for (auto* e : {&m->OnInitAction, &m->OnInitFailedAction, &m->OnLoginAction,
                  &m->OnLoginFailedAction, &m->OnProfileAction, &m->OnProfileFailedAction,
                  &m->OnLogOutAction, &m->OnLogOutFailedAction})
    e->remove(this);
}

// ---------------------------------------------------------------- headers

GamingAPIController::Dictionary GamingAPIController::FullHeaders(bool tokenGated) const {
  Dictionary h;
  std::string t = token();
  // With tokenGated the token text itself decides and its absence is logged; otherwise
  // IsAuthenticated() decides silently. The remaining headers are added either way.
  if (tokenGated) {
    if (!t.empty())
      h.emplace_back("Authorization", "Bearer " + t);
    else
      info("Not Authenticated in logging xp");
  } else if (SSODataManager::IsAuthenticated()) {
    h.emplace_back("Authorization", "Bearer " + t);
  }
  h.emplace_back("key", gameKey);
  h.emplace_back("device_id", GamingAPIConfig::GUID().value_or(""));
  h.emplace_back("platform", engine().application().platform);
  h.emplace_back("version", GamingAPIConfig::Version());
  return h;
}

GamingAPIController::Dictionary GamingAPIController::BearerHeaders(bool onlyWithToken) {
  std::string t = token();
  // With the flag set, a missing token yields no headers at all; without it, the header goes out
  // with nothing after "Bearer ".
  if (onlyWithToken && t.empty()) return {};
  return {{"Authorization", "Bearer " + t}};
}

GamingAPIController::Dictionary GamingAPIController::BearerAndKey() const {
  return {{"Authorization", "Bearer " + token()}, {"key", gameKey}};
}

// Sends the token bare, without the "Bearer " prefix used elsewhere.
GamingAPIController::Dictionary GamingAPIController::RawTokenHeaders() {
  std::string t = token();
  if (t.empty()) return {};
  return {{"Authorization", t}};
}

// ---------------------------------------------------------------- sending

bool GamingAPIController::AccessTokenExpired() const {
  // An expiry that cannot be known counts as not expired: no token info, an empty token, no parsed
  // token, or an exp of zero or less.
  if (!SSODataManager::HasTokenInfo() || token().empty()) return false;
  const auto& parsed = SSODataManager::TokenInfo().tokenParsed;
  if (!parsed || parsed->exp <= 0) return false;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // exp is in Unix seconds and the token is already expired at that very second: with exp 1000, a
  // clock of 999 is still in time and 1000 is not.
  return now >= parsed->exp;
}

void GamingAPIController::Send(const char* operation, bool post, std::string url,
                               std::function<Dictionary()> headers,
                               std::optional<std::string> body, Handler handler, bool authed) {
  // Owns everything it needs, since it may run long after Send returns. headers is a function so
  // that the token is read on departure, after any refresh. The call moves its contents out, so it
  // can run only once.
  auto go = [this, operation, post, url = std::move(url), headers = std::move(headers),
             body = std::move(body), handler = std::move(handler)]() mutable {
    // Counted when the request leaves, not when it is queued.
    ++countOf(operation).sent;
    auto done = [operation, handler = std::move(handler)](engine::HttpRequest& r) {
      // Looks the entry up again instead of keeping a reference, which other operations could have
      // invalidated meanwhile.
      if (r.result() == engine::HttpResult::Success) ++countOf(operation).succeeded;
      handler(r);
    };
    if (post) {
      HttpClientUtility::Body b;
      b.json = std::move(body);
      startSequence(HttpClientUtility::PostCallbackWithHeaders(std::move(url), headers(),
                                                               std::move(done), std::move(b)));
    } else {
      startSequence(
          HttpClientUtility::GetCallbackWithHeaders(std::move(url), headers(), std::move(done)));
    }
  };
  auto* manager = _authManager.get();
  // A request waits only if something can answer the refresh: a manager, attached listeners and a
  // service that reports back. In every other case it leaves at once with the headers as they are.
  if (!authed || !manager || !attached_ || !manager->AuthService() ||
      !manager->AuthService()->AnswersRefresh() || !AccessTokenExpired()) {
    go();
    return;
  }
  // The access token has run out: one refresh, and the request leaves once the
  // manager has answered, with the new token or without one.
  waiting_.push_back(std::move(go));
  // Later requests join the queue of the running refresh: three sent with an expired token cause
  // one RefreshToken call.
  if (refreshing_) return;
  refreshing_ = true;
  // Ties the timer to its own refresh. If refresh 1 is answered after 2 seconds and refresh 2
  // starts at 5, the first timer ends at 10, sees serial 2 and does nothing.
  std::uint64_t serial = ++refreshSerial_;
  // The values are parameters, not captures: a coroutine keeps its parameters in its frame, while
  // captures would die with the temporary lambda.
  startSequence([](GamingAPIController* self, std::uint64_t serial) -> engine::Sequence {
    co_await engine::WaitForSecondsRealtime{kRefreshWaitSeconds};
    if (self->refreshing_ && self->refreshSerial_ == serial) self->ReleaseWaiting();
  }(this, serial));
  // Comes last, because an answer given during this call must already find the request in the
  // queue.
  manager->RefreshToken();
}

void GamingAPIController::ReleaseWaiting() {
  // The flag is cleared and the queue moved out before anything runs, so a Send made during the
  // loop can start a new queue without disturbing this one. Released requests are not checked for
  // expiry again, so a failed refresh cannot hold them in a loop.
  refreshing_ = false;
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& go : waiting) go();
}

// ---------------------------------------------------------------- init, game info, status

void GamingAPIController::InitGame(std::function<void(const std::string&)> callback) {
  // On this early return the callback is not called; otherwise it runs when the request finishes,
  // whatever the result.
  if (GamingAPIConfig::InitializeCallURL().empty()) {
    engine::Log::error("GamingAPIController: Gaming API Config is missing important data.");
    return;
  }
  Send("InitGame", true, GamingAPIConfig::InitializeCallURL(), [this] { return FullHeaders(false); },
       std::nullopt, [callback = std::move(callback)](engine::HttpRequest& r) {
         if (r.result() == engine::HttpResult::Success) {
           info(std::string("Init Call Working Good ") + engine::toString(r.result()));
           callback("Success");
         } else {
           info("Init Call is not working" + r.errorText());
           callback("Failed");
         }
       });
}

// Needs only the game key, not a user. The final false exempts it from waiting for a token
// refresh.
void GamingAPIController::GetGameInfo(const std::string& key) {
  if (key.empty()) {
    engine::Log::error("Please enter a valid game key");
    return;
  }
  Send("GetGameInfo", false, GamingAPIConfig::GameInfoUrl(),
       [key] { return Dictionary{{"key", key}}; }, std::nullopt,
       [](engine::HttpRequest& r) {
         if (r.result() != engine::HttpResult::Success) {
           info("Get game info api failed");
           return;
         }
         // A successful request replaces the cached info with whatever was parsed; a failed one
         // returned above and left the cache alone. The type_identity argument only selects the
         // record type to parse.
         GameApiDataManager::GameInfo(fromJsonText(r.text(), std::type_identity<GamingAPI::GameInfo>{}));
       },
       false);
}

// Without a token this returns before any request, and OnClaimAbleRewardAvailability is not
// called.
void GamingAPIController::UpdateClaimableRewardStatus() {
  if (token().empty()) {
    info("Not Authenticated for claimable reward status update");
    return;
  }
  if (GamingAPIConfig::ClaimAbleRewardStatusUrl().empty()) {
    engine::Log::error("GamingAPIController: Gaming API Config is missing important data.");
    return;
  }
  Send("UpdateClaimableRewardStatus", false, GamingAPIConfig::ClaimAbleRewardStatusUrl(),
       [] { return BearerHeaders(false); }, std::nullopt, [this](engine::HttpRequest& r) {
         // A failed request says nothing about rewards, so no availability is reported.
         if (r.result() != engine::HttpResult::Success) {
           engine::Log::error("Event Logging Failed " + r.errorText());
           return;
         }
         info("Claimable reward api success");
         auto status = fromJsonText(r.text(), std::type_identity<ClaimableReward>{});
         // An answer that yields no record is treated like one saying that no reward is available.
         if (!status || !status->data) {
           OnClaimAbleRewardAvailability(false);
           info("No reward is available to claim");
         } else {
           OnClaimAbleRewardAvailability(true);
         }
       });
}

// ---------------------------------------------------------------- counts

const std::vector<std::pair<std::string, GamingAPIController::Counts>>&
GamingAPIController::RequestCounts() {
  // Refers to the live list, which keeps changing as requests are sent.
  return counts();
}

// Dropping the registration makes the next Instance() call search the engine again.
void GamingAPIController::ResetForTests() {
  counts().clear();
  _instance.reset();
}

}  // namespace GamingAPI
