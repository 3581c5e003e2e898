#include "ui/IngameController.h"

#include <string>

#include "engine/audio.h"
#include "GamingApi/GamingAPIController.h"
#include "game/DataController.h"
#include "game/GameController.h"
#include "game/StrikerController.h"
#include "ui/LoadingController.h"

namespace {
// Loads behind the level's loading screen; straight away when the scene has none.
void loadBehindLoadingScreen(engine::Engine& e, int buildIndex) {
  if (auto* loader = LoadingController::instance.get())
    loader->LoadScene(buildIndex);
  else
    e.loadScene(buildIndex);
}

// The panels' delays after the level's end, in seconds of game time.
constexpr float kFailPanelDelay = 1.0f;
constexpr float kCompletePanelDelay = 0.1f;
}  // namespace

IngameController::IngameController() {
  listenWhileEnabled(StrikerController::LevelEnded, &IngameController::levelEnded);
}

void IngameController::levelEnded(const LevelEnd& end) {
  // A projectile answers to the interface it names.
  StrikerController& striker = end.striker;
  if (striker.ingameController.get() != this) return;
  const bool complete = end.result == LevelResult::Complete;
  engine::Sequence panel =
      complete ? CompletePanel(kCompletePanelDelay) : FailPanel(kFailPanelDelay);
  // A projectile gone under the water can't run the sequence itself.
  if (striker.gameObject().activeInHierarchy())
    striker.startSequence(std::move(panel));
  else
    startSequence(std::move(panel));
}

engine::Sequence IngameController::FailPanel(float delay) {
  return ResultSequence(delay, false);
}

engine::Sequence IngameController::CompletePanel(float delay) {
  return ResultSequence(delay, true);
}

engine::Sequence IngameController::ResultSequence(float delay, bool complete) {
  // The sequence runs on the caller's component; this one may go meanwhile.
  auto self = handle<IngameController>();
  if (Panelopener) Panelopener->play();
  if (gameController) gameController->gameObject().setActive(false);

  co_await engine::WaitForSeconds{delay};
  if (!self) co_return;

  auto& panel = complete ? LevelComplete : LevelFail;
  if (panel) {
    if (LevelIndicator) LevelIndicator->setActive(false);
    panel->setActive(true);
  }
  if (auto* data = DataController::instance()) {
    int total = data->coins();
    engine::Log::info("Coin total: " + std::to_string(total));
    ReportCoinEvent(total);
  }
  if (complete) SubmitXp(60);
}

void IngameController::ReportCoinEvent(int coinTotal) {
  if (auto* backend = GamingAPI::GamingAPIController::Instance())
    backend->SetCustomEvent("coin", coinTotal);
}

void IngameController::SubmitXp(int xp) {
  engine::Log::info("Experience points " + std::to_string(xp));
  XpEarned(xp);
}

void IngameController::Home() {
  loadBehindLoadingScreen(engine(), 1);
}

void IngameController::Retry() {
  loadBehindLoadingScreen(engine(), engine().activeSceneIndex());
  engine::Time::setTimeScale(1);
}

void IngameController::NextLevel() {
  int next = engine().activeSceneIndex() + 1;
  // After the last scene of the build order there is no next level: back to the menu.
  if (next >= engine().sceneCount()) {
    Home();
    return;
  }
  engine().loadScene(next);
}

void IngameController::vsBattlePlay() {
  if (gameController) gameController->vsBattlePlay();
}

void IngameController::Respawn() {
  if (LevelIndicator) LevelIndicator->setActive(true);
  if (LevelComplete) LevelComplete->setActive(false);
  if (LevelFail) LevelFail->setActive(false);
  if (gameController) {
    gameController->gameObject().setActive(true);
    gameController->Respawn();
  }
}
