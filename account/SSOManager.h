#pragma once
// The main menu's face of the player account: the login button or the profile
// and delete-account buttons, the account screens, the player's name and picture
// (kept in a file so later visits show it without a download). Everything but the
// picture download goes through the backend controller, whose events come back here.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/single_instance.h"
#include "engine/ui.h"

class SSOManager : public engine::SingleInstance<SSOManager> {
 public:
  SSOManager();

  engine::Handle<engine::GameObject> LoginScreen;
  engine::Handle<engine::GameObject> ProfileScreen;
  engine::Handle<engine::GameObject> DeletePopup;
  engine::Handle<engine::GameObject> ClaimRewards;
  engine::Handle<engine::RawImage> ProfileMenu;
  engine::Handle<engine::RawImage> ProfileScreenImage;
  engine::Handle<engine::Text> ProfileName;
  engine::Handle<engine::GameObject> LoginButton;
  engine::Handle<engine::GameObject> ProfileButton;
  engine::Handle<engine::GameObject> Deletebutton;

  static inline engine::Handle<SSOManager>& SSM = slot;

  std::shared_ptr<engine::Picture> textureToSave;
  std::string saveFileName = "SavedTexture.png";
  // A picture answer above this size is refused before it is decoded.
  std::size_t maxPictureBytes = 4u << 20;

  // Preference keys shared with the in-level hooks.
  static constexpr const char* kLoginKey = "Login_Success";
  static constexpr const char* kProfileSetKey = "ProfileSet";
  // The texture the two raw images show once a picture is loaded.
  static constexpr const char* kPictureTexture = "account/profile";

  void onEnable() override;
  void onDisable() override;

  void LoginToTessra();
  void Logout();
  void DeleteTessraAccount();
  void PlayGuest();
  void OpenLoginScreen();
  void OpenProfileScreen();
  void OpenDeletePopup();
  void OpenClaimReward();
  void ClaimNow();
  void SubmitXp(int XP);
  void GetResouceDate();
  void Privacypolicy();
  void Exit();
  void quit();

  void LoginSuccess();
  void LogOutSuccess();
  void GetProfile();
  void SaveTextureToDevice();
  void LoadTextureFromDevice();

  std::string cachePath() const;

 private:
  engine::Sequence DelayProfile();
  engine::Sequence GetTexture(std::string url, std::function<void(const engine::Picture&)> callback);
  bool loggedIn() const;

  std::string pictureUrl_;  // the picture downloaded or downloading since the last login
};
