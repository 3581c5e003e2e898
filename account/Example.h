#pragma once
// The backend sample screen: every operation of the backend client by hand, with
// the results in labels, a scrolling list of lines and the log. For developers.

#include <string>
#include <vector>

#include "GamingApi/BackendRecords.h"
#include "engine/engine.h"
#include "engine/ui.h"

// The game's own sample record for attribute data.
struct UserInfo {
  std::string id;
  std::string name;
};
std::string toJsonText(const UserInfo& info);

class Example : public engine::Component {
 public:
  engine::Handle<engine::RawImage> _profileImage;
  engine::Handle<engine::Text> _usernameTxt;
  engine::Handle<engine::ScrollRect> _scrollViewRect;
  engine::Handle<engine::Button> _logInBtn;
  engine::Handle<engine::Button> _set10XpLogBtn, _setHighXpLogBtn, _setInGameLBLogBtn, _setCustomEventBtn,
      _enableRewardPanelBtn;
  engine::Handle<engine::GameObject> _loginProfilePanel, _userProfilePanel;
  engine::Handle<engine::GameObject> _userHighScorePanel;
  engine::Handle<engine::GameObject> _guestUserFlowPanel;
  engine::Handle<engine::Button> _claimRewardBtn;
  engine::Handle<engine::Text> _customEventLoggingResponse;
  engine::Handle<engine::InputField> _customEventNameInputField, _customEventNameValue;
  engine::Handle<engine::Text> textPrefab;

  // The texture the profile picture is shown under.
  static constexpr const char* kPictureTexture = "example/profile";

  void start() override;
  void onEnable() override;
  void onDisable() override;

  void Login();
  void LogOut();
  void SetXP();
  void SetHighXP();
  void SetInGameLeaderboard();
  void GetUserinformation();
  void GetUserLeaderboardRank();
  void GetClaimedRewardList();
  void ClaimAllDailyReward();
  void GetClaimedRewardStatus();
  void LogCustomEvent();
  void LogCustomEventWithJson();
  void DeleteAccountRequest();
  void OpenClaimPortal();
  void OpenUrl(const std::string& url);
  void ClearScrollRect();
  void OnQuit();

  // Handlers (public so the screen's tests drive them as the backend would).
  void OnInitSuccess();
  void OnLoginSuccess();
  void OnLoginFail();
  void OnLogoutSuccess();
  void OnLogoutFail();
  void OnGetProfileSuccess();
  void OnClaimAbleRewardAvailability(bool available);
  void OnPlayerGameInformationFecth(const GamingAPI::PlayerGameStats* stats);
  void HandleClaimedRewardList(const std::vector<GamingAPI::RewardData>* list);
  void HandleScrollRectText(const std::string& text);
  static constexpr float kResultLineGap = 8.0f;  // canvas units under each result line

  const GamingAPI::PlayerGameStats& playerGameStats() const { return _playerGameStats; }
  const std::vector<GamingAPI::RewardData>& claimedRewards() const { return _dailyClaimedRewardData; }

 private:
  void showPicture(const std::optional<std::string>& url);
  engine::Sequence ApplyTexture(engine::Handle<engine::RawImage> image, std::string url);
  void requestStats();

  std::string _pictureUrl;  // the picture shown or downloading since the last login
  GamingAPI::PlayerGameStats _playerGameStats;
  std::vector<GamingAPI::RewardData> _dailyClaimedRewardData;
};

// A form for a custom event with attribute data (JSON text).
class CustomEventsWithAttrData : public engine::Component {
 public:
  engine::Handle<engine::Text> _customEventLoggingResponse;
  engine::Handle<engine::InputField> customEventNameInputField;
  engine::Handle<engine::InputField> customEventNameValue;
  engine::Handle<engine::InputField> attributeDataInputField;
  engine::Handle<engine::Button> submitButton;

  void start() override;
  void LogCustomEventWithJson();
};

// Sends a custom event from a name and a value typed as text, setting `response`;
// shared by both forms. The value parses as a 64-bit integer (0 when it does not).
void SendTypedCustomEvent(const std::string& name, const std::string& value, const std::string* attributes,
                          engine::Handle<engine::Text> response);
