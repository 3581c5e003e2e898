/*
 * Ties a sample screen's buttons, labels and panels to the gaming backend. Between onEnable and
 * onDisable, backend events drive the login, profile and reward parts of the screen, while the
 * button methods send requests whose replies are logged or passed back to the component through a
 * handle. The fetched stats, the current picture address and the last claimed-reward list are kept
 * between calls, so the list must have been fetched before all of it can be claimed. Custom events
 * typed by the user, with or without attributes, share one sending function. The backend pointer
 * can be null, and each use checks it first.
 */
#include "account/Example.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "GamingApi/GamingAPIController.h"
#include "engine/http.h"
#include "engine/log.h"

using GamingAPI::GamingAPIController;

// Two pairs that each start with a string make nlohmann build an object, not an array, so
// UserInfo{"someid", "somename"} becomes {"id":"someid","name":"somename"}.
std::string toJsonText(const UserInfo& info) { return nlohmann::json{{"id", info.id}, {"name", info.name}}.dump(); }

namespace {

GamingAPIController* backend() { return GamingAPIController::Instance(); }

// An unset or dead label is skipped, so callers can pass optional scene references without
// checking them.
void setText(const engine::Handle<engine::Text>& label, const std::string& text) {
  if (auto* l = label.get()) l->text = text;
}
void showButton(const engine::Handle<engine::Button>& b, bool active) {
  if (auto* button = b.get()) button->gameObject().setActive(active);
}
int highest(const GamingAPI::PlayerGameStats& stats) {
  return const_cast<GamingAPI::PlayerGameStats&>(stats).payload().xp_points().highest;
}

// A fully saturated colour of random hue, brightness 0.5 to 1.
engine::Color randomColour(engine::Random& random) {
  // h runs over six hue sectors and x is the middle channel. With h = 1.5 and v = 0.8, x is 0.8 *
  // (1 - |1.5 - 1|) = 0.4, and sector 1 gives (0.4, 0.8, 0).
  float h = random.value() * 6.0f, v = random.range(0.5f, 1.0f);
  float x = v * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
  const engine::Color sectors[] = {{v, x, 0, 1}, {x, v, 0, 1}, {0, v, x, 1}, {0, x, v, 1}, {x, 0, v, 1}, {v, 0, x, 1}};
  // The remainder keeps the index inside the table even if h comes out as exactly 6, which wraps
  // to sector 0.
  return sectors[int(h) % 6];
}

}  // namespace

// A null attributes pointer selects the call without attributes. The text is turned into a whole
// number first, and an exception thrown while sending ends up as a message in the response label
// instead of reaching the button's caller.
void SendTypedCustomEvent(const std::string& name, const std::string& value, const std::string* attributes,
                          engine::Handle<engine::Text> response) {
  std::int64_t number = 0;
  // Parsing stops at the first character that does not fit, so "25xp" sends 25, while "abc" or a
  // number too large for 64 bits sends 0. None of these throws.
  std::from_chars(value.data(), value.data() + value.size(), number);  // text that does not parse stays 0
  auto* b = backend();
  if (!b) return;
  try {
    if (attributes) {
      // The attributes are copied into the callback because the pointer may refer to a caller's
      // local string that is gone when the reply arrives.
      b->SetCustomEvent(name, number, *attributes, [response, name, value, attrs = *attributes] {
        setText(response, "Event logged successfully");
        engine::Log::info("Custom Event logged successfully Name: " + name + " Value: " + value +
                          " Attributes: " + attrs);
      });
    } else {
      b->SetCustomEvent(name, number, [response] { setText(response, "Event logged successfully"); });
    }
  } catch (const std::exception& e) {
    setText(response, "Please validate evnet value");
    engine::Log::info(std::string("Example: Exception in parsing ") + e.what());
  }
}

// ---- Example

void Example::start() {
  // A session that was already logged in before this component started may not raise its events
  // again, so both handlers are run by hand to bring the screen up to date.
  if (auto* b = backend(); b && b->IsAuthenticated()) {
    OnLoginSuccess();
    OnGetProfileSuccess();
  }
}

// Each listener is registered with this as its key and captures the raw pointer. onDisable has to
// remove the same set, so an event added here needs its matching remove there, or it could call
// into a destroyed component.
void Example::onEnable() {
  auto* b = backend();
  if (!b) return;
  b->OnInitSuccess.add(this, [this] { OnInitSuccess(); });
  b->OnLoginSuccess.add(this, [this] { OnLoginSuccess(); });
  b->OnLoginFail.add(this, [this] { OnLoginFail(); });
  b->OnLogoutSuccess.add(this, [this] { OnLogoutSuccess(); });
  b->OnLogoutFail.add(this, [this] { OnLogoutFail(); });
  b->OnGetProfileSuccess.add(this, [this] { OnGetProfileSuccess(); });
  b->OnClaimAbleRewardAvailability.add(this, [this](bool a) { OnClaimAbleRewardAvailability(a); });
}

