#pragma once
// Every address of the gaming backend and of the identity service, built on demand
// from the current environment, so switching it switches every service at once.

#include <optional>
#include <string>
#include <string_view>

#include "GamingApi/BackendSettings.h"

namespace GamingAPI {

enum class ENV : int { staging = 0, prod = 1 };

class GamingAPIConfig {
 public:
  // Domain label of the current environment, placed into every service address.
  static std::string _env;
  // Preference key of the device identifier.
  static constexpr const char* tessraUid = "tessrauid";

  // Takes the deployment's labels; the selected environment stays selected.
  static void Configure(const BackendSettings& settings);
  static const BackendSettings& Settings();

  static std::string Version();
  static std::string SsoBaseUrl();
  static std::string InitializeCallURL();
  static std::string EventLogURLProtoBuff();
  static std::string GetRanking();
  static std::string GameInfoUrl();
  static std::string PlayerGameInfoUrl();
  static std::string SetResourceApiLink();
  static std::string GetResourceLinkFor(std::string_view resourceId);
  static std::string DeleteAccountAPI();
  static std::string ClaimAbleRewardStatusUrl();
  // nextPageCutsor: none leaves the parameter out; an empty text sends it empty.
  static std::string GetClaimedRewardListUrl(std::string_view platform, int pageLimit,
                                             std::optional<std::string_view> nextPageCutsor);
  static std::string GetTournamentClaimedRewardStatus(std::string_view platform,
                                                      std::string_view tournament_id);
  static std::string DashboardClaimUrl();
  static std::string XPLeaderboardLink();

  static const std::optional<std::string>& GUID() { return tessraGuid; }
  static void GUID(std::optional<std::string> value) { tessraGuid = std::move(value); }

  // Any value outside ENV keeps the current environment.
  static void ChangeEnvironment(ENV env);

 private:
  static std::string Domain();  // _env + top-level domain
  static std::string ServiceBase(const std::string& hostLabel);

  static BackendSettings settings_;
  static ENV selected_;  // the environment _env names
  static std::string _globalLBBaaseUrl;
  static const std::string _initCallUrl;
  static const std::string _getRanking;
  static const std::string _gameInfoEndPoint;
  static const std::string _resourceBucketEndPoint;
  static const std::string _playerGameInfoEndPoint;
  static const std::string _accountDeletionEndPoint;
  static const std::string _protoEventLoggingUrl;
  static const std::string _version;
  static std::optional<std::string> tessraGuid;
};

}  // namespace GamingAPI
