/*
 * Runs the simulated ad SDK as timed tasks on one dispatcher thread, which delivers load results,
 * rewards and ad events. An ad goes from Ready to Showing in show() and on to Used in closed(),
 * while Destroy() ends it from whatever state it is in. State changes happen under the shared
 * mutex, but user callbacks run later as posted tasks, outside both locks, so they may call back
 * into the SDK. With a presenter set, the presenter reports the countdown and the close; without
 * one, show() posts a task that does both.
 */
#include "ads/sdk/MobileAds.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace ads_sdk {

namespace {

// The SDK's own thread: every notification runs here, at its due time on the
// SDK's clock (the wall clock, or a manual one that tests step).
class Dispatcher {
 public:
  Dispatcher() : thread_([this] { run(); }) {}
  // A task that is already running finishes before the join returns; tasks still queued are
  // dropped.
  ~Dispatcher() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void post(std::chrono::milliseconds after, std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      // The due time is fixed here, on the clock in use now. Tasks with equal due times run in the
      // order they were posted, because the multimap inserts after equal keys.
      tasks_.emplace(now() + after, std::move(task));
    }
    wake_.notify_all();
  }

  // Waits until nothing that is already due remains queued or running.
  void flush() {
    // Must not be called from a task: busy_ stays true until that task returns, so the wait would
    // never end.
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] {
      return !busy_ && (tasks_.empty() || tasks_.begin()->first > now());
    });
  }

  void useManualClock(bool manual) {
    {
      std::lock_guard lock(mutex_);
      // Manual time starts at the present moment, so tasks already queued keep their remaining
      // delay. Repeating the call with true does not reset it.
      if (manual && !manual_) manualNow_ = Clock::now();
      manual_ = manual;
    }
    wake_.notify_all();
  }

  void advance(std::chrono::milliseconds by) {
    {
      std::lock_guard lock(mutex_);
      manualNow_ += by;
    }
    wake_.notify_all();
    // Tasks posted with no delay by a task that runs here are due at once, so this waits for them
    // too. With a 5 s countdown and no presenter, advancing 5 s delivers the reward and the close.
    flush();
  }

 private:
  using Clock = std::chrono::steady_clock;
  // Called with the mutex held.
  Clock::time_point now() const { return manual_ ? manualNow_ : Clock::now(); }

  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (tasks_.empty()) {
        idle_.notify_all();
        wake_.wait(lock);
        continue;
      }
      // Read again on each pass, because a task posted during the wait may be due earlier than the
      // one waited for.
      auto due = tasks_.begin()->first;
      if (due > now()) {
        idle_.notify_all();
        if (manual_)
          wake_.wait(lock);  // until advance() or a new task
        else
          wake_.wait_until(lock, due);
        continue;
      }
      // Taken out of the queue before unlocking, since the task may post others and change which
      // entry is first. busy_ tells flush() that work is still going on although the queue may
      // look empty.
      auto task = std::move(tasks_.begin()->second);
      tasks_.erase(tasks_.begin());
      busy_ = true;
      lock.unlock();
      task();
      lock.lock();
      busy_ = false;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::multimap<Clock::time_point, std::function<void()>> tasks_;
  bool stopping_ = false;
  bool busy_ = false;
  bool manual_ = false;
  Clock::time_point manualNow_{};
  // Must stay the last member: the thread starts during construction and run() uses the members
  // above it at once.
  std::thread thread_;
};

struct Sdk {
  std::mutex mutex;  // guards settings, presenter and ad states
  NetworkSettings network;
  std::shared_ptr<AdPresenter> presenter;
  bool initialized = false;
  Dispatcher dispatcher;  // last: it stops before the rest goes
};

Sdk& sdk() {
  static Sdk s;
  return s;
}

}  // namespace

// Builds loaded ads; a friend of FullScreenAd.
struct AdFactory {
  template <class Ad>
  static void load(const std::string& unitId,
                   std::function<void(std::shared_ptr<Ad>, std::optional<AdError>)> callback) {
    // Copied when the load is requested, so later changes to the settings do not affect a load
    // under way.
    NetworkSettings net;
    {
      std::lock_guard lock(sdk().mutex);
      net = sdk().network;
    }
    sdk().dispatcher.post(net.loadTime, [unitId, net, callback = std::move(callback)] {
      // failWithoutError takes precedence over failLoads, but an empty unit id is still reported
      // with an error.
      if (net.failWithoutError && !unitId.empty()) {
        callback(nullptr, std::nullopt);
        return;
      }
      if (net.failLoads || unitId.empty()) {
        callback(nullptr, AdError{unitId.empty() ? "Invalid ad unit id." : net.failMessage});
        return;
      }
      auto ad = std::make_shared<Ad>();
      ad->unitId_ = unitId;
      callback(ad, std::nullopt);
    });
  }
};

