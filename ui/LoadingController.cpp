#include "ui/LoadingController.h"

#include "engine/ui.h"
#include "ui/LoadProgress.h"

void LoadingController::LoadScene(int i) {
  // A second tap while a load runs would start a competing load; keep the first.
  if (loading_.isRunning()) return;
  if (LoadingPanel) {
    if (auto* group = LoadingPanel->getComponent<engine::CanvasGroup>()) {
      group->alpha = 1.0f;
      // Shown, it takes every tap: nothing under it may start anything now.
      group->blocksRaycasts = true;
    }
  }
  loading_ = startSequence(Loading(i));
}

engine::Sequence LoadingController::Loading(int i) {
  co_await engine::nextFrame;
  co_await startSequence(LoadSceneWithProgress(i, m_TextLoading));
}
