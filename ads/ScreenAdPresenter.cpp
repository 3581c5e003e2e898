/*
 * Draws a full-screen advertisement on the game's own canvas and reports its progress to the SDK's
 * ad object. present may be called off the main thread, so it only queues the work; buildOverlay
 * then creates the objects and an AdOverlay to run them. The overlay counts down, tells the ad
 * that the countdown has finished, and only then offers the close button. Closing tells the ad and
 * destroys the whole overlay.
 */
#include "ads/ScreenAdPresenter.h"

#include <string>

namespace {

using engine::GameObject;
using glm::vec2;

engine::RectTransform& element(engine::Engine& e, GameObject& parent, const char* name, vec2 anchorMin,
                               vec2 anchorMax, vec2 position, vec2 size) {
  GameObject& go = e.createObject(name, &parent);
  auto& rt = go.addComponent<engine::RectTransform>();
  rt.anchorMin = anchorMin;
  rt.anchorMax = anchorMax;
  rt.anchoredPosition = position;
  rt.sizeDelta = size;
  return rt;
}

// Labels do not catch taps, so a tap on one reaches the image behind it.
engine::Text& text(engine::Engine& e, GameObject& parent, const char* name, std::string s, float size,
                   vec2 anchorMin, vec2 anchorMax, vec2 position, vec2 box) {
  auto& t = element(e, parent, name, anchorMin, anchorMax, position, box).gameObject().addComponent<engine::Text>();
  t.text = std::move(s);
  t.fontSize = size;
  t.horizontalAlign = engine::HorizontalAlign::Center;
  t.verticalAlign = engine::VerticalAlign::Middle;
  t.raycastTarget = false;
  return t;
}

}  // namespace

void AdOverlay::start() { startSequence(Countdown()); }

engine::Sequence AdOverlay::Countdown() {
  // Real time: the game may be paused under the advertisement.
  for (int left = countdownSeconds; left > 0; --left) {
    // With countdownSeconds at 3 the label reads 3, 2, 1 for a second each. At zero or below the
    // loop is skipped and the reward is earned at once.
    if (countdownText) countdownText->text = "Reward in " + std::to_string(left);
    co_await engine::WaitForSecondsRealtime{1.0};
  }
  earned_ = true;
  if (countdownText) countdownText->text = "Reward earned";
  // The ad hears of the finished countdown before the close button appears, so a tap on that
  // button cannot report the closing first.
  if (ad) ad->countdownFinished();
  if (closeButton) closeButton->setActive(true);
}

// Letting go of the ad after reporting means a second call before the object is gone reports
// nothing.
void AdOverlay::Close() {
  if (ad) ad->closed();
  ad.reset();
  engine().destroy(gameObject());
}

AdOverlay& ScreenAdPresenter::buildOverlay(engine::Engine& e, std::shared_ptr<ads_sdk::FullScreenAd> ad,
                                           int countdownSeconds) {
  GameObject& root = e.createObject("Advertisement");
  // Keeps the advertisement, and with it the pending reward, alive if the scene changes
  // underneath.
  e.dontDestroyOnLoad(root);
  auto& canvas = root.addComponent<engine::Canvas>();
  canvas.sortOrder = AdOverlay::kSortOrder;
  root.addComponent<engine::RectTransform>();
  // The backdrop takes every tap, so nothing under the advertisement reacts.
  root.addComponent<engine::Image>().color = {0.03f, 0.05f, 0.1f, 0.96f};

  // The advertisement itself: a framed card with the sponsor's pitch.
  auto& frame = element(e, root, "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -10}, {808, 488});
  frame.gameObject().addComponent<engine::Image>().color = {1.0f, 0.82f, 0.25f, 1};
  // Stretched over the frame and 8 units smaller each way: 808 by 488 becomes 800 by 480, leaving
  // a 4-unit border of the frame's colour.
  auto& card = element(e, frame.gameObject(), "Face", {0, 0}, {1, 1}, {0, 0}, {-8, -8});
  card.gameObject().addComponent<engine::Image>().color = {0.1f, 0.16f, 0.34f, 1};
  text(e, card.gameObject(), "Sponsor", "ADVERTISEMENT", 20, {0, 1}, {1, 1}, {0, -26}, {0, 32}).color = {0.6f, 0.68f, 0.85f, 1};
  text(e, card.gameObject(), "Headline", "PUCK PARADE", 56, {0, 1}, {1, 1}, {0, -86}, {0, 70}).color = {1.0f, 0.82f, 0.25f, 1};
  for (int k = 0; k < 4; ++k) {
    // Subtracting 1.5 centres the four icons: k from 0 to 3 gives x of -225, -75, 75 and 225. At
    // 130 wide and 150 apart, they have gaps of 20.
    auto& icon = element(e, card.gameObject(), "Puck", {0.5f, 0.5f}, {0.5f, 0.5f}, {(float(k) - 1.5f) * 150.0f, 10}, {130, 130});
    auto& img = icon.gameObject().addComponent<engine::Image>();
    img.sprite = "puck-icon/" + std::to_string(k + 1);
    img.raycastTarget = false;
  }
  text(e, card.gameObject(), "Pitch", "Blaze, Frosty, Gold Star and Volt: new looks for your shots in the store.", 24,
       {0, 0}, {1, 0}, {0, 92}, {-80, 70})
      .color = {0.9f, 0.93f, 1.0f, 1};

  auto& pill = element(e, root, "CountdownBox", {1, 1}, {1, 1}, {-150, -44}, {250, 56});
  pill.gameObject().addComponent<engine::Image>().color = {0, 0, 0, 0.5f};
  auto& count = text(e, pill.gameObject(), "Countdown", "", 28, {0, 0}, {1, 1}, {0, 0}, {0, 0});

  auto& close = element(e, root, "Close", {1, 1}, {1, 1}, {-60, -120}, {76, 76});
  close.gameObject().addComponent<engine::Image>().sprite = "icon/close";
  auto& closeBtn = close.gameObject().addComponent<engine::Button>();
  // Stays hidden until Countdown turns it on through the overlay's closeButton handle.
  close.gameObject().setActive(false);

  auto& overlay = root.addComponent<AdOverlay>();
  overlay.ad = std::move(ad);
  overlay.countdownSeconds = countdownSeconds;
  overlay.countdownText = count.handle<engine::Text>();
  overlay.closeButton = close.gameObject().handle();
  // The handler holds a handle, not a reference, so a tap that comes after the overlay is
  // destroyed finds null and does nothing.
  closeBtn.onClick.add([h = overlay.handle<AdOverlay>()] {
    if (auto* o = h.get()) o->Close();
  });
  return overlay;
}

void ScreenAdPresenter::present(std::shared_ptr<ads_sdk::FullScreenAd> ad, int countdownSeconds) {
  if (auto q = queue_.lock()) {
    // The closure is mutable so that it can move its share of the ad on into the overlay.
    q->post([ad = std::move(ad), countdownSeconds]() mutable {
      // Checked when the queued action runs, since the engine may have gone since it was posted.
      if (engine::Engine::exists()) buildOverlay(engine::Engine::current(), std::move(ad), countdownSeconds);
    });
  }
}

std::unique_ptr<ScreenAdPresenter::Installation> ScreenAdPresenter::install(engine::Engine& e) {
  ads_sdk::MobileAds::setPresenter(std::make_shared<ScreenAdPresenter>(e));
  return std::make_unique<Installation>();
}