void Example::onDisable() {
  auto* b = backend();
  if (!b) return;
  b->OnInitSuccess.remove(this);
  b->OnLoginSuccess.remove(this);
  b->OnLoginFail.remove(this);
  b->OnLogoutSuccess.remove(this);
  b->OnLogoutFail.remove(this);
  b->OnGetProfileSuccess.remove(this);
  b->OnClaimAbleRewardAvailability.remove(this);
}

void Example::OnInitSuccess() {
  engine::Log::info("Example: Initialization Action Triggered from Example ");
  showButton(_logInBtn, true);
}

void Example::OnLoginSuccess() {
  engine::Log::info("Example: Login Action Triggered from Example ");
  showButton(_logInBtn, false);
  for (auto* b : {&_set10XpLogBtn, &_setHighXpLogBtn, &_setInGameLBLogBtn, &_setCustomEventBtn, &_enableRewardPanelBtn})
    showButton(*b, true);
  engine::setActive(_loginProfilePanel, true);
  auto* b = backend();
  if (!b) return;
  setText(_usernameTxt, b->UserName());
  _pictureUrl.clear();  // a new login downloads its picture again
  showPicture(b->PictureURL());
  requestStats();
}

void Example::OnLoginFail() { engine::Log::info("Example: Login failed"); }

void Example::OnLogoutSuccess() {
  engine::Log::info("Example: LogOut Action Triggered from Example ");
  engine::setActive(_userProfilePanel, false);
  showButton(_logInBtn, true);
  for (auto* b : {&_setHighXpLogBtn, &_setInGameLBLogBtn, &_setCustomEventBtn, &_enableRewardPanelBtn})
    showButton(*b, false);
  engine::setActive(_loginProfilePanel, false);
  setText(_usernameTxt, "");
  // Forgetting the address makes the next login download its picture even if the address is the
  // same.
  _pictureUrl.clear();
  if (auto* img = _profileImage.get()) {
    img->texture.clear();
    img->color.a = 0;
  }
  // Drops the old player's stats, so the next player's first result is not measured against them.
  _playerGameStats = GamingAPI::PlayerGameStats{};
}

void Example::OnLogoutFail() { engine::Log::info("LogOut failed"); }

void Example::OnGetProfileSuccess() {
  auto* b = backend();
  if (!b) return;
  auto url = b->PictureURL();
  engine::Log::info("Example: Username: " + b->UserName());
  engine::Log::info("Example: User profile Image: " + url.value_or(""));
  engine::setActive(_loginProfilePanel, true);
  setText(_usernameTxt, b->UserName());
  showPicture(url);
}

void Example::showPicture(const std::optional<std::string>& url) {
  // A missing address leaves the displayed picture and the remembered address as they are.
  if (!url || url->empty()) {
    engine::Log::info("Example: Picture url is null " + url.value_or(""));
    return;
  }
  // The login and the profile event that follows it both bring the address: one download.
  if (*url == _pictureUrl) return;
  // Remembered before the download starts, so a second call made while it is still running returns
  // above. ApplyTexture clears it on failure, which lets the same address be tried again.
  _pictureUrl = *url;
  startSequence(ApplyTexture(_profileImage, *url));
}

void Example::OnClaimAbleRewardAvailability(bool available) {
  auto* button = _claimRewardBtn.get();
  if (available) {
    engine::Log::info("Example: Claimable reward is available");
    if (!button) return;
    if (auto* g = button->gameObject().getComponent<engine::Image>()) g->color = randomColour(engine().random());
    button->interactable = true;
    button->gameObject().setActive(true);
  } else {
    engine::Log::info("Example: Claimable reward is NOT available");
    if (!button) return;
    button->interactable = false;
    button->gameObject().setActive(false);
  }
}

void Example::requestStats() {
  if (auto* b = backend())
    b->GetPlayerGameInfo([self = handle<Example>()](const GamingAPI::PlayerGameStats& stats) {
      if (auto* e = self.get()) e->OnPlayerGameInformationFecth(&stats);
    });
}

