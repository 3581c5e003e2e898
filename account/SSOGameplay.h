#pragma once
// The account hooks inside a level: the level's experience points go to the
// backend when the player is logged in, and the login and claim-reward screens
// follow the backend controller's login and logout events.

#include "engine/engine.h"
#include "engine/single_instance.h"

class SSOGameplay : public engine::SingleInstance<SSOGameplay> {
 public:
  SSOGameplay();

  engine::Handle<engine::GameObject> LoginScreen;
  engine::Handle<engine::GameObject> ClaimRewards;

  static inline engine::Handle<SSOGameplay>& SSG = slot;

  void onEnable() override;
  void onDisable() override;

  void SubmitXp(int XP);
  void LoginToTessra();
  void PlayGuest();
  void OpenClaimReward();
  void ClaimNow();
  void LoginSuccess();
  void LogOutSuccess();

 private:
  bool loggedIn() const;
};
