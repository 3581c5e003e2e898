#pragma once
// A small advertising SDK with the three full-screen formats the game uses,
// driven by a local simulated network (there is no ad network here). Like a
// real SDK it reports load results, rewards and closes on a thread of its own.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ads_sdk {

struct AdError {
  std::string message;
};

struct ResponseInfo {
  std::string text;
};

struct AdRequest {};

struct Reward {
  std::string type = "coins";
  double amount = 1;
};

class FullScreenAd;

// How a shown advertisement reaches the screen. The presenter calls
// countdownFinished() once the viewer has watched it and closed() when the
// viewer closes it; both may be called from any thread.
class AdPresenter {
 public:
  virtual ~AdPresenter() = default;
  virtual void present(std::shared_ptr<FullScreenAd> ad, int countdownSeconds) = 0;
};

// The network's behaviour; tests and the developer settings change it.
struct NetworkSettings {
  std::chrono::milliseconds loadTime{300};
  bool failLoads = false;
  std::string failMessage = "No fill.";
  // A failed load hands over neither an ad nor an error (some networks do).
  bool failWithoutError = false;
  int countdownSeconds = 5;
};

class MobileAds {
 public:
  static void Initialize(std::function<void()> onInitialized);
  static bool initialized();

  static NetworkSettings& network();
  // Null presenter: a shown ad "plays" unseen for its countdown and closes itself.
  static void setPresenter(std::shared_ptr<AdPresenter> presenter);
  static std::shared_ptr<AdPresenter> presenter();
  // Blocks until every notification due so far has been delivered (tests).
  static void flush();

  // The SDK's time runs on the wall clock unless a test takes it over: then it
  // moves only by advance(), which delivers every notification due by the new
  // time (still on the SDK's thread) before it returns. Nothing sleeps.
  static void useManualClock(bool manual);
  static void advance(std::chrono::milliseconds by);
};

class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  virtual ~FullScreenAd() = default;

  std::function<void()> OnAdFullScreenContentOpened;
  std::function<void()> OnAdFullScreenContentClosed;
  std::function<void(const AdError&)> OnAdFullScreenContentFailed;
  std::function<void()> OnAdPaid;
  std::function<void()> OnAdImpressionRecorded;
  std::function<void()> OnAdClicked;

  const std::string& unitId() const { return unitId_; }
  ResponseInfo GetResponseInfo() const { return {"simulated:" + unitId_}; }
  bool CanShowAd() const;
  void Destroy();
  bool destroyed() const;

  // For presenters.
  void countdownFinished();
  void closed();

 protected:
  void show(std::function<void(Reward)> onReward);
  std::string unitId_;

 private:
  friend struct AdFactory;
  enum class State { Ready, Showing, Used, Destroyed };
  State state_ = State::Ready;
  std::function<void(Reward)> onReward_;
  bool rewarded_ = false;
};

class InterstitialAd : public FullScreenAd {
 public:
  using LoadCallback =
      std::function<void(std::shared_ptr<InterstitialAd>, std::optional<AdError>)>;
  static void Load(const std::string& unitId, const AdRequest& request, LoadCallback callback);
  void Show() { show(nullptr); }
};

class RewardedAd : public FullScreenAd {
 public:
  using LoadCallback = std::function<void(std::shared_ptr<RewardedAd>, std::optional<AdError>)>;
  static void Load(const std::string& unitId, const AdRequest& request, LoadCallback callback);
  void Show(std::function<void(Reward)> onReward) { show(std::move(onReward)); }
};

class RewardedInterstitialAd : public FullScreenAd {
 public:
  using LoadCallback =
      std::function<void(std::shared_ptr<RewardedInterstitialAd>, std::optional<AdError>)>;
  static void Load(const std::string& unitId, const AdRequest& request, LoadCallback callback);
  void Show(std::function<void(Reward)> onReward) { show(std::move(onReward)); }
};

}  // namespace ads_sdk
