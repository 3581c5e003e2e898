/*
 * Hides the revive button if BossShots is unset when it first shows, and requests a rewarded ad
 * when none is ready.
 */
#include "ads/AdsCall.h"

#include "game/GameController.h"

void ReviveRewardedBtn::onEnable() {
  if (checked_) return;
  checked_ = true;
  auto* game = GameController::instance.get();
  if (!game || !game->BossShots) gameObject().setActive(false);
}

void RewardedAdInAdvance::onEnable() {
  auto* ads = AdsController::Instance();
  if (!ads) return;
  if (ads->rewardedAd && ads->rewardedAd->CanShowAd()) return;
  ads->RequestRewardedAd();
}
