/*
 * Runs AdsController against the simulated ad network and checks when an ad is loaded, when it is
 * shown and what its reward does to the level. The SDK answers on its own thread, so a test makes
 * a request, calls settle() and only then looks at the controller's slots or the log. The network
 * settings and the controller's static instance outlive a test, so the fixture sets the former at
 * the start and clears the latter at the end.
 */
#include <gtest/gtest.h>

#include "ads/AdsCall.h"
#include "ads/AdsController.h"
#include "engine/animator.h"
#include "game/GameController.h"
#include "tests/support/ads_clock.h"
#include "tests/support/runner.h"
#include "ui/IngameController.h"

using namespace std::chrono_literals;
using ads_sdk::MobileAds;
using testing_support::EngineFixture;

namespace {

class AdsControllerTest : public EngineFixture {
 protected:
  void SetUp() override {
    MobileAds::network().loadTime = 2ms;
    MobileAds::network().countdownSeconds = 0;
    MobileAds::network().failLoads = false;
    MobileAds::network().failWithoutError = false;
    ads_ = &eng().createObject("Ads").addComponent<AdsController>();
    frames(1);
  }
  // Outstanding SDK work is flushed and given a frame while the controller still exists. The
  // static instance goes last: a controller that finds one already in place removes itself, which
  // would break the next test.
  void TearDown() override {
    MobileAds::flush();
    frames(1);
    EngineFixture::TearDown();
    AdsController::_instance.reset();
  }
  // Lets the SDK's thread answer, then runs the frames that act on it.
  void settle() { adsClock_.settle(eng(), frameDelta); }
  testing_support::ManualAdsClock adsClock_;
  AdsController* ads_ = nullptr;
};

TEST_F(AdsControllerTest, FirstPriorityShowOnlyLoadsALaterOneShows) {
  auto& ingame = eng().createObject("Ingame").addComponent<IngameController>();
  auto& fail = eng().createObject("LevelFail");
  ingame.LevelFail = fail.handle();
  frames(1);
  ASSERT_EQ(IngameController::instance.get(), &ingame);

  // With the slot empty this call can only request an ad. The fail panel still being open after
  // settle() shows that loading alone grants nothing.
  ads_->ShowPriorityRewardedAds();
  EXPECT_FALSE(ads_->rewardedAd);  // loading, nothing shown
  settle();
  ASSERT_TRUE(ads_->rewardedAd);
  EXPECT_TRUE(logged("Rewarded ad loaded with response : "));
  EXPECT_TRUE(fail.activeSelf());

  ads_->ShowPriorityRewardedAds();
  settle();
  settle();
  // The reward revived: the fail panel closed, on the main thread.
  EXPECT_FALSE(fail.activeSelf());
  // Closing the shown ad requested a fresh one at once.
  settle();
  ASSERT_TRUE(ads_->rewardedAd);
  EXPECT_TRUE(ads_->rewardedAd->CanShowAd());
}

TEST_F(AdsControllerTest, NothingShowsWithoutInternetButRequestsStillGoOut) {
  eng().application().reachability = engine::Reachability::NotReachable;
  ads_->RequestRewardedAd();
  settle();
  ASSERT_TRUE(ads_->rewardedAd);
  // An ad is in the slot by now, so neither call can hold back merely for want of one.
  ads_->ShowPriorityRewardedAds();
  ads_->ShowRewardedAdAdmob();
  settle();
  EXPECT_TRUE(ads_->rewardedAd->CanShowAd());  // never shown
}

TEST_F(AdsControllerTest, FailedLoadsAreLoggedAndLeaveTheSlotEmpty) {
  MobileAds::network().failLoads = true;
  ads_->RequestRewardedInterstitialAd();
  ads_->RequestInterstitialMainAd();
  settle();
  EXPECT_FALSE(ads_->rewardedInterstitialAd);
  EXPECT_FALSE(ads_->interstitialMainAd);
  EXPECT_TRUE(logged("Rewarded ad failed to load an ad with error : No fill."));
  EXPECT_TRUE(logged("Interstitial ad failed to load with error: No fill."));

  // Neither an ad nor an error: the rewarded line still stands, empty after it.
  MobileAds::network().failLoads = false;
  MobileAds::network().failWithoutError = true;
  // Drops the two failures above, so the count of 1 covers this pair of requests alone. Two
  // messages are expected but one error, as the interstitial line is not counted as one.
  engine::Log::clearCaptured();
  ads_->RequestRewardedAd();
  ads_->RequestInterstitialMainAd();
  settle();
  MobileAds::network().failWithoutError = false;
  EXPECT_FALSE(ads_->rewardedAd);
  EXPECT_EQ(errorsLogged(), 1);
  EXPECT_TRUE(logged("Rewarded ad failed to load an ad with error : "));
  EXPECT_TRUE(logged("Interstitial ad failed to load."));
}

TEST_F(AdsControllerTest, ASecondControllerRemovesItselfAndARewardOutsideALevelIsDropped) {
  auto& second = eng().createObject("Ads2");
  second.addComponent<AdsController>();
  frames(1);
  EXPECT_EQ(eng().find("Ads2"), nullptr);
  EXPECT_EQ(AdsController::Instance(), ads_);

  // No IngameController was created in this test, so the reward has no level to revive.
  ads_->OncompleteRewarded();
  EXPECT_TRUE(logged("A revive reward arrived outside a level; dropped"));
}

TEST_F(AdsControllerTest, ReviveButtonIsOfferedOnlyInTheDuel) {
  auto& gcObj = eng().createObject("GameController");
  gcObj.setActive(false);
  auto& gc = gcObj.addComponent<GameController>();
  GameController::instance = gc.handle<GameController>();
  for (bool boss : {false, true}) {
    gc.BossShots = boss;
    auto& panel = eng().createObject("LevelFail");
    // The panel is closed before the button goes in, so that opening it is what makes the button
    // decide.
    panel.setActive(false);
    auto& button = eng().createObject("Revive", &panel);
    button.addComponent<ReviveRewardedBtn>();
    panel.setActive(true);  // the panel opens
    EXPECT_EQ(button.activeSelf(), boss) << boss;
    // The decision holds for the rest of the scene.
    gc.BossShots = !boss;
    // With boss false the button stays hidden although BossShots is now true; with boss true it
    // stays visible although BossShots is now false.
    panel.setActive(false);
    panel.setActive(true);
    EXPECT_EQ(button.activeSelf(), boss) << boss;
  }
  GameController::instance.reset();
}

}  // namespace
