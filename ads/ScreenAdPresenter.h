#pragma once
// Shows a full-screen advertisement with the engine's interface: a panel over
// everything with a countdown; when it runs out the reward is earned and a
// close button appears. Installed when the game runs in a window; headless
// runs keep the SDK's unseen playback.

#include <memory>

#include "ads/sdk/MobileAds.h"
#include "engine/engine.h"
#include "engine/ui.h"

class AdOverlay : public engine::Component {
 public:
  std::shared_ptr<ads_sdk::FullScreenAd> ad;
  int countdownSeconds = 5;
  engine::Handle<engine::Text> countdownText;
  engine::Handle<engine::GameObject> closeButton;

  void start() override;
  // The close button: tells the SDK and removes the overlay.
  void Close();
  bool rewardEarned() const { return earned_; }

  static constexpr int kSortOrder = 1000;  // above every scene canvas

 private:
  engine::Sequence Countdown();
  bool earned_ = false;
};

class ScreenAdPresenter : public ads_sdk::AdPresenter {
 public:
  explicit ScreenAdPresenter(engine::Engine& e) : queue_(e.mainThreadQueue()) {}

  // Builds the overlay on the main thread in the next frame (the SDK may call
  // from any thread).
  void present(std::shared_ptr<ads_sdk::FullScreenAd> ad, int countdownSeconds) override;

  // Builds the overlay now, on the calling (main) thread.
  static AdOverlay& buildOverlay(engine::Engine& e, std::shared_ptr<ads_sdk::FullScreenAd> ad,
                                 int countdownSeconds);

  // Registers a presenter for this engine with the SDK; the returned guard
  // takes it off again when it goes.
  struct Installation {
    ~Installation() { ads_sdk::MobileAds::setPresenter(nullptr); }
  };
  static std::unique_ptr<Installation> install(engine::Engine& e);

 private:
  std::weak_ptr<engine::Engine::CallQueue> queue_;
};
