#pragma once
// The result panels' buttons: retry, next level, home, privacy policy, and the
// level number texts.

#include <string>

#include "engine/engine.h"
#include "engine/ui.h"

class RestartLevel : public engine::Component {
 public:
  engine::Handle<engine::Text> Lword;
  engine::Handle<engine::Text> Rword;
  engine::Handle<engine::Text> LvlNum;
  int levelno = 1;
  int Showno = 0;

  void ReloadLevel();
  void NextLevel();
  void Home();
  void MainMenu();
  void Privacy_Policy();
  // Counters that cycle 0 -> 1 -> 0.
  void AdsComplete();
  void levelfail_ads();

  void start() override;

 private:
  void showLevelInfo();
};
