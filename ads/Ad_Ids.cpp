/*
 * Builds the set of advertisement ids by reading the "ads" settings section, with built-in
 * defaults, and copying out its string keys.
 */
#include "ads/Ad_Ids.h"

#include <nlohmann/json.hpp>

#include "engine/settings.h"

Ad_Ids Ad_Ids::fromSettings() {
  const nlohmann::json defaults = {
      {"admobAppId", "sim-app"},
      {"interstitialMainId", "sim-interstitial-main"},
      {"interstitialRewardedId", "sim-rewarded-interstitial"},
      {"admobRewardedVideoId", "sim-rewarded-video"},
  };
  nlohmann::json s = engine::Settings::section("ads", defaults);
  auto text = [&](const char* key) {
    // A key found in neither the file nor the defaults gives an empty string, as admobAppOpenId
    // does when the file omits it. A value of another type, such as a number, throws and names the
    // key.
    auto it = s.find(key);
    if (it == s.end()) return std::string();
    if (!it->is_string())
      throw engine::SettingsError("settings file " + engine::Settings::origin() + ": ads." + key +
                                  ": must be a string");
    return it->get<std::string>();
  };
  Ad_Ids ids;
  ids.admobAppId = text("admobAppId");
  ids.admobAppOpenId = text("admobAppOpenId");
  ids.admobSmallBannerId = text("admobSmallBannerId");
  ids.admobLargeBannerId = text("admobLargeBannerId");
  ids.interstitialMainId = text("interstitialMainId");
  ids.interstitialRewardedId = text("interstitialRewardedId");
  ids.admobRewardedVideoId = text("admobRewardedVideoId");
  return ids;
}
