/*
 * Keeps the menu's account buttons in step with the login flag in the preferences and carries the
 * player's picture from the network through a file to the screen. Buttons that need the account
 * call the backend controller, and its login, logout and profile events come back to change the
 * flag and the widgets. GetProfile starts GetTexture, which passes the picture to
 * SaveTextureToDevice; that writes the file and has LoadTextureFromDevice read it back for both
 * raw images. pictureUrl_ is set before a download and cleared when the download fails, so one
 * address is not fetched twice but can be retried.
 */
#include "account/SSOManager.h"

#include <filesystem>
#include <utility>

#include "GamingApi/GamingAPIController.h"
#include "engine/http.h"
#include "engine/log.h"
#include "game/WebPages.h"

using GamingAPI::GamingAPIController;

SSOManager::SSOManager() = default;

bool SSOManager::loggedIn() const { return engine().prefs().getInt(kLoginKey, 0) == 1; }

std::string SSOManager::cachePath() const {
  return (std::filesystem::path(engine().application().persistentDataPath) / saveFileName).string();
}

void SSOManager::onEnable() {
  SingleInstance::onEnable();
  // Without a backend controller no events arrive, but the buttons below still follow the stored
  // flag.
  if (auto* backend = GamingAPIController::Instance()) {
    backend->OnLoginSuccess.add(this, [this] { LoginSuccess(); });
    backend->OnLogoutSuccess.add(this, [this] { LogOutSuccess(); });
    // The user info (and with it the picture address) arrives after the login
    // event: fetch the profile again then, or a fresh login never shows its picture.
    backend->OnGetProfileSuccess.add(this, [this] { GetProfile(); });
  }
  // The stored flag decides the first look, so a returning player sees the profile button without
  // waiting for a login event.
  if (loggedIn()) {
    engine::setActive(LoginButton, false);
    engine::setActive(ProfileButton, true);
    engine::setActive(Deletebutton, true);
    startSequence(DelayProfile());
  } else {
    engine::setActive(LoginButton, true);
    engine::setActive(ProfileButton, false);
    engine::setActive(Deletebutton, false);
  }
}

void SSOManager::onDisable() {
  SingleInstance::onDisable();
  if (auto* backend = GamingAPIController::Instance()) {
    backend->OnLoginSuccess.remove(this);
    backend->OnLogoutSuccess.remove(this);
    backend->OnGetProfileSuccess.remove(this);
  }
}

// Waits two seconds of real time, then prefers the saved file to the network. With no file
// recorded, the login is tested again, as the player may have logged out during the wait.
engine::Sequence SSOManager::DelayProfile() {
  co_await engine::WaitForSecondsRealtime{2.0f};
  if (engine().prefs().getInt(kProfileSetKey, 0) == 1) {
    LoadTextureFromDevice();
    engine::Log::info("ProfileImageFromDevice");
  } else if (loggedIn()) {
    GetProfile();
    engine::Log::info("ProfileImageTryingAgain");
  }
}

// ---- buttons

void SSOManager::LoginToTessra() {
  if (auto* backend = GamingAPIController::Instance()) backend->Login();
}
void SSOManager::Logout() {
  if (auto* backend = GamingAPIController::Instance()) backend->Logout();
}
void SSOManager::DeleteTessraAccount() {
  if (auto* backend = GamingAPIController::Instance()) backend->RequestAccountDeletion();
}
void SSOManager::PlayGuest() { engine::setActive(LoginScreen, false); }
void SSOManager::OpenLoginScreen() { engine::setActive(LoginScreen, true); }
void SSOManager::OpenProfileScreen() { engine::setActive(ProfileScreen, true); }
void SSOManager::OpenDeletePopup() { engine::setActive(DeletePopup, true); }
void SSOManager::OpenClaimReward() {
  if (loggedIn())
    engine::setActive(ClaimRewards, true);
  else
    engine::setActive(LoginScreen, true);
}
void SSOManager::ClaimNow() {
  if (auto* backend = GamingAPIController::Instance()) backend->OpenClaimPortal();
}
void SSOManager::SubmitXp(int XP) {
  if (!loggedIn()) return;
  if (auto* backend = GamingAPIController::Instance()) backend->LogXPLeaderBoard(XP);
}
void SSOManager::GetResouceDate() {
  if (auto* backend = GamingAPIController::Instance())
    backend->GetResourceData("Coins", [](const std::optional<std::string>&) {});
}
void SSOManager::Privacypolicy() { engine().application().openURL(PrivacyPolicyUrl()); }
void SSOManager::Exit() { engine().quit(); }
void SSOManager::quit() { engine().quit(); }

// ---- the backend controller's events

