/*
 * Plays through the menu by itself, feeding presses and releases into the input queue at the
 * buttons' screen positions. One sequence runs the steps in order: consent, then either the
 * account tour, which ends by quitting, or the store, the login and a level pick. Steps whose
 * opening button is missing or hidden are skipped. Pauses use real time, so they don't depend on
 * the game's time scale.
 */
#include "ui/MenuBot.h"

#include <string>

void MenuBot::start() { startSequence(Run()); }

// A missing button, or one without a rectangle, ends the tap at once with no input queued.
engine::Sequence MenuBot::Tap(engine::Handle<engine::Button> button) {
  auto* rt = button ? button->gameObject().getComponent<engine::RectTransform>() : nullptr;
  if (!rt) co_return;
  // The rectangle is read right after a layout pass, so the centre matches where the button now
  // stands.
  engine::UISystem::get().layout();
  glm::vec2 at = rt->screenRect().center();
  engine::Input& in = engine::Engine::current().input();
  in.queuePress(at);
  // Press and release go into separate frames, and the second wait lets the release be handled
  // before the caller goes on.
  co_await engine::nextFrame;
  in.queueRelease(at);
  co_await engine::nextFrame;
}

engine::Sequence MenuBot::Run() {
  co_await engine::WaitForSecondsRealtime{pause};
  if (consentButton && consentButton->gameObject().activeInHierarchy()) {
    engine::Log::info("autoplay: accepting consent");
    co_await startSequence(Tap(consentButton));
    co_await engine::WaitForSecondsRealtime{pause};
  }
  if (accountTour) {
    co_await startSequence(AccountTour());
    engine().quit();
    co_return;
  }
  if (storeButton && storeButton->gameObject().activeInHierarchy()) {
    engine::Log::info("autoplay: looking round the store");
    // The order matters: the store must be open before its tab and item can be tapped, and closing
    // comes last to uncover the menu.
    for (auto* b : {&storeButton, &puckTab, &puckItem, &storeClose}) {
      co_await startSequence(Tap(*b));
      co_await engine::WaitForSecondsRealtime{pause};
    }
  }
  if (login && loginButton && loginButton->gameObject().activeInHierarchy()) {
    engine::Log::info("autoplay: logging in");
    co_await startSequence(Tap(loginButton));
    co_await engine::WaitForSecondsRealtime{pause};
    co_await startSequence(Tap(loginConfirm));
    // The login button goes once the login has succeeded; a failed one leaves it.
    float waited = 0;
    // Polls about every 0.1 seconds and gives up at loginWait; a limit of 2 means roughly 20
    // polls. The count adds nominal steps, so slow frames can stretch the real wait.
    while (loginButton && loginButton->gameObject().activeInHierarchy() && waited < loginWait) {
      co_await engine::WaitForSecondsRealtime{0.1f};
      waited += 0.1f;
    }
    engine::Log::info(loginButton && loginButton->gameObject().activeInHierarchy() ? "autoplay: the login did not finish"
                                                                                    : "autoplay: logged in");
    co_await engine::WaitForSecondsRealtime{pause};
  }
  // A negative level or one past the last button leaves the bot in the menu. The index is 0-based,
  // so level 0 is logged as 1.
  if (level >= 0 && std::size_t(level) < islandButtons.size()) {
    engine::Engine::current().application().markMoment("map");
    engine::Log::info("autoplay: picking level " + std::to_string(level + 1));
    co_await startSequence(Tap(islandButtons[std::size_t(level)]));
  }
}

engine::Sequence MenuBot::Show(engine::Handle<engine::Button> button, const char* moment) {
  co_await startSequence(Tap(button));
  co_await engine::WaitForSecondsRealtime{pause};
  // A null moment makes this a plain tap and pause, as used for closing panels. The following
  // frame keeps the next tap out of the marked one.
  if (moment) engine().application().markMoment(moment);
  co_await engine::nextFrame;
}

engine::Sequence MenuBot::AccountTour() {
  auto shows = [](const auto& h) { return h && h->gameObject().activeInHierarchy(); };
  engine::Log::info("autoplay: the account tour");
  engine().application().markMoment("account-menu");
  co_await engine::nextFrame;
  if (login && shows(loginButton)) {
    co_await startSequence(Show(loginButton, "account-login"));
    co_await startSequence(Tap(loginConfirm));
    float waited = 0;
    // Waits for the picture to be visible and have a texture, which comes later than the login
    // itself; a timeout just moves on.
    while (waited < loginWait && !(profilePicture && profilePicture->color.a > 0 && !profilePicture->texture.empty())) {
      co_await engine::WaitForSecondsRealtime{0.1f};
      waited += 0.1f;
    }
    co_await engine::WaitForSecondsRealtime{pause};
  }
  // Also reached when login is off, so an account already logged in still gets the tour.
  if (!shows(profileButton)) {
    engine::Log::info("autoplay: not logged in; the tour ends at the menu");
    co_return;
  }
  engine().application().markMoment("account-menu-logged-in");
  co_await engine::nextFrame;
  co_await startSequence(Show(profileButton, "account-profile"));
  co_await startSequence(Show(deleteButton, "account-delete"));
  co_await startSequence(Show(deleteCancel, nullptr));
  co_await startSequence(Show(rewardsButton, "account-rewards"));
  co_await startSequence(Show(rewardsClose, nullptr));
  co_await startSequence(Show(profileClose, nullptr));
  if (!shows(sampleButton)) co_return;
  co_await startSequence(Show(sampleButton, nullptr));
  for (auto& b : sampleActions) co_await startSequence(Show(b, nullptr));
  co_await engine::WaitForSecondsRealtime{2.0f};  // the answers come in
  engine().application().markMoment("account-sample");
  co_await engine::nextFrame;
}
