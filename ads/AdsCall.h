#pragma once
// The game's own hooks for advertisements. They do nothing: the scenes' buttons
// drive the controller directly.

#include "ads/AdsController.h"
#include "engine/single_instance.h"

class AdsCall : public engine::SingleInstance<AdsCall> {
 public:
  static inline engine::Handle<AdsCall>& Instance = slot;
  engine::Handle<AdsController> adsControllerInstance;

  void start() override {
    if (auto* c = AdsController::Instance()) adsControllerInstance = c->handle<AdsController>();
  }

  void Show_SmallBanner() {}
  void HideSmallBanner() {}
  void Show_LargeBanner() {}
  void Hide_LargeBanner() {}
  void ShowInterstitial() {}
  void ShowRewarded() {}
};

// Sits on the revive button: a revive is only offered once the level has
// reached its duel.
class ReviveRewardedBtn : public engine::Component {
 public:
  void onEnable() override;

 private:
  bool checked_ = false;
};

// Sits on a panel that may lead to a revive (the duel's versus panel, the fail
// panel): each time it shows, a rewarded advertisement is asked for unless one
// is ready, so the revive button's first tap has one to show.
class RewardedAdInAdvance : public engine::Component {
 public:
  void onEnable() override;
};