void MobileAds::Initialize(std::function<void()> onInitialized) {
  sdk().dispatcher.post(std::chrono::milliseconds(10), [cb = std::move(onInitialized)] {
    {
      std::lock_guard lock(sdk().mutex);
      // Set before the callback, which therefore already sees initialized() return true.
      sdk().initialized = true;
    }
    if (cb) cb();
  });
}

bool MobileAds::initialized() {
  std::lock_guard lock(sdk().mutex);
  return sdk().initialized;
}

NetworkSettings& MobileAds::network() { return sdk().network; }

void MobileAds::setPresenter(std::shared_ptr<AdPresenter> presenter) {
  std::lock_guard lock(sdk().mutex);
  sdk().presenter = std::move(presenter);
}

std::shared_ptr<AdPresenter> MobileAds::presenter() {
  std::lock_guard lock(sdk().mutex);
  return sdk().presenter;
}

void MobileAds::flush() { sdk().dispatcher.flush(); }

void MobileAds::useManualClock(bool manual) { sdk().dispatcher.useManualClock(manual); }

void MobileAds::advance(std::chrono::milliseconds by) { sdk().dispatcher.advance(by); }

bool FullScreenAd::CanShowAd() const {
  std::lock_guard lock(sdk().mutex);
  return state_ == State::Ready;
}

void FullScreenAd::Destroy() {
  std::lock_guard lock(sdk().mutex);
  // From here on countdownFinished() and closed() return early, though a reward or close already
  // posted still arrives.
  state_ = State::Destroyed;
}

bool FullScreenAd::destroyed() const {
  std::lock_guard lock(sdk().mutex);
  return state_ == State::Destroyed;
}

void FullScreenAd::show(std::function<void(Reward)> onReward) {
  std::shared_ptr<AdPresenter> presenter;
  int countdown;
  {
    std::lock_guard lock(sdk().mutex);
    // An ad shows once; a further call returns without a callback.
    if (state_ != State::Ready) return;
    state_ = State::Showing;
    onReward_ = std::move(onReward);
    presenter = sdk().presenter;
    countdown = sdk().network.countdownSeconds;
  }
  // The tasks hold this pointer, so the ad lives until they have run even if the caller lets go of
  // it.
  auto self = shared_from_this();
  sdk().dispatcher.post(std::chrono::milliseconds(0), [self] {
    if (self->OnAdFullScreenContentOpened) self->OnAdFullScreenContentOpened();
    if (self->OnAdImpressionRecorded) self->OnAdImpressionRecorded();
  });
  // Called after the mutex is released, because a presenter may call countdownFinished() or
  // closed() directly and both lock it.
  if (presenter) {
    presenter->present(self, countdown);
  } else {
    sdk().dispatcher.post(std::chrono::seconds(countdown), [self] {
      // The reward comes first, since closed() leaves the Showing state that countdownFinished()
      // requires.
      self->countdownFinished();
      self->closed();
    });
  }
}

void FullScreenAd::countdownFinished() {
  std::function<void(Reward)> reward;
  {
    std::lock_guard lock(sdk().mutex);
    // Grants at most one reward, and none once the ad was closed early or destroyed.
    if (state_ != State::Showing || rewarded_) return;
    rewarded_ = true;
    reward = onReward_;
  }
  if (reward) sdk().dispatcher.post(std::chrono::milliseconds(0), [reward] { reward(Reward{}); });
}

void FullScreenAd::closed() {
  {
    std::lock_guard lock(sdk().mutex);
    if (state_ != State::Showing) return;
    state_ = State::Used;
  }
  auto self = shared_from_this();
  sdk().dispatcher.post(std::chrono::milliseconds(0), [self] {
    if (self->OnAdFullScreenContentClosed) self->OnAdFullScreenContentClosed();
  });
}

void InterstitialAd::Load(const std::string& unitId, const AdRequest&, LoadCallback callback) {
  AdFactory::load<InterstitialAd>(unitId, std::move(callback));
}
void RewardedAd::Load(const std::string& unitId, const AdRequest&, LoadCallback callback) {
  AdFactory::load<RewardedAd>(unitId, std::move(callback));
}
void RewardedInterstitialAd::Load(const std::string& unitId, const AdRequest&,
                                  LoadCallback callback) {
  AdFactory::load<RewardedInterstitialAd>(unitId, std::move(callback));
}

}  // namespace ads_sdk
