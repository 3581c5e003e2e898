/*
 * Shows the splash and then the loading screen, each for a set time, before awaiting
 * LoadSceneWithProgress for the menu scene.
 */
#include "ui/SplashLoading.h"

#include "ui/LoadProgress.h"

void SplashLoading::start() {
  startSequence(Run());
}

engine::Sequence SplashLoading::Run() {
  if (Splash) Splash->setActive(true);
  co_await engine::WaitForSeconds{kSplashSeconds};
  if (Splash) Splash->setActive(false);
  if (Loading) Loading->setActive(true);
  co_await engine::WaitForSeconds{m_Wait};
  co_await startSequence(LoadSceneWithProgress(kMainMenu, m_Text));
}
