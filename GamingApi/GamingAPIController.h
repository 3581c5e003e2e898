#pragma once
// The game's way to the gaming backend and to the sign-on client: one instance on
// the splash scene's persistent object, with the AuthManager on a child. It owns
// the device identifier, builds every request's headers, and starts every backend
// request as a timed sequence of its own, so no answer is handled once it is gone.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GamingApi/BackendRecords.h"
#include "GamingApi/GamingAPIConfig.h"
#include "SSO/AuthManager.h"
#include "SSO/SSORecords.h"
#include "engine/event.h"
#include "engine/handle.h"
#include "engine/object.h"

namespace engine {
class HttpRequest;
}

namespace GamingAPI {

class GamingAPIController : public engine::Component {
 public:
  using Callback = std::function<void()>;
  using Dictionary = std::vector<std::pair<std::string, std::string>>;

  // The registered instance; when none is, or it is gone, the first active one in
  // the loaded scenes is registered. Null when there is none.
  static GamingAPIController* Instance();

  // ---- set in the scene ----
  std::string gameKey;   // sent as "key"; may be empty
  std::string clientId;  // the identity service's client id
  ENV environment = ENV::prod;
  // Which adapter the wake sequence installs: the Android plug-in's (Android
  // builds, and tests of it) or the one this desktop build's settings select.
  static bool androidAdapter;

  // ---- the auth manager's results, re-published ----
  engine::Event<> OnInitSuccess, OnInitFail, OnLoginSuccess, OnLoginFail, OnLogoutSuccess,
      OnLogoutFail, OnGetProfileSuccess, OnGetProfileFail;
  // After each claimable-status answer: true when a reward waits to be claimed.
  engine::Event<bool> OnClaimAbleRewardAvailability;

  // ---- identity ----
  std::string ClientId() const;  // logs and answers "" when unset
  std::string GameKey() const;
  // The token store's user information, none while logged out.
  std::optional<Tessra::SSO::UserInfo> UserInfo() const;
  std::optional<std::string> PictureURL() const;
  std::string UserName() const;
  bool IsAuthenticated() const;
  void Login();
  void Logout();

  // ---- events (value forms refuse values outside 32 bits with std::overflow_error) ----
  void LogXPLeaderBoard(int score);
  void LogXPLeaderBoard(int score, Callback callback);
  void SetInGameLeaderBoard(int score, Callback callback);
  void SetCustomEvent(const std::string& eventName, std::int64_t value);
  void SetCustomEvent(const std::string& eventName, std::int64_t value, Callback callback);
  void SetCustomEvent(const std::string& eventName, std::int64_t value,
                      const std::string& json_data, Callback callback);
  void SetCustomEvent(const std::string& eventName, const std::string& json_data,
                      Callback callback);
  void LogUEEvent(const std::string& eventName, std::int64_t value);

  // ---- leaderboards: the cached record on success, null on a failed request ----
  void GetXPLeaderboard(std::function<void(const XPLeaderboardData*)> callback);
  void GetUserLeaderboardRank(std::function<void(const Leaderboard*)> callback);

  // ---- rewards ----
  // The page's rewards (null on a failed request or a page without payload). A
  // page the cache keeps is handed out from the cache and stays valid.
  void GetClaimedRewardList(int limit, std::function<void(const std::vector<RewardData>*)> callback,
                            const std::string& platform);
  void GetClaimedRewardStatus(const std::string& uid, std::function<void(bool)> callback);
  void OpenClaimPortal();

  // ---- resource bucket, statistics, deletion ----
  // The stored content; "" when the request fails; none when refused before sending.
  void GetResourceData(const std::string& id,
                       std::function<void(const std::optional<std::string>&)> callback);
  void SetResourceData(const std::string& id, const std::string& data,
                       std::function<void(bool)> callback);
  void GetPlayerGameInfo(std::function<void(const PlayerGameStats&)> callback);
  void RequestAccountDeletion();
  void RequestAccountDeletion(std::function<void(bool, const std::string&)> callback);

  // Requests sent and answered with success, per operation name (the run report).
  struct Counts {
    int sent = 0;
    int succeeded = 0;
  };
  static const std::vector<std::pair<std::string, Counts>>& RequestCounts();
  static void ResetForTests();

  // ---- component ----
  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  using Handler = std::function<void(engine::HttpRequest&)>;

  void GenerateGUID();
  void InitGame(std::function<void(const std::string&)> callback);
  void GetGameInfo(const std::string& key);
  void UpdateClaimableRewardStatus();
  void Attach();
  void Detach();

  // Header sets, built when the request leaves (after any refresh).
  Dictionary FullHeaders(bool tokenGated) const;
  static Dictionary BearerHeaders(bool onlyWithToken);
  Dictionary BearerAndKey() const;
  static Dictionary RawTokenHeaders();

  // Sends through the request helper as a sequence on this component. `authed`
  // requests carry the token: one whose access token has expired waits for one
  // refresh first, and builds its headers afterwards.
  void Send(const char* operation, bool post, std::string url, std::function<Dictionary()> headers,
            std::optional<std::string> body, Handler handler, bool authed = true);
  void SendEvent(const char* operation, const std::string& eventType, int score, const std::string* attr,
                 Callback callback, bool withCallback);
  bool AccessTokenExpired() const;
  void ReleaseWaiting();

  static engine::Handle<GamingAPIController> _instance;
  engine::Handle<Tessra::SSO::AuthManager> _authManager;
  bool attached_ = false;
  std::optional<std::string> ClaimedRewardPageNextPointer;

  // Sends held back until the auth manager answers a refresh (or a bound passes).
  std::vector<std::function<void()>> waiting_;
  bool refreshing_ = false;
  std::uint64_t refreshSerial_ = 0;
};

// The transaction identifier of one event: a fresh GUID text followed directly by
// the current universal time in the general date-and-time form ("12/20/2024 3:24:05 AM").
std::string GetTransId();
// The general date-and-time form of a universal time, seconds since the epoch.
std::string GeneralDateTime(std::int64_t unixSeconds);
// A random GUID: 36 characters, lower-case hexadecimal, 8-4-4-4-12.
std::string NewGuidText();
// The 64-bit value as a 32-bit one; std::overflow_error outside that range.
int ToInt32(std::int64_t value);
// The encoded EventData of one event, Base64 (standard alphabet, padded).
std::string EncodeEvent(const std::string& eventType, int score, const std::string& transId,
                        const std::string* attrData);

}  // namespace GamingAPI
