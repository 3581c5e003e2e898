#pragma once
// The splash scene: the splash picture for 2 s, then the loading screen, then
// the main menu loaded behind it.

#include "engine/engine.h"
#include "engine/ui.h"

class SplashLoading : public engine::Component {
 public:
  engine::Handle<engine::GameObject> Splash;
  engine::Handle<engine::GameObject> Loading;
  engine::Handle<engine::Text> m_Text;
  float m_Wait = 1.0f;  // seconds the loading screen shows before the load starts

  static constexpr double kSplashSeconds = 2.0;
  static constexpr int kMainMenu = 1;

  void start() override;

 private:
  engine::Sequence Run();
};
