#pragma once
// Loads and shows the rewarded formats and turns a granted reward into a revive
// or a store gift. One controller lives for the whole run.

#include <memory>

#include "ads/Ad_Ids.h"
#include "ads/sdk/MobileAds.h"
#include "engine/engine.h"
#include "engine/single_instance.h"

class AdsController
    : public engine::SingleInstance<AdsController, engine::InstancePolicy::KeepFirst> {
 public:
  Ad_Ids adIds = Ad_Ids::fromSettings();

  static inline engine::Handle<AdsController>& _instance = slot;
  static AdsController* Instance();

  std::shared_ptr<ads_sdk::InterstitialAd> interstitialMainAd;
  std::shared_ptr<ads_sdk::RewardedAd> rewardedAd;
  std::shared_ptr<ads_sdk::RewardedInterstitialAd> rewardedInterstitialAd;

  void start() override;

  void RequestInterstitialMainAd();
  void RequestRewardedAd();
  void RequestRewardedInterstitialAd();
  void ShowRewardedAdAdmob();
  void ShowRewardedInterstitialAdAdmob();
  void ShowPriorityRewardedAds();
  // Interstitial, banner and app-open ads are never shown to the player.
  void ShowInterstitialMainAdmob() {}
  void ShowPriorityInterstitialAds() {}
  void ShowSmallBannerAdmob() {}
  void ShowLargeBannerAdmob() {}
  void ShowAppOpenAdAdmob() {}
  void HideSmallBannerAdmob() {}
  void HideLargeBannerAdmob() {}

  void OncompleteRewarded();

 private:
  bool internetReachable() const;
  // SDK notifications arrive on the SDK's thread. Built on the main thread, a
  // relay queues the action for the next frame and runs it only while this
  // controller still exists.
  template <class... A, class F>
  std::function<void(A...)> relay(F act) {
    return [queue = engine().mainThreadQueue(), self = handle<AdsController>(),
            act = std::move(act)](A... args) {
      if (auto q = queue.lock())
        q->post([self, act, args...] {
          if (auto* c = self.get()) act(*c, args...);
        });
    };
  }
  template <class Ad>
  void loadRewarded(std::shared_ptr<Ad> AdsController::*slot, const std::string& unitId,
                    void (AdsController::*reload)());
};
