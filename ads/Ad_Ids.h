#pragma once
// Advertisement unit identifiers, from the "ads" section of the settings file.

#include <string>

struct Ad_Ids {
  std::string admobAppId;
  std::string admobAppOpenId;
  std::string appOpenAdOrientation = "Portrait";
  bool AdmobOpenAppAD = false;
  std::string admobSmallBannerId;
  std::string admobLargeBannerId;
  std::string interstitialMainId;
  std::string interstitialRewardedId;
  std::string admobRewardedVideoId;
  std::string smallBannerPosition = "Bottom";
  std::string largeBannerPosition = "Bottom";

  // The settings file's values over the simulated network's own unit ids.
  static Ad_Ids fromSettings();
};
