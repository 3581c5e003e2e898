/*
 * Loads ads, shows the rewarded ones and pays out what the player was promised. A request fills
 * its slot when the load succeeds and hooks the ad's closing to the same request, so a replacement
 * is fetched after each showing. SDK callbacks pass through relay, which brings them to the main
 * thread before they touch the controller. A granted reward ends in OncompleteRewarded, which
 * picks the payout from ApplicationController's trigger value.
 */
#include "ads/AdsController.h"

#include "game/ApplicationController.h"
#include "ui/IngameController.h"
#include "ui/Storemanager.h"

using namespace ads_sdk;

// Searches the scene only while the slot is empty, and keeps the controller it finds across scene
// loads. It never creates one, so callers must be ready for null.
AdsController* AdsController::Instance() {
  if (!_instance && engine::Engine::exists()) {
    if (auto* found = engine::Engine::current().findObjectOfType<AdsController>()) {
      _instance = found->handle<AdsController>();
      found->engine().dontDestroyOnLoad(found->gameObject());
    }
  }
  return _instance.get();
}

void AdsController::start() {
  if (internetReachable()) MobileAds::Initialize([] {});
}

bool AdsController::internetReachable() const {
  return engine().application().reachability != engine::Reachability::NotReachable;
}

void AdsController::RequestInterstitialMainAd() {
  if (interstitialMainAd) interstitialMainAd->Destroy();
  using Loaded = std::shared_ptr<InterstitialAd>;
  auto onLoaded = relay<Loaded, std::optional<AdError>>(
      [](AdsController& c, Loaded ad, std::optional<AdError> error) {
        if (error || !ad) {
          engine::Log::info(error ? "Interstitial ad failed to load with error: " + error->message
                                  : std::string("Interstitial ad failed to load."));
          return;
        }
        c.interstitialMainAd = ad;
        ad->OnAdFullScreenContentClosed =
            c.relay<>([](AdsController& c2) { c2.RequestInterstitialMainAd(); });
      });
  InterstitialAd::Load(adIds.interstitialMainId, AdRequest{}, onLoaded);
}

// Serves both rewarded formats: slot names the member that holds the ad, and reload is the request
// method to run when that ad closes. The old ad is destroyed and its slot emptied first, so until
// the new load succeeds the show methods find null and do nothing. A failed load leaves the slot
// empty and is not retried from here.
template <class Ad>
void AdsController::loadRewarded(std::shared_ptr<Ad> AdsController::*slot,
                                 const std::string& unitId, void (AdsController::*reload)()) {
  if (this->*slot) {
    (this->*slot)->Destroy();
    (this->*slot).reset();
  }
  using Loaded = std::shared_ptr<Ad>;
  auto onLoaded = relay<Loaded, std::optional<AdError>>(
      [slot, reload](AdsController& c, Loaded ad, std::optional<AdError> error) {
        if (error || !ad) {
          // With no error object the line still stands, with nothing after it.
          engine::Log::error("Rewarded ad failed to load an ad with error : " +
                             (error ? error->message : std::string()));
          return;
        }
        engine::Log::info("Rewarded ad loaded with response : " + ad->GetResponseInfo().text);
        c.*slot = ad;
        ad->OnAdFullScreenContentClosed =
            c.relay<>([reload](AdsController& c2) { (c2.*reload)(); });
      });
  Ad::Load(unitId, AdRequest{}, onLoaded);
}

void AdsController::RequestRewardedAd() {
  loadRewarded(&AdsController::rewardedAd, adIds.admobRewardedVideoId,
               &AdsController::RequestRewardedAd);
}

void AdsController::RequestRewardedInterstitialAd() {
  loadRewarded(&AdsController::rewardedInterstitialAd, adIds.interstitialRewardedId,
               &AdsController::RequestRewardedInterstitialAd);
}

void AdsController::ShowRewardedAdAdmob() {
  if (!internetReachable() || !rewardedAd || !rewardedAd->CanShowAd()) return;
  // The relay is built now, on the main thread, because it takes the engine's queue and a handle
  // to this controller. The SDK's Reward value is ignored; the trigger value alone decides what is
  // given.
  auto granted = relay<>([](AdsController& c) { c.OncompleteRewarded(); });
  rewardedAd->Show([granted](Reward) { granted(); });
}

void AdsController::ShowRewardedInterstitialAdAdmob() {
  if (!internetReachable() || !rewardedInterstitialAd || !rewardedInterstitialAd->CanShowAd())
    return;
  auto granted = relay<>([](AdsController& c) { c.OncompleteRewarded(); });
  rewardedInterstitialAd->Show([granted](Reward) { granted(); });
}

// Tries the rewarded video first and the rewarded interstitial second. If neither is ready, this
// call shows nothing and only requests a video for a later tap; offline it does not even request.
void AdsController::ShowPriorityRewardedAds() {
  if (!internetReachable()) return;
  if (rewardedAd && rewardedAd->CanShowAd()) {
    ShowRewardedAdAdmob();
  } else if (rewardedInterstitialAd && rewardedInterstitialAd->CanShowAd()) {
    ShowRewardedInterstitialAdAdmob();
  } else {
    RequestRewardedAd();
  }
}

// The trigger is read when the reward arrives, not when the ad was shown, so it must be set
// beforehand and left alone until then.
void AdsController::OncompleteRewarded() {
  switch (ApplicationController::_RewardTriggerValue) {
    case RewardTriggers::Revive:
      // The reward comes through the queue, so the level may already be gone; the store cases
      // below check for the same reason.
      if (auto* ingame = IngameController::instance.get()) {
        ingame->Respawn();
      } else {
        engine::Log::warning("A revive reward arrived outside a level; dropped");
      }
      break;
    case RewardTriggers::UnlockHockey:
      if (auto* store = Storemanager::instance.get()) {
        store->GiftHockey();
      } else {
        engine::Log::warning("A store reward arrived with no store open; dropped");
      }
      break;
    case RewardTriggers::UnlockPuck:
      if (auto* store = Storemanager::instance.get()) {
        store->GiftPuck();
      } else {
        engine::Log::warning("A store reward arrived with no store open; dropped");
      }
      break;
  }
}
