#include "account/SSOGameplay.h"

#include "GamingApi/GamingAPIController.h"
#include "account/SSOManager.h"
#include "ui/IngameController.h"

using GamingAPI::GamingAPIController;

SSOGameplay::SSOGameplay() {
  // The result sequence hands its experience points over as an event.
  listenWhileEnabled(IngameController::XpEarned, &SSOGameplay::SubmitXp);
}

bool SSOGameplay::loggedIn() const { return engine().prefs().getInt(SSOManager::kLoginKey, 0) == 1; }

void SSOGameplay::onEnable() {
  SingleInstance::onEnable();
  if (auto* backend = GamingAPIController::Instance()) {
    backend->OnLoginSuccess.add(this, [this] { LoginSuccess(); });
    backend->OnLogoutSuccess.add(this, [this] { LogOutSuccess(); });
  }
}

void SSOGameplay::onDisable() {
  SingleInstance::onDisable();
  if (auto* backend = GamingAPIController::Instance()) {
    backend->OnLoginSuccess.remove(this);
    backend->OnLogoutSuccess.remove(this);
  }
}

void SSOGameplay::SubmitXp(int XP) {
  if (!loggedIn()) return;
  if (auto* backend = GamingAPIController::Instance()) backend->LogXPLeaderBoard(XP);
}

void SSOGameplay::LoginToTessra() {
  if (auto* backend = GamingAPIController::Instance()) backend->Login();
}
void SSOGameplay::PlayGuest() { engine::setActive(LoginScreen, false); }
void SSOGameplay::OpenClaimReward() { engine::setActive(loggedIn() ? ClaimRewards : LoginScreen, true); }
void SSOGameplay::ClaimNow() {
  if (auto* backend = GamingAPIController::Instance()) backend->OpenClaimPortal();
}

void SSOGameplay::LoginSuccess() {
  engine().prefs().setInt(SSOManager::kLoginKey, 1);
  // A login finished from the level's login screen goes on to the rewards; one
  // that finishes by itself (at launch, by refresh) leaves the level in play.
  bool fromLoginScreen = LoginScreen && LoginScreen->activeSelf();
  engine::setActive(LoginScreen, false);
  if (fromLoginScreen) engine::setActive(ClaimRewards, true);
}

void SSOGameplay::LogOutSuccess() {
  engine().prefs().setInt(SSOManager::kLoginKey, 0);
  engine::setActive(LoginScreen, true);
  engine::setActive(ClaimRewards, false);
}