void Example::OnPlayerGameInformationFecth(const GamingAPI::PlayerGameStats* stats) {
  if (!stats) return;
  // A stored highest of 0 counts as nothing fetched yet, so the first result is kept silently. If
  // 120 is stored, a later 130 replaces it and opens the high score panel, while 120 or 110
  // changes nothing.
  if (highest(_playerGameStats) != 0) {
    if (highest(*stats) > highest(_playerGameStats)) {
      _playerGameStats = *stats;
      engine::setActive(_userHighScorePanel, true);
    }
  } else {
    _playerGameStats = *stats;
  }
}

// ---- buttons

void Example::Login() {
  if (auto* b = backend()) b->Login();
}
void Example::LogOut() {
  if (auto* b = backend()) b->Logout();
}

void Example::SetXP() {
  auto* b = backend();
  if (!b) return;
  // A guest is shown the panel, but the XP is still sent below.
  if (!b->IsAuthenticated()) engine::setActive(_guestUserFlowPanel, true);
  b->LogXPLeaderBoard(10, [self = handle<Example>()] {
    if (auto* e = self.get()) e->requestStats();
  });
}

void Example::SetHighXP() {
  if (auto* b = backend())
    b->LogXPLeaderBoard(highest(_playerGameStats) + 1, [self = handle<Example>()] {
      if (auto* e = self.get()) e->requestStats();
    });
}

void Example::SetInGameLeaderboard() {
  if (auto* b = backend()) b->SetInGameLeaderBoard(10, [] {});
}

void Example::GetUserinformation() {
  auto* b = backend();
  if (!b) return;
  if (auto info = b->UserInfo()) engine::Log::info("Example: " + Tessra::SSO::toJsonText(*info));
}

void Example::GetUserLeaderboardRank() {
  if (auto* b = backend())
    b->GetUserLeaderboardRank([](const GamingAPI::Leaderboard* board) {
      if (board && board->payload && board->payload->myRanking)
        engine::Log::info("Example: Rank " + std::to_string(board->payload->myRanking->rank));
    });
}

void Example::GetClaimedRewardList() {
  if (auto* b = backend())
    b->GetClaimedRewardList(
        50,
        [self = handle<Example>()](const std::vector<GamingAPI::RewardData>* list) {
          if (auto* e = self.get()) e->HandleClaimedRewardList(list);
        },
        "QUILLMARCH_DAILY_BONUS");
}

void Example::HandleClaimedRewardList(const std::vector<GamingAPI::RewardData>* list) {
  // A null list is stored as an empty one, which also clears the rewards of an earlier fetch, so
  // ClaimAllDailyReward works on the latest reply only.
  _dailyClaimedRewardData = list ? *list : std::vector<GamingAPI::RewardData>{};
  if (!_dailyClaimedRewardData.empty()) {
    for (const auto& r : _dailyClaimedRewardData) HandleScrollRectText(r.ToString());
  } else {
    engine::Log::info("Data is not Avaialbe for current page.");
    HandleScrollRectText("You are accessing the next page and data is not avaialbe for this page.");
  }
}

void Example::ClaimAllDailyReward() {
  if (_dailyClaimedRewardData.empty()) return;
  try {
    nlohmann::json ids = nlohmann::json::array();
    // A reward without a doc_id still takes a place in the array, as an empty string.
    for (const auto& r : _dailyClaimedRewardData) ids.push_back(r.doc_id.value_or(""));
    if (auto* b = backend())
      b->SetCustomEvent("QUILLMARCH_CLAIMED_ASSETS", 1, ids.dump(),
                        [] { engine::Log::info("Event logged successfully"); });
  } catch (const std::exception& e) {
    engine::Log::info(std::string("Problem in claiming daily rewards at once. ") + e.what());
  }
}

void Example::GetClaimedRewardStatus() {
  if (auto* b = backend())
    b->GetClaimedRewardStatus("Quillmarch_Tournament_Day_2", [](bool claimed) {
      engine::Log::info(claimed ? "Reward is claimed." : "Reward is not claimed.");
    });
}

void Example::LogCustomEvent() {
  // An input field that is not set reads as empty text and so ends in the same prompt as a blank
  // one.
  std::string name = _customEventNameInputField ? _customEventNameInputField->text() : "";
  std::string value = _customEventNameValue ? _customEventNameValue->text() : "";
  if (name.empty() || value.empty()) {
    setText(_customEventLoggingResponse, "Please enter the vlaues in field");
    return;
  }
  SendTypedCustomEvent(name, value, nullptr, _customEventLoggingResponse);
}

void Example::LogCustomEventWithJson() {
  std::string json = toJsonText(UserInfo{"someid", "somename"});
  if (auto* b = backend())
    b->SetCustomEvent("Quillmarch_Tournament_Week_13", 1, json, [] { engine::Log::info("Event logged successfully"); });
}

