#pragma once
// The main menu: consent on first launch, then the play menu with the level map
// (one island per level, tinted by whether it is unlocked) and the loaders that
// take the player into a level behind the menu's loading screen.

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/single_instance.h"
#include "engine/ui.h"

class Mainmenu : public engine::SingleInstance<Mainmenu> {
 public:
  engine::Color SelectedColor{1.0f, 1.0f, 1.0f, 1.0f};
  engine::Color DisabledColor{0.35f, 0.35f, 0.4f, 1.0f};
  std::vector<std::string> HighlightedIsland;  // sprite names, one per level
  std::vector<engine::Handle<engine::Image>> IslandImages;
  engine::Handle<engine::GameObject> MainmenuPanel;
  engine::Handle<engine::GameObject> PlayMenuPanel;
  engine::Handle<engine::GameObject> Loading;
  engine::Handle<engine::GameObject> Consent;
  engine::Handle<engine::Text> m_TextLoading;

  static inline engine::Handle<Mainmenu>& instance = slot;

  static constexpr const char* kConsentKey = "ConsentAccepted";

  // Level L (0-based) opens build index L + 2 below 3, L - 1 from 3 on.
  static int LevelBuildIndex(int level) { return level < 3 ? level + 2 : level - 1; }

  void start() override;

  void LevelUnlocking();
  void OnClickSelect(int k);
  void Play();
  void Hockey();
  void GoalKeeper();
  void LoadScene(int b);
  void PlayGame();
  void ConsentAccept();
  void Privacypolicy();

  // Whether a load started from the menu is running (a second one is refused).
  bool loading() const { return loading_.isRunning(); }
  int lastSelected() const { return lastSelectedLevel; }

 private:
  engine::Sequence LoadSceneRoutine(int b);

  int i = 0;
  int lastSelectedLevel = 0;
  int levelButtonsLength = 0;
  engine::SequenceHandle loading_;
};