void SSOManager::LoginSuccess() {
  engine::Log::info("Login_Success");
  engine::setActive(LoginScreen, false);
  engine::setActive(LoginButton, false);
  engine::setActive(ProfileButton, true);
  engine().prefs().setInt(kLoginKey, 1);
  engine::setActive(Deletebutton, true);
  engine::setActive(ClaimRewards, false);
  pictureUrl_.clear();  // a new login downloads its picture again
  // Must follow the clear: with the same address still held, GetProfile would return before
  // starting a download.
  GetProfile();
}

void SSOManager::LogOutSuccess() {
  engine::Log::info("LogOutSuccess_Success");
  engine::setActive(LoginButton, true);
  engine::setActive(ProfileButton, false);
  engine::setActive(ProfileScreen, false);
  engine::setActive(Deletebutton, false);
  engine().prefs().setInt(kLoginKey, 0);
}

// ---- the profile picture

void SSOManager::GetProfile() {
  auto* backend = GamingAPIController::Instance();
  if (!backend) return;
  // The name is set before the address checks, so it is refreshed even for a player without a
  // picture or when the picture is already held.
  if (auto* name = ProfileName.get()) name->text = backend->UserName();
  std::optional<std::string> url = backend->PictureURL();
  engine::Log::info("Profile picture address: " + url.value_or(""));
  if (!url || url->empty()) {
    engine::Log::info("No image url available in system.");
    return;
  }
  // The login and the user info that follows it both fetch the profile: one download.
  if (*url == pictureUrl_) return;
  // Recorded before the sequence starts, so a second call with this address during the download
  // stops at the check above.
  pictureUrl_ = *url;
  startSequence(GetTexture(*url, [](const engine::Picture&) {}));
}

// Both parameters are taken by value so that the coroutine owns them: callback is used after the
// co_await, when GetProfile may long have returned.
engine::Sequence SSOManager::GetTexture(std::string url,
                                        std::function<void(const engine::Picture&)> callback) {
  auto request = engine::HttpRequest::getTexture(std::move(url));
  // The default limit, 4u << 20, is 4 * 1,048,576 = 4,194,304 bytes. It has to be in place before
  // the request is sent.
  request->setMaxResponseBytes(maxPictureBytes);
  request->send();
  co_await request;
  if (request->result() != engine::HttpResult::Success) {
    engine::Log::info(request->errorText());
    // Forgetting the address lets the next GetProfile try it again instead of taking it for a
    // finished download.
    pictureUrl_.clear();
    co_return;
  }
  const engine::Picture* picture = request->texture();
  // A request can succeed and still yield no usable picture, so this ends like a failed download.
  if (!picture || picture->empty()) {
    engine::Log::info("Texture not avilable");
    pictureUrl_.clear();
    co_return;
  }
  engine::Log::info("Downlading_ProfileImage");
  callback(*picture);
  textureToSave = std::make_shared<engine::Picture>(*picture);
  SaveTextureToDevice();
}

// Shows the picture by reading back the file just written, so a fresh download and a later visit
// share one path to the screen. If the write fails, the images and the kProfileSetKey flag stay as
// they were.
void SSOManager::SaveTextureToDevice() {
  if (!textureToSave) {
    engine::Log::error("Texture to save is not assigned.");
    return;
  }
  std::string path = cachePath();
  if (!engine::writePng(*textureToSave, path)) {
    engine::Log::error("Could not write the profile picture to " + path);
    return;
  }
  engine::Log::info("Texture saved to: " + path);
  LoadTextureFromDevice();
  // From now on DelayProfile loads the file instead of asking the backend.
  engine().prefs().setInt(kProfileSetKey, 1);
}

void SSOManager::LoadTextureFromDevice() {
  std::string path = cachePath();
  std::error_code ec;
  // The overload with an error code returns false when the check itself fails, where the plain one
  // would throw.
  if (!std::filesystem::exists(path, ec)) {
    engine::Log::error("File not found at path: " + path);
    return;
  }
  engine::Picture picture;
  std::string why;
  if (!engine::readPictureFile(path, picture, why)) {
    engine::Log::error("Failed to load texture from file: " + path);
    return;
  }
  // The pixels are moved out here, so picture must not be used for them afterwards.
  engine::SpriteRegistry::get(engine()).add(kPictureTexture,
                                            engine::Sprite{picture.width, picture.height, std::move(picture.rgba)});
  // Either image may be absent from the scene; the other is still updated.
  for (auto* image : {ProfileMenu.get(), ProfileScreenImage.get()})
    if (image) {
      image->texture = kPictureTexture;
      image->color.a = 1;
    }
  engine::Log::info("Texture loaded from: " + path);
}
