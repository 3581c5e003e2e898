/*
 * Assembles service addresses from a host label, the environment's domain label and the top-level
 * domain. Configure supplies the labels and ChangeEnvironment picks between staging and
 * production; both keep _env in step with selected_. The getters read this state when called, so a
 * text fetched before a change still names the old environment. Values placed in a query string
 * are escaped; fixed paths are joined as they stand.
 */
#include "GamingApi/GamingAPIConfig.h"

#include "Utils/UrlEscape.h"

namespace GamingAPI {

using Utils::EscapeQueryValue;

// Must stay above _env and _globalLBBaaseUrl: statics in one source file are initialised in the
// order they are defined, and both read the default labels from here.
BackendSettings GamingAPIConfig::settings_;
ENV GamingAPIConfig::selected_ = ENV::prod;
std::string GamingAPIConfig::_env = GamingAPIConfig::settings_.prodDomain;
// Ends after the dot, ready for Domain(). It holds no environment label, so ChangeEnvironment has
// no need to rebuild it.
std::string GamingAPIConfig::_globalLBBaaseUrl =
    "https://" + GamingAPIConfig::settings_.ledgerHost + ".";
const std::string GamingAPIConfig::_initCallUrl = "api/initial-call";
const std::string GamingAPIConfig::_getRanking = "api/gaming-leaderboard";
const std::string GamingAPIConfig::_gameInfoEndPoint = "api/info";
const std::string GamingAPIConfig::_resourceBucketEndPoint = "api/resource-bucket";
const std::string GamingAPIConfig::_playerGameInfoEndPoint = "api/player-info";
const std::string GamingAPIConfig::_accountDeletionEndPoint = "profile/delete-account";
const std::string GamingAPIConfig::_protoEventLoggingUrl = "api/v3/events";
const std::string GamingAPIConfig::_version = "1.0.7";
// None until the controller wakes and sets the stored or newly made identifier.
std::optional<std::string> GamingAPIConfig::tessraGuid;

// Rebuilds both texts derived from the settings; without that they would keep the old labels. A
// value written straight into the public _env is lost here, as selected_ decides.
void GamingAPIConfig::Configure(const BackendSettings& settings) {
  settings_ = settings;
  _env = selected_ == ENV::staging ? settings_.stagingDomain : settings_.prodDomain;
  _globalLBBaaseUrl = "https://" + settings_.ledgerHost + ".";
}

const BackendSettings& GamingAPIConfig::Settings() { return settings_; }

// No dot is added, because topLevelDomain brings its own.
std::string GamingAPIConfig::Domain() { return _env + settings_.topLevelDomain; }

// The result has no trailing slash, so each caller starts its path with one.
std::string GamingAPIConfig::ServiceBase(const std::string& hostLabel) {
  return "https://" + hostLabel + "." + Domain();
}

std::string GamingAPIConfig::Version() { return _version; }
std::string GamingAPIConfig::SsoBaseUrl() { return ServiceBase(settings_.identityHost); }

std::string GamingAPIConfig::InitializeCallURL() {
  return ServiceBase(settings_.gamingApiHost) + "/" + _initCallUrl;
}
std::string GamingAPIConfig::EventLogURLProtoBuff() {
  return ServiceBase(settings_.gamingApiHost) + "/" + _protoEventLoggingUrl;
}
std::string GamingAPIConfig::GetRanking() {
  return ServiceBase(settings_.gamingApiHost) + "/" + _getRanking;
}
std::string GamingAPIConfig::GameInfoUrl() {
  return ServiceBase(settings_.gamingApiHost) + "/" + _gameInfoEndPoint;
}
std::string GamingAPIConfig::PlayerGameInfoUrl() {
  return ServiceBase(settings_.gamingApiHost) + "/" + _playerGameInfoEndPoint;
}
std::string GamingAPIConfig::SetResourceApiLink() {
  return ServiceBase(settings_.gamingApiHost) + "/" + _resourceBucketEndPoint;
}
// Reading uses the same endpoint as writing, plus a query. Escaping keeps an "&" or "=" inside the
// id from being read as another parameter.
std::string GamingAPIConfig::GetResourceLinkFor(std::string_view resourceId) {
  return SetResourceApiLink() + "?event_type=" + EscapeQueryValue(resourceId);
}
std::string GamingAPIConfig::DeleteAccountAPI() {
  return ServiceBase(settings_.profileApiHost) + "/" + _accountDeletionEndPoint;
}
std::string GamingAPIConfig::ClaimAbleRewardStatusUrl() {
  return ServiceBase(settings_.dashboardApiHost) + "/v1/reward/status";
}

std::string GamingAPIConfig::GetClaimedRewardListUrl(
    std::string_view platform, int pageLimit, std::optional<std::string_view> nextPageCutsor) {
  std::string url = ServiceBase(settings_.dashboardApiHost) +
                    "/v1/reward/claimedRewardList?platform=" + EscapeQueryValue(platform) +
                    "&limit=" + std::to_string(pageLimit);
  // The cursor is escaped like the other texts, so reserved characters in it arrive unchanged.
  if (nextPageCutsor) url += "&nextPageCursor=" + EscapeQueryValue(*nextPageCutsor);
  return url;
}

std::string GamingAPIConfig::GetTournamentClaimedRewardStatus(std::string_view platform,
                                                              std::string_view tournament_id) {
  return ServiceBase(settings_.dashboardApiHost) +
         "/v1/reward/userClaimedRewardCheck?platform=" + EscapeQueryValue(platform) +
         "&tournament_id=" + EscapeQueryValue(tournament_id);
}

std::string GamingAPIConfig::DashboardClaimUrl() {
  return ServiceBase(settings_.dashboardPortalHost) + "/claim";
}

// Domain() is added at call time, so this address follows an environment change like the others.
std::string GamingAPIConfig::XPLeaderboardLink() {
  return _globalLBBaaseUrl + Domain() + "/global-leaderboard";
}

// selected_ and _env change together; if only _env did, the next Configure would switch back to
// the former environment.
void GamingAPIConfig::ChangeEnvironment(ENV env) {
  switch (env) {
    case ENV::prod:
      selected_ = env;
      _env = settings_.prodDomain;
      break;
    case ENV::staging:
      selected_ = env;
      _env = settings_.stagingDomain;
      break;
    // Reached by a number cast to ENV, such as 7, which leaves both values as they were.
    default:
      break;
  }
}

}  // namespace GamingAPI
