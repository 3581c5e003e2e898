/*
 * Handles the result panels' buttons by loading scenes by index, opening the policy page and
 * flipping two counters kept in the preferences. On start it fills the level texts, but just when
 * the Hockey controller is in use.
 */
#include "game/RestartLevel.h"

#include "engine/ui.h"
#include "game/GameController.h"
#include "game/WebPages.h"

namespace {
// Gives an empty handle when the object or its text is missing; showLevelInfo tests for that
// before writing.
engine::Handle<engine::Text> textOf(engine::Engine& e, std::string_view name) {
  if (auto* o = e.find(name))
    if (auto* t = o->getComponent<engine::Text>()) return t->handle<engine::Text>();
  return {};
}

void cycleCounter(engine::Engine& e, std::string_view key) {
  int next = e.prefs().getInt(key, 0) + 1;
  // A key not stored yet reads as 0, so the first call stores 1 and the second stores 0.
  e.prefs().setInt(key, next >= 2 ? 0 : next);
}
}  // namespace

void RestartLevel::start() {
  levelno = 1;
  auto* controller = GameController::instance.get();
  if (!controller || controller->playerController != GameController::Controller::Hockey) return;
  Lword = textOf(engine(), "current Level");
  Rword = textOf(engine(), "next Level");
  showLevelInfo();
}

void RestartLevel::showLevelInfo() {
  Showno = levelno - 1;
  if (LvlNum) LvlNum->text = "LEVEL " + std::to_string(Showno);
  if (Lword) Lword->text = std::to_string(Showno);
  if (Rword) Rword->text = std::to_string(levelno);
}

void RestartLevel::ReloadLevel() {
  engine().loadScene(engine().activeSceneIndex());
  levelfail_ads();
}

void RestartLevel::NextLevel() {
  // Wraps after twenty: 19 becomes 20, and 20 becomes 1.
  levelno = levelno + 1 > 20 ? 1 : levelno + 1;
  engine().loadScene(engine().activeSceneIndex() + 1);
  AdsComplete();
}

void RestartLevel::Home() {
  engine().loadScene(0);
}

void RestartLevel::MainMenu() {
  engine().loadScene(0);
}

void RestartLevel::Privacy_Policy() {
  engine().application().openURL(PrivacyPolicyUrl());
}

void RestartLevel::AdsComplete() {
  cycleCounter(engine(), "LevelCompleteads");
}

void RestartLevel::levelfail_ads() {
  cycleCounter(engine(), "Levelfailads");
}
