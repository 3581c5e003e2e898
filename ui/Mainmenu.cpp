/*
 * Drives the menu from consent to a running level. At start it opens the levels, tints the islands
 * and picks the panels from the stored consent. The chosen level is kept in ApplicationController,
 * where Play reads it back, while an island tap stores its own choice first. The level loaders
 * show the loading panel and then share one sequence handle, which refuses a second load while one
 * runs.
 */
#include "ui/Mainmenu.h"

#include <string>

#include "game/ApplicationController.h"
#include "game/DataController.h"
#include "game/WebPages.h"
#include "ui/LoadProgress.h"

void Mainmenu::start() {
  if (DataController::instance()) {
    // This first pass works on the stored unlock state; the second, after the loop, repaints and
    // reselects with the levels opened.
    LevelUnlocking();
    // Every level is open from the menu on.
    for (int k = 0; k < int(IslandImages.size()); ++k) DataController::instance()->SetUnlockLevel(k);
    LevelUnlocking();
  } else {
    engine::Log::error("Mainmenu: no player data store in the scene; the level map keeps its look");
  }
  if (engine().prefs().getInt(kConsentKey, 0) == 1) {
    engine::setActive(Consent, false);
    engine::setActive(MainmenuPanel, false);
    engine::setActive(PlayMenuPanel, true);
  } else {
    engine::setActive(Consent, true);
  }
}

void Mainmenu::LevelUnlocking() {
  DataController* data = DataController::instance();
  if (!data) return;
  levelButtonsLength = int(IslandImages.size());
  // Each unlocked level overwrites the selection, so the highest index wins: with 0, 1 and 2
  // unlocked out of five, 2 remains. If none is unlocked, the earlier value stays.
  for (i = 0; i < levelButtonsLength; ++i) {
    auto* island = IslandImages[std::size_t(i)].get();
    if (data->GetUnlockLevel(i)) {
      if (island) island->color = SelectedColor;
      lastSelectedLevel = i;
    } else if (island) {
      island->color = DisabledColor;
    }
  }
  // With no islands the length is 0 and this test keeps the index out of the empty vector.
  if (lastSelectedLevel < levelButtonsLength) {
    auto* island = IslandImages[std::size_t(lastSelectedLevel)].get();
    if (island && std::size_t(lastSelectedLevel) < HighlightedIsland.size())
      island->sprite = HighlightedIsland[std::size_t(lastSelectedLevel)];
  }
  ApplicationController::setLastSelectedLevel(lastSelectedLevel);
  ApplicationController::SelectedLevel = ApplicationController::LastSelectedLevel();
}

void Mainmenu::OnClickSelect(int k) {
  DataController* data = DataController::instance();
  if (!data || k < 0 || !data->GetUnlockLevel(k)) return;
  // Checked before the selection is stored, so a refused tap can't change the level recorded for
  // the load under way.
  if (loading()) return;
  engine::setActive(Loading, true);
  ApplicationController::setLastSelectedLevel(k);
  LoadScene(LevelBuildIndex(k));
}

void Mainmenu::Play() {
  if (loading()) return;
  engine::setActive(Loading, true);
  engine::Log::info(std::to_string(ApplicationController::LastSelectedLevel()));
  // The build index is not the level number: level 2 opens index 4, level 3 opens index 2.
  LoadScene(LevelBuildIndex(ApplicationController::LastSelectedLevel()));
}

void Mainmenu::Hockey() {
  if (loading()) return;
  engine::setActive(Loading, true);
  LoadScene(2);
}

void Mainmenu::GoalKeeper() {
  if (loading()) return;
  engine::setActive(Loading, true);
  LoadScene(3);
}

void Mainmenu::LoadScene(int b) {
  // A second tap while a load runs would start a competing load; keep the first.
  if (loading()) return;
  loading_ = startSequence(LoadSceneRoutine(b));
}

engine::Sequence Mainmenu::LoadSceneRoutine(int b) {
  // Gives the loading panel a frame to appear before the load begins.
  co_await engine::nextFrame;
  co_await startSequence(LoadSceneWithProgress(b, m_TextLoading));
}

void Mainmenu::PlayGame() {
  engine::setActive(MainmenuPanel, true);
  engine::setActive(PlayMenuPanel, false);
}

void Mainmenu::ConsentAccept() {
  engine().prefs().setInt(kConsentKey, 1);
  engine::setActive(Consent, false);
  engine::setActive(MainmenuPanel, false);
  engine::setActive(PlayMenuPanel, true);
}

void Mainmenu::Privacypolicy() { engine().application().openURL(PrivacyPolicyUrl()); }
