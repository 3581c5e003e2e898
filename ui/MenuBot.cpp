#include "ui/MenuBot.h"

#include <string>

void MenuBot::start() { startSequence(Run()); }

engine::Sequence MenuBot::Tap(engine::Handle<engine::Button> button) {
  auto* rt = button ? button->gameObject().getComponent<engine::RectTransform>() : nullptr;
  if (!rt) co_return;
  engine::UISystem::get().layout();
  glm::vec2 at = rt->screenRect().center();
  engine::Input& in = engine::Engine::current().input();
  in.queuePress(at);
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
  if (storeButton && storeButton->gameObject().activeInHierarchy()) {
    engine::Log::info("autoplay: looking round the store");
    for (auto* b : {&storeButton, &puckTab, &puckItem, &storeClose}) {
      co_await startSequence(Tap(*b));
      co_await engine::WaitForSecondsRealtime{pause};
    }
  }
  if (level >= 0 && std::size_t(level) < islandButtons.size()) {
    engine::Engine::current().application().markMoment("map");
    engine::Log::info("autoplay: picking level " + std::to_string(level + 1));
    co_await startSequence(Tap(islandButtons[std::size_t(level)]));
  }
}