void Example::DeleteAccountRequest() {
  if (auto* b = backend()) b->RequestAccountDeletion();
}
void Example::OpenClaimPortal() {
  if (auto* b = backend()) b->OpenClaimPortal();
}
void Example::OpenUrl(const std::string& url) {
  if (!url.empty()) engine().application().openURL(url);
}
void Example::OnQuit() { engine().quit(); }

// Appends one line to the scroll content, using the content's sizeDelta.y as the running total of
// the heights so far. ClearScrollRect sets that total back to zero.
void Example::HandleScrollRectText(const std::string& text) {
  auto* scroll = _scrollViewRect.get();
  auto* prefab = textPrefab.get();
  if (!scroll || !prefab || !scroll->content) return;
  engine::RectTransform& content = *scroll->content;
  auto& line = engine().instantiate(prefab->gameObject(), &content.gameObject());
  line.setActive(true);
  auto* label = line.getComponent<engine::Text>();
  // The text must be set before layoutIn, since the line count read afterwards depends on it.
  label->text = text;
  // The line's height as its text lays out over the content's width.
  auto* rt = line.getComponent<engine::RectTransform>();
  float width = content.rect().width() + rt->sizeDelta.x;  // the line is inset by its own size delta
  label->layoutIn({{0, 0}, {width, 100000}}, engine::UISystem::get(engine()).fontMetrics());
  // A little space under each line, so where one result ends and the next begins shows.
  float height = float(label->lines().size()) * label->lineHeight() + kResultLineGap;
  // Placed with the total before this line is added. If the first line is 40 high it sits at 0 and
  // the total becomes 40, so the second sits at -40.
  rt->anchoredPosition = {rt->anchoredPosition.x, -content.sizeDelta.y};
  rt->sizeDelta = {rt->sizeDelta.x, height};
  content.sizeDelta.y += height;
}

void Example::ClearScrollRect() {
  auto* scroll = _scrollViewRect.get();
  if (!scroll || !scroll->content) return;
  engine::Transform& t = scroll->content->gameObject().transform();
  // Counts down so that destroying a child cannot shift the ones still to be visited, and the test
  // before the decrement keeps the unsigned index from wrapping when there are no children.
  for (std::size_t i = t.childCount(); i-- > 0;) engine().destroy(t.child(i).gameObject());
  scroll->content->sizeDelta = {0, 0};
}

// Both parameters are taken by value because the coroutine outlives the call that started it; a
// reference to the caller's address could dangle after the wait.
engine::Sequence Example::ApplyTexture(engine::Handle<engine::RawImage> image, std::string url) {
  auto request = engine::HttpRequest::getTexture(std::move(url));
  request->send();
  co_await request;
  if (request->result() == engine::HttpResult::ConnectionError ||
      request->result() == engine::HttpResult::ProtocolError) {
    engine::Log::error("Error downloading image: " + request->errorText());
    _pictureUrl.clear();
    co_return;
  }
  const engine::Picture* picture = request->texture();
  // The image is looked up only after the wait, as it may have been destroyed during the download.
  auto* img = image.get();
  if (!picture || picture->empty() || !img) {
    _pictureUrl.clear();
    co_return;
  }
  // The sprite is registered before the image is given its key. Each downloaded picture uses this
  // same key.
  engine::SpriteRegistry::get(engine()).add(kPictureTexture, engine::Sprite{picture->width, picture->height, picture->rgba});
  img->texture = kPictureTexture;
  // Logging out sets the alpha to 0, so it has to be restored for the picture to show.
  img->color.a = 1;
}

// ---- CustomEventsWithAttrData

void CustomEventsWithAttrData::start() {
  if (auto* b = submitButton.get())
    b->onClick.add([self = handle<CustomEventsWithAttrData>()] {
      // The click goes through a handle, so the button may outlive this component.
      if (auto* c = self.get()) c->LogCustomEventWithJson();
    });
}

void CustomEventsWithAttrData::LogCustomEventWithJson() {
  std::string name = customEventNameInputField ? customEventNameInputField->text() : "";
  std::string value = customEventNameValue ? customEventNameValue->text() : "";
  std::string attributes = attributeDataInputField ? attributeDataInputField->text() : "";
  // All three fields are required here, so empty attributes are refused and not sent as an event
  // without attributes.
  if (name.empty() || value.empty() || attributes.empty()) {
    engine::Log::error("Custom Event Name, value or extra attributes data is null");
    return;
  }
  // Passing the address of a local is enough, because SendTypedCustomEvent copies the text its
  // callback needs.
  SendTypedCustomEvent(name, value, &attributes, _customEventLoggingResponse);
}
