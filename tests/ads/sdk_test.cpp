// The simulated advertising SDK on a clock the tests step: loads, rewards and
// closes arrive on the SDK's own thread, when its time says so.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ads/sdk/MobileAds.h"
#include "tests/support/ads_clock.h"

using namespace ads_sdk;
using namespace std::chrono_literals;

namespace {

// Settings, presenter and pending work are static in MobileAds, so the fixture saves the settings
// and puts them back. Time moves only when a test calls advance().
class AdsSdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = MobileAds::network();
    MobileAds::network().loadTime = 5ms;
    MobileAds::network().countdownSeconds = 0;
    MobileAds::network().failLoads = false;
  }
  void TearDown() override {
    MobileAds::flush();
    MobileAds::network() = saved_;
    MobileAds::setPresenter(nullptr);
  }
  // Steps the clock by exactly loadTime, so the callback has run when advance() returns; that is
  // what lets it write to locals by reference. A failed load returns null, and its error goes to
  // *error if the caller passed one.
  template <class Ad>
  std::shared_ptr<Ad> load(const std::string& id, std::optional<AdError>* error = nullptr) {
    std::shared_ptr<Ad> got;
    std::atomic<bool> done{false};
    Ad::Load(id, AdRequest{}, [&](std::shared_ptr<Ad> ad, std::optional<AdError> e) {
      got = ad;
      if (error) *error = e;
      done = true;
    });
    MobileAds::advance(MobileAds::network().loadTime);
    EXPECT_TRUE(done);
    return got;
  }

 private:
  testing_support::ManualAdsClock clock_;
  NetworkSettings saved_;
};

TEST_F(AdsSdkTest, LoadsReportOnTheSdkThread) {
  std::thread::id where;
  std::atomic<bool> done{false};
  RewardedAd::Load("unit", {}, [&](auto ad, auto) {
    where = std::this_thread::get_id();
    EXPECT_TRUE(ad);
    // Set last: once the test thread sees the atomic as true, the plain write to where is visible
    // to it too.
    done = true;
  });
  MobileAds::advance(5ms);
  ASSERT_TRUE(done);
  EXPECT_NE(where, std::this_thread::get_id());
}

TEST_F(AdsSdkTest, NothingArrivesBeforeItsTimeOnTheSdkClock) {
  MobileAds::network().loadTime = 300ms;
  MobileAds::network().countdownSeconds = 5;
  std::shared_ptr<RewardedAd> ad;
  RewardedAd::Load("unit", {}, [&](auto loaded, auto) { ad = loaded; });
  // 299 ms of the 300 ms load time leave the ad pending, and one more millisecond delivers it.
  MobileAds::advance(299ms);
  EXPECT_FALSE(ad);
  MobileAds::advance(1ms);
  ASSERT_TRUE(ad);

  // Unseen (no presenter), the ad plays out its countdown and closes itself.
  std::atomic<int> rewards{0}, closes{0};
  ad->OnAdFullScreenContentClosed = [&] { ++closes; };
  ad->Show([&](Reward) { ++rewards; });
  // The countdown of 5 seconds is 5000 ms. At 4999 neither callback has fired; the next
  // millisecond brings the reward and the close in one step.
  MobileAds::advance(4999ms);
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(closes, 0);
  MobileAds::advance(1ms);
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(closes, 1);
}

TEST_F(AdsSdkTest, FailedLoadsHandOverAnErrorAndNoAd) {
  MobileAds::network().failLoads = true;
  std::optional<AdError> error;
  EXPECT_FALSE(load<InterstitialAd>("unit", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "No fill.");
  MobileAds::network().failLoads = false;
  // An empty id is refused even with failLoads off, and its message replaces the "No fill." still
  // held in error.
  EXPECT_FALSE(load<RewardedAd>("", &error));
  EXPECT_EQ(error->message, "Invalid ad unit id.");
}

TEST_F(AdsSdkTest, ARewardedAdGrantsOnceThenClosesAndCannotShowAgain) {
  auto ad = load<RewardedAd>("unit");
  ASSERT_TRUE(ad);
  std::atomic<int> rewards{0}, closes{0};
  ad->OnAdFullScreenContentClosed = [&] { ++closes; };
  EXPECT_TRUE(ad->CanShowAd());
  ad->Show([&](Reward) { ++rewards; });
  ad->Show([&](Reward) { ++rewards; });  // already showing: ignored
  // Advancing by nothing still runs what is already due, and with a countdown of 0 that covers the
  // reward and the close.
  MobileAds::advance(0ms);
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(ad->CanShowAd());
}

TEST_F(AdsSdkTest, ClosingBeforeTheCountdownEndsGrantsNothing) {
  // Closes the ad the moment it is handed over and reports no reward, so only the close callback
  // may fire.
  struct Closer : AdPresenter {
    void present(std::shared_ptr<FullScreenAd> ad, int) override { ad->closed(); }
  };
  MobileAds::setPresenter(std::make_shared<Closer>());
  auto ad = load<RewardedInterstitialAd>("unit");
  std::atomic<int> rewards{0}, closes{0};
  ad->OnAdFullScreenContentClosed = [&] { ++closes; };
  ad->Show([&](Reward) { ++rewards; });
  MobileAds::advance(0ms);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(rewards, 0);
}

}  // namespace
