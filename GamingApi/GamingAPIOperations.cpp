// The controller's events, leaderboards, rewards, resource bucket, statistics and
// account deletion.

#include "GamingApi/GameApiDataManager.h"
#include "GamingApi/GamingAPIController.h"
#include "SSO/AuthManager.h"
#include "SSO/SSODataManager.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "engine/log.h"

namespace GamingAPI {

using Tessra::SSO::SSODataManager;

namespace {
constexpr const char* kPrefix = "GamingAPIController: ";
void info(const std::string& text) { engine::Log::info(kPrefix + text); }
// Judges only how the request ended, not what the body holds. A successful answer may still fail
// to parse, so that case is left to each handler.
bool succeeded(const engine::HttpRequest& r) { return r.result() == engine::HttpResult::Success; }
}  // namespace

// ---------------------------------------------------------------- events

void GamingAPIController::SendEvent(const char* operation, const std::string& eventType, int score,
                                    const std::string* attr, Callback callback,
                                    bool withCallback) {
  // The body is encoded once, at call time. A send that has to wait for a token refresh therefore
  // keeps the transaction identifier and time of the moment the event was raised, while its
  // headers are built later. It also means attr is read only before this method returns, so
  // callers may pass the address of a parameter.
  ProtoBufData body;
  body.data = EncodeEvent(eventType, score, GetTransId(), attr);
  // Without an endpoint nothing is sent and the callback does not run. withCallback only selects
  // the wording of the logs here; whether a callable was really supplied is tested separately
  // before it is called.
  if (GamingAPIConfig::EventLogURLProtoBuff().empty()) {
    engine::Log::error(withCallback ? "Gaming API Config is missing important data."
                                    : "GamingAPIController: Gaming API Config is missing important data.");
    return;
  }
  // The last argument of Send is left at its default here and in the other requests below, so each
  // counts as authenticated and waits for a refresh when the access token has expired. The headers
  // go in as a function for that reason: built now, they would carry the old token.
  Send(operation, true, GamingAPIConfig::EventLogURLProtoBuff(), [this] { return FullHeaders(true); },
       toJsonText(body),
       [this, callback = std::move(callback), withCallback](engine::HttpRequest& r) {
         if (succeeded(r)) {
           info("Raise event success");
           // Starts a separate claimable-status request before the caller is told. Its answer is
           // published through OnClaimAbleRewardAvailability, so the callback should not expect
           // the new status to be known yet.
           UpdateClaimableRewardStatus();
           if (callback) callback();
         } else if (withCallback) {
           engine::Log::error("GamingAPIController: Event Logging Failed " + r.errorText());
         } else {
           // A failed event is only logged. The callback runs on success alone, so a caller must
           // not wait on it to continue.
           engine::Log::error("GamingAPIController: Event Logging Failed" + r.errorText());
           info("Event logging failed");
         }
       });
}

// The event type comes from the cached game information, read at the moment of the call, so the
// score is filed under whatever type the data manager holds then.
void GamingAPIController::LogXPLeaderBoard(int score) {
  SendEvent("LogXPLeaderBoard", GameApiDataManager::GameInfoXPGeneratedType(), score, nullptr, nullptr, false);
}
void GamingAPIController::LogXPLeaderBoard(int score, Callback callback) {
  SendEvent("LogXPLeaderBoard", GameApiDataManager::GameInfoXPGeneratedType(), score, nullptr,
            std::move(callback), true);
}
void GamingAPIController::SetInGameLeaderBoard(int score, Callback callback) {
  SendEvent("SetInGameLeaderBoard", GameApiDataManager::GameInfoDefaultLeaderboardType(), score, nullptr,
            std::move(callback), true);
}
void GamingAPIController::SetCustomEvent(const std::string& eventName, std::int64_t value) {
  // ToInt32 runs while the arguments are evaluated, before SendEvent is entered, so a refused
  // value sends nothing and leaves no partial event. For example 2147483647 passes, while
  // 2147483648 throws std::overflow_error to the caller.
  SendEvent("SetCustomEvent", eventName, ToInt32(value), nullptr, nullptr, false);
}
void GamingAPIController::SetCustomEvent(const std::string& eventName, std::int64_t value,
                                         Callback callback) {
  SendEvent("SetCustomEvent", eventName, ToInt32(value), nullptr, std::move(callback), true);
}
void GamingAPIController::SetCustomEvent(const std::string& eventName, std::int64_t value,
                                         const std::string& json_data, Callback callback) {
  SendEvent("SetCustomEvent", eventName, ToInt32(value), &json_data, std::move(callback), true);
}
void GamingAPIController::SetCustomEvent(const std::string& eventName, const std::string& json_data,
                                         Callback callback) {
  // This form has no value parameter and sends a fixed score of 1, with the JSON text as the
  // event's attribute data.
  SendEvent("SetCustomEvent", eventName, 1, &json_data, std::move(callback), true);
}
void GamingAPIController::LogUEEvent(const std::string& eventName, std::int64_t value) {
  SendEvent("LogUEEvent", eventName, ToInt32(value), nullptr, nullptr, false);
}

// ---------------------------------------------------------------- leaderboards

void GamingAPIController::GetXPLeaderboard(std::function<void(const XPLeaderboardData*)> callback) {
  std::string url = GamingAPIConfig::XPLeaderboardLink();
  if (url.empty()) {
    info("Leaderboard url is empty");
    // Returns without running the callback; null is reserved for a request that was sent and
    // failed.
    return;
  }
  Send("GetXPLeaderboard", false, url, [] { return RawTokenHeaders(); }, std::nullopt,
       [callback = std::move(callback)](engine::HttpRequest& r) {
         if (!succeeded(r)) {
           info("Get Leader Board Data failed");
           if (callback) callback(nullptr);
           return;
         }
         // The data manager's accessors share one name: with an argument they store, without one
         // they read. The type_identity argument carries no data and only tells fromJsonText which
         // record to build.
         GameApiDataManager::XPLeaderboardData(
             fromJsonText(r.text(), std::type_identity<GamingAPI::XPLeaderboardData>{}));
         // The pointer refers to the data manager's own record, not to a copy made for this
         // caller, so a later leaderboard answer can change what it shows. Copy the record if it
         // has to stay as it is.
         if (callback) callback(&GameApiDataManager::XPLeaderboardData());
       });
}

void GamingAPIController::GetUserLeaderboardRank(std::function<void(const Leaderboard*)> callback) {
  // The rank is looked up by the game id held in the data manager, not by the gameKey field,
  // although the log text speaks of a key. A missing id and an empty one are refused alike,
  // without running the callback.
  auto id = GameApiDataManager::GameId();
  if (!id || id->empty()) {
    engine::Log::error("Please enter a valid game key");
    return;
  }
  if (GamingAPIConfig::GetRanking().empty()) {
    engine::Log::error(
        "Gaming API Config is missing important data. Please create the config or use different "
        "overload.");
    return;
  }
  // The id becomes the last path segment: a ranking address ending in "rank" and the id "42" give
  // "rank/42". The configured address should therefore not end in a slash.
  Send("GetUserLeaderboardRank", false, GamingAPIConfig::GetRanking() + "/" + *id,
       [] { return RawTokenHeaders(); }, std::nullopt,
       [callback = std::move(callback)](engine::HttpRequest& r) {
         if (!succeeded(r)) {
           info("Get Leader Board Data failed");
           if (callback) callback(nullptr);
           return;
         }
         GameApiDataManager::Leaderboard(
             fromJsonText(r.text(), std::type_identity<GamingAPI::Leaderboard>{}));
         if (callback) callback(&GameApiDataManager::Leaderboard());
       });
}

// ---------------------------------------------------------------- rewards

void GamingAPIController::GetClaimedRewardList(
    int limit, std::function<void(const std::vector<RewardData>*)> callback,
    const std::string& platform) {
  // Paging state lives in the controller, so a call continues from the cursor the last answers
  // left behind; before one has been stored, the request goes out without a cursor. The cursor is
  // read now, not when the request leaves, so two calls made before the first answer ask for the
  // same page. The view points into the member and is used only to build the URL below.
  std::optional<std::string_view> cursor;
  if (ClaimedRewardPageNextPointer && !ClaimedRewardPageNextPointer->empty())
    cursor = *ClaimedRewardPageNextPointer;
  std::string p = platform.empty() ? GameApiDataManager::GameDataPlatforms() : platform;
  Send("GetClaimedRewardList", false, GamingAPIConfig::GetClaimedRewardListUrl(p, limit, cursor),
       [] { return BearerHeaders(true); }, std::nullopt,
       [this, callback = std::move(callback)](engine::HttpRequest& r) {
         if (!succeeded(r)) {
           info("Get Claimed Reward List Failed");
           if (callback) callback(nullptr);
           return;
         }
         // A failed request or unreadable text returns before the cursor is touched, so the next
         // call asks for the same page again.
         auto page = fromJsonText(r.text(), std::type_identity<ClaimedRewardData>{});
         if (!page) {
           if (callback) callback(nullptr);
           return;
         }
         if (page->nextPageCursor && !page->nextPageCursor->empty())
           ClaimedRewardPageNextPointer = page->nextPageCursor;
         // Decided before the page is handed to the cache, because it settles which copy the
         // callback gets. Only a page with at least one reward counts as kept.
         bool kept = page->payload && !page->payload->empty();
         GameApiDataManager::ClaimedRewardData(*page);
         if (!callback) return;
         if (kept)
           callback(GameApiDataManager::LastClaimedRewardPage());
         else
           callback(page->payload ? &*page->payload : nullptr);
       });
}

void GamingAPIController::GetClaimedRewardStatus(const std::string& uid,
                                                 std::function<void(bool)> callback) {
  Send("GetClaimedRewardStatus", false,
       GamingAPIConfig::GetTournamentClaimedRewardStatus(GameApiDataManager::GameDataPlatforms(), uid),
       [] { return BearerHeaders(true); }, std::nullopt,
       [callback = std::move(callback)](engine::HttpRequest& r) {
         if (!succeeded(r)) {
           info("Get Claimed Reward Status Failed");
           if (callback) callback(false);
           return;
         }
         auto status = fromJsonText(r.text(), std::type_identity<ClaimedRewardStatus>{});
         // False covers three cases: the reward is not claimed, the request failed, or the answer
         // could not be read. Only true is a definite statement.
         if (callback) callback(status ? status->isRewardClaimed : false);
       });
}

void GamingAPIController::OpenClaimPortal() {
  // Does nothing when the auth manager is gone, since the handle then yields null.
  if (auto* m = _authManager.get()) m->OpenUrl(GamingAPIConfig::DashboardClaimUrl());
}

// ---------------------------------------------------------------- resource bucket

void GamingAPIController::GetResourceData(
    const std::string& id, std::function<void(const std::optional<std::string>&)> callback) {
  if (id.empty()) {
    info("Please provid resource id for data reading");
    if (callback) callback(std::nullopt);
    return;
  }
  // Token and game key are checked at call time, while BearerAndKey reads them again when the
  // request leaves, possibly after a refresh.
  if (SSODataManager::AuthToken().empty() || GameKey().empty()) {
    info("Missing SDK Important Data");
    if (callback) callback(std::nullopt);
    return;
  }
  Send("GetResourceData", false, GamingAPIConfig::GetResourceLinkFor(id),
       [this] { return BearerAndKey(); }, std::nullopt,
       [callback = std::move(callback)](engine::HttpRequest& r) {
         if (!succeeded(r)) {
           info("Problem in Resource Bucket Fetch Data " + r.errorText());
           // An empty string, not an empty optional: callers use the difference to tell a failed
           // request from one that was refused before sending.
           if (callback) callback(std::string());
           return;
         }
         auto data = fromJsonText(r.text(), std::type_identity<GetResourceBucketData>{});
         // Stays empty when the answer is unreadable or has no payload, so a successful request
         // can also report none.
         std::optional<std::string> content;
         if (data && data->payload) content = data->payload->resource_bucket;
         if (callback) callback(content);
       });
}

void GamingAPIController::SetResourceData(const std::string& id, const std::string& data,
                                          std::function<void(bool)> callback) {
  // Empty data is refused as well, so this method cannot be used to clear a stored entry by
  // writing an empty text.
  if (id.empty() || data.empty()) {
    info("Please provide complete data");
    if (callback) callback(false);
    return;
  }
  if (SSODataManager::AuthToken().empty() || GameKey().empty()) {
    info("Missing SDK Important Data");
    if (callback) callback(false);
    return;
  }
  ResourceBucketData body;
  // The resource id travels in the event_type field of the body.
  body.event_type = id;
  body.content = data;
  Send("SetResourceData", true, GamingAPIConfig::SetResourceApiLink(),
       [this] { return BearerAndKey(); }, toJsonText(body),
       [callback = std::move(callback)](engine::HttpRequest& r) {
         if (succeeded(r)) {
           info("Resource Bucket Data logged Successfully");
           if (callback) callback(true);
         } else {
           info("Problem in Resource Bucket Data Log " + r.errorText());
           if (callback) callback(false);
         }
       });
}

// ---------------------------------------------------------------- statistics

void GamingAPIController::GetPlayerGameInfo(std::function<void(const PlayerGameStats&)> callback) {
  if (gameKey.empty()) {
    engine::Log::error("Please enter a valid game key");
    return;
  }
  Send("GetPlayerGameInfo", false, GamingAPIConfig::PlayerGameInfoUrl(),
       [this] { return BearerAndKey(); }, std::nullopt,
       [callback = std::move(callback)](engine::HttpRequest& r) {
         if (!succeeded(r)) {
           info("Get PlayerInfo api failed " + r.errorText());
           // A failure is logged and the callback is not run, so the caller gets no signal and the
           // cached statistics stay as they were.
           return;
         }
         GameApiDataManager::PlayerGameInfo(
             fromJsonText(r.text(), std::type_identity<PlayerGameStats>{}));
         if (callback) callback(GameApiDataManager::PlayerGameInfo());
       });
}

// ---------------------------------------------------------------- account deletion

void GamingAPIController::RequestAccountDeletion() {
  RequestAccountDeletion(nullptr);
}

void GamingAPIController::RequestAccountDeletion(
    std::function<void(bool, const std::string&)> callback) {
  // The body names the product, not the user; the user is represented only by the bearer token,
  // which is why an empty token stops the request here.
  const std::string identifier = engine().application().productName;
  if (identifier.empty() || SSODataManager::AuthToken().empty()) {
    info("Account Deletion Request: You are missing important data to precessed your request.");
    return;
  }
  DeleteIdentifier body;
  body.identifier = identifier;
  Send("RequestAccountDeletion", true, GamingAPIConfig::DeleteAccountAPI(),
       [] { return BearerHeaders(false); }, toJsonText(body),
       [callback = std::move(callback)](engine::HttpRequest& r) {
         // Without a callback only success and failure are told apart in the log; the 409 case
         // below is not singled out.
         if (!callback) {
           if (succeeded(r))
             info("Account Deletion Request Initiated Successfully.");
           else
             info("Account Deletion api failed " + r.errorText());
           return;
         }
         if (succeeded(r)) {
           info("Account deletion request initiated successfully.");
           // A 409 answer means a deletion is already pending, so it is reported as true like a
           // fresh request, and only the message differs. Other failures give false.
           callback(true, "Your request have been recieved");
         } else if (r.responseCode() == 409) {
           info("Account deletion request is already in process.");
           callback(true, "Your request is already is queue.");
         } else {
           engine::Log::info("Account Deletion api failed " + r.errorText());
           callback(false, "Problem in request");
         }
       });
}

}  // namespace GamingAPI
