// The account screens of the menu and the levels: which buttons and screens show
// as the backend controller reports logins and logouts, the profile picture
// downloaded from a real server, cached and read back, and the level's
// experience points reaching the reference backend only for a logged-in player.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "GamingApi/GameApiDataManager.h"
#include "GamingApi/GamingAPIConfig.h"
#include "GamingApi/GamingAPIController.h"
#include "SSO/AuthManager.h"
#include "SSO/SSODataManager.h"
#include "account/SSOGameplay.h"
#include "account/Example.h"
#include "account/SSOManager.h"
#include "engine/picture.h"
#include "engine/ui.h"
#include "scenes/account_screens.h"
#include "scenes/sample_screen.h"
#include "tests/peers/backend_peer.h"
#include "tests/peers/bad_network_peer.h"
#include "tests/support/runner.h"
#include "ui/IngameController.h"

using GamingAPI::GamingAPIController;
using Tessra::SSO::AuthManager;
using Tessra::SSO::AuthToken_Info;
using Tessra::SSO::SSODataManager;
using Tessra::SSO::State;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// An empty handle counts as inactive, and only the object's own flag is read, not that of its
// parents.
bool active(const engine::Handle<engine::GameObject>& h) { return h && h->activeSelf(); }

// A small picture, as PNG bytes.
std::string pngBytes(const testing_support::TempDir& dir) {
  // Four bytes per pixel, 192 in all, each with the value 200. Width and height differ, so the
  // later checks for 8 and 6 would notice if they were swapped.
  engine::Picture p{8, 6, std::vector<std::uint8_t>(8 * 6 * 4, 200)};
  std::string path = dir.file("source.png");
  EXPECT_TRUE(engine::writePng(p, path));
  // Binary mode keeps the bytes as they are; text mode would change line ends on some platforms
  // and damage the PNG.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Base of all the account tests. It joins a backend object, a menu or level scene and the login
// events, which login and logout raise directly on the AuthManager without any sign-in. The
// account classes keep static state that outlives a test's engine, so it is reset on both sides of
// each test.
class AccountTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    // Each test gets its own temporary folder for the cached picture, set before any screen is
    // built.
    eng().application().persistentDataPath = data.path();
    SSODataManager::ClearState();
    GamingAPIController::ResetForTests();
    GamingAPI::GameApiDataManager::ResetForTests();
  }
  void TearDown() override {
    // The static resets follow the base teardown, so anything that teardown still writes into the
    // shared state is wiped as well.
    EngineFixture::TearDown();
    SSODataManager::ClearState();
    GamingAPIController::ResetForTests();
    GamingAPI::GameApiDataManager::ResetForTests();
  }

  // The persistent backend object: the controller, the manager below it. Made
  // once; it outlives scene loads.
  void backendObject(engine::Engine& e) {
    // scene can run more than once in a test; a second backend object would leave two controllers
    // answering the same events.
    if (manager_) return;
    auto& root = e.createObject("GamingAPIController");
    auto& c = root.addComponent<GamingAPIController>();
    // The key must equal the one the reference backend was started with in XpTest, so both sides
    // use the same text.
    c.gameKey = gameKey;
    c.clientId = "rinkshot-game";
    manager_ = e.createObject("AuthManager", &root).addComponent<AuthManager>().handle<AuthManager>();
  }
  // That object and a canvas with the screens of the menu (menu) or a level (!menu).
  void scene(bool menu) {
    // Replaces the handle of the kind of screen it builds, so references taken from menu_ or
    // level_ before a second call must not be used after it.
    build([&](engine::Engine& e) {
      backendObject(e);
      auto& canvas = e.createObject("Canvas");
      canvas.addComponent<engine::Canvas>();
      auto& bar = e.createObject("Bar", &canvas);
      bar.addComponent<engine::RectTransform>();
      if (menu)
        menu_ = scenes::buildMenuAccount(e, canvas, bar).handle<SSOManager>();
      else
        level_ = scenes::buildLevelAccount(e, canvas, bar).handle<SSOGameplay>();
    });
    frames(2);
  }
  // Token and user info are stored before the event is raised, because the screens read name and
  // picture address while they handle it. The profile event is not raised here; tests that need it
  // call UserInfoStateUpdate themselves.
  void login(const std::string& token, std::optional<std::string> picture = std::nullopt) {
    AuthToken_Info set;
    set.access_token(token);
    SSODataManager::TokenInfo(set);
    Tessra::SSO::UserInfo info;
    info.username = "eve";
    // Without a value the user info has no picture address, which is what makes the screens log
    // that no image url is available.
    info.picture = std::move(picture);
    SSODataManager::UserInfo(info);
    manager_->LoginStateUpdate(State::Success);
  }
  void logout() { manager_->LogOutStateUpdate(State::Success); }
  // The stored login flag that the menu and the level both read: 1 after a login, 0 after a logout
  // and also when it was never written.
  int flag() { return eng().prefs().getInt(SSOManager::kLoginKey, 0); }
  bool cached() { return fs::exists(data.file("SavedTexture.png")); }

  testing_support::TempDir data;
  std::string gameKey = "account-key";
  engine::Handle<AuthManager> manager_;
  engine::Handle<SSOManager> menu_;
  engine::Handle<SSOGameplay> level_;
};

TEST_F(AccountTest, LoginAndLogoutSwitchTheMenusButtonsAndTheSharedFlag) {
  scene(true);
  SSOManager& m = *menu_;
  EXPECT_TRUE(active(m.LoginButton));
  EXPECT_FALSE(active(m.ProfileButton));
  EXPECT_FALSE(active(m.Deletebutton));

  m.OpenLoginScreen();
  // The request for the rewards must leave the rewards closed as long as the flag is 0; only the
  // repeated call after the login opens them.
  m.OpenClaimReward();  // logged out: the login screen instead
  EXPECT_TRUE(active(m.LoginScreen));
  EXPECT_FALSE(active(m.ClaimRewards));

  login("tok-1");
  EXPECT_TRUE(logged("Login_Success"));
  EXPECT_EQ(flag(), 1);
  EXPECT_FALSE(active(m.LoginScreen));
  EXPECT_FALSE(active(m.LoginButton));
  EXPECT_TRUE(active(m.ProfileButton));
  EXPECT_TRUE(active(m.Deletebutton));
  EXPECT_EQ(m.ProfileName->text, "eve");
  // Expected here, since this login brought a name but no picture address.
  EXPECT_TRUE(logged("No image url available in system."));
  m.OpenClaimReward();
  EXPECT_TRUE(active(m.ClaimRewards));

  // Opened first so that the logout has a profile screen to close.
  m.OpenProfileScreen();
  logout();
  EXPECT_TRUE(logged("LogOutSuccess_Success"));
  EXPECT_EQ(flag(), 0);
  EXPECT_TRUE(active(m.LoginButton));
  EXPECT_FALSE(active(m.ProfileButton));
  EXPECT_FALSE(active(m.ProfileScreen));
  EXPECT_FALSE(active(m.Deletebutton));
}

// The top bar's profile button carries the player's name once the profile set it,
// "PROFILE" before; a long name is made to fit, shortened on a whole character.
TEST_F(AccountTest, TheProfileButtonShowsTheNameFittedToTheButton) {
  scene(true);
  SSOManager& m = *menu_;
  m.ProfileButton->setActive(true);  // as while logged in
  engine::Transform* captionAt = m.ProfileButton->transform().find("Caption");
  ASSERT_NE(captionAt, nullptr);
  auto& caption = *captionAt->gameObject().getComponent<engine::Text>();
  // The width is measured with the font metrics the interface itself uses, so the limit checked
  // below is the one that holds on screen.
  const auto& metrics = engine::UISystem::get(eng()).fontMetrics();
  struct Case {
    const char* name;
    std::string shown;  // "" : shortened, ending in "..."
  } cases[] = {
      {"", "PROFILE"},
      {"eve", "eve"},
      {"Bartholomew Fitzgerald-Smythe the Third", ""},
      {"\u00c9lodie-\u00c9l\u00e9onore de la Fontaine-Ch\u00e2teaubriand", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written straight into the profile's text, without a login. The caption follows on the next
    // frame, hence the single frame before it is read.
    m.ProfileName->text = c.name;
    frames(1);
    if (!c.shown.empty()) {
      EXPECT_EQ(caption.text, c.shown);
    } else {
      // The three dots and at least one character of the name.
      ASSERT_GE(caption.text.size(), 4u);
      EXPECT_EQ(caption.text.substr(caption.text.size() - 3), "...");
      std::string kept = caption.text.substr(0, caption.text.size() - 3);
      // rfind with position 0 can only match at the very start, so this is a prefix test.
      EXPECT_EQ(std::string(c.name).rfind(kept, 0), 0u) << "the name's beginning";
      EXPECT_NE(static_cast<unsigned char>(c.name[kept.size()]) & 0xC0, 0x80) << "cut between characters";
    }
    EXPECT_LE(caption.preferredWidth(metrics), 100.0f) << caption.text;
  }
}

// The screens the profile screen opens (rewards, delete confirmation) come up over
// it: tapped with the pointer, what lies topmost at the middle is the new screen.
TEST_F(AccountTest, ScreensOpenedFromTheProfileScreenLieOverIt) {
  // Set before the scene is built, so the menu comes up as for a logged-in player and the rewards
  // button leads to the rewards, not to the login screen.
  eng().prefs().setInt(SSOManager::kLoginKey, 1);
  scene(true);
  SSOManager& m = *menu_;
  engine::UISystem& ui = engine::UISystem::get(eng());
  // Layout runs first because the rectangle is read at once and has to reflect screens that were
  // just opened.
  auto centre = [&](engine::GameObject& go) {
    ui.layout();
    return go.getComponent<engine::RectTransform>()->screenRect().center();
  };
  // The paths are looked up below the profile screen, so renaming or moving a node of that screen
  // breaks them.
  struct Case {
    const char* button;
    engine::Handle<engine::GameObject> opens;
  } cases[] = {{"Card/Face/Rewards", m.ClaimRewards}, {"Card/Face/Deletebutton", m.DeletePopup}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    m.OpenProfileScreen();
    frames(1);
    // A click at a position, not a call of the button's handler: the button has to be the thing
    // the pointer really hits.
    click(centre(m.ProfileScreen->transform().find(c.button)->gameObject()));
    frames(1);
    ASSERT_TRUE(active(c.opens));
    engine::Graphic* top = ui.raycast(centre(m.ProfileScreen->transform().find("Card")->gameObject()));
    ASSERT_NE(top, nullptr);
    bool inside = false;
    // The topmost graphic may be a nested part of the new screen, so its parents are walked up to
    // the root in search of that screen.
    for (engine::Transform* t = &top->transform(); t; t = t->parent()) inside = inside || &t->gameObject() == c.opens.get();
    EXPECT_TRUE(inside) << "topmost: " << top->gameObject().name();
    // Both screens are closed again so that the next button starts from the same picture.
    c.opens->setActive(false);
    m.ProfileScreen->setActive(false);
  }
}

TEST_F(AccountTest, TheMenuOpensOnTheButtonsOfTheLastLoginEvent) {
  // The flag as an earlier session left it. No login event is raised in this test, so the buttons
  // can only come from the stored value.
  eng().prefs().setInt(SSOManager::kLoginKey, 1);
  scene(true);
  EXPECT_FALSE(active(menu_->LoginButton));
  EXPECT_TRUE(active(menu_->ProfileButton));
  EXPECT_TRUE(active(menu_->Deletebutton));
  // No picture cached and no address: the profile is fetched again after 2 s.
  seconds(2.5);
  EXPECT_TRUE(logged("ProfileImageTryingAgain"));
}

TEST_F(AccountTest, TheLevelsHooksFollowTheLoginEventsAndOpenTheRightScreen) {
  scene(false);
  SSOGameplay& g = *level_;
  struct Case {
    int flag;
    bool login, claim;
  } cases[] = {{0, true, false}, {1, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    // Only the stored flag changes, without an event, so OpenClaimReward has to read it at the
    // moment of the call.
    eng().prefs().setInt(SSOManager::kLoginKey, c.flag);
    engine::setActive(g.LoginScreen, false);
    engine::setActive(g.ClaimRewards, false);
    g.OpenClaimReward();
    EXPECT_EQ(active(g.LoginScreen), c.login);
    EXPECT_EQ(active(g.ClaimRewards), c.claim);
  }
  // A login while the level's login screen shows goes straight to the rewards.
  eng().prefs().setInt(SSOManager::kLoginKey, 0);
  g.OpenClaimReward();
  login("tok-2");
  EXPECT_EQ(flag(), 1);
  EXPECT_FALSE(active(g.LoginScreen));
  EXPECT_TRUE(active(g.ClaimRewards));
  // A logout while the rewards are showing goes the other way: the rewards close and the login
  // screen takes their place.
  logout();
  EXPECT_EQ(flag(), 0);
  EXPECT_TRUE(active(g.LoginScreen));
  EXPECT_FALSE(active(g.ClaimRewards));

  // A login that finishes with no screen open (at launch, by refresh) covers
  // nothing: the level stays in play.
  engine::setActive(g.LoginScreen, false);
  // The same event as with tok-2, with the opposite outcome: what decides is whether the login
  // screen was showing when it came.
  login("tok-3");
  EXPECT_FALSE(active(g.LoginScreen));
  EXPECT_FALSE(active(g.ClaimRewards));
}

// ---- the profile picture against a server nobody here wrote

class PictureTest : public AccountTest {
 protected:
  // One peer serves the whole suite, so its record of requests carries over from test to test
  // until SetUp clears it.
  static void SetUpTestSuite() { peer_ = std::make_unique<peers::BadNetworkPeer>(); }
  static void TearDownTestSuite() { peer_.reset(); }
  void SetUp() override {
    AccountTest::SetUp();
    // Each test connects its own engine to the shared peer, after the base SetUp has prepared the
    // account state.
    peer_->connect(eng());
    peer_->clear();
  }
  // The query is appended as it stands, so values with reserved characters must be escaped by the
  // caller.
  static std::string bytesUrl(const std::string& query) { return peers::BadNetworkPeer::url("/bytes?" + query); }
  static std::size_t picturesServed() {
    std::size_t n = 0;
    // Held in a local so that the entries stay alive for the whole loop.
    const json seen = peer_->seen();
    for (auto& r : seen["requests"])
      if (r["path"].get<std::string>().rfind("/bytes", 0) == 0) ++n;
    return n;
  }
  static std::unique_ptr<peers::BadNetworkPeer> peer_;
};
std::unique_ptr<peers::BadNetworkPeer> PictureTest::peer_;

// Of the base64 alphabet only "+", "/" and "=" have a meaning in a URL, and an unescaped "+" would
// be read as a space. "a+b/c=" becomes "a%2Bb%2Fc%3D".
std::string escape(const std::string& b64) {
  std::string out;
  for (char c : b64) out += c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : std::string(1, c);
  return out;
}

TEST_F(PictureTest, APictureIsDownloadedOnceCachedAndShownFromTheCacheOnTheNextVisit) {
  std::string url = bytesUrl("type=image/png&b64=" + escape(peers::base64(pngBytes(data))));
  scene(true);
  login("tok-3", url);
  // The stored mark is 1 once a picture has been saved, so waiting for it covers both the download
  // and the write.
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return eng().prefs().getInt(SSOManager::kProfileSetKey) == 1; }));
  EXPECT_TRUE(cached());
  EXPECT_TRUE(logged("Downlading_ProfileImage"));
  EXPECT_TRUE(logged("Texture saved to: " + data.file("SavedTexture.png")));
  EXPECT_TRUE(logged("Texture loaded from: " + data.file("SavedTexture.png")));
  // Both images show the same registered texture, so replacing it under that name changes the
  // picture in the top bar and on the profile screen together.
  EXPECT_EQ(menu_->ProfileMenu->texture, SSOManager::kPictureTexture);
  EXPECT_EQ(menu_->ProfileScreenImage->texture, SSOManager::kPictureTexture);
  EXPECT_EQ(menu_->ProfileMenu->color.a, 1.0f) << "shown, not left transparent";
  const engine::Sprite* shown = engine::SpriteRegistry::get(eng()).find(SSOManager::kPictureTexture);
  ASSERT_NE(shown, nullptr);
  // The size written by pngBytes, which shows that the downloaded bytes were really decoded.
  EXPECT_EQ(shown->width, 8);
  EXPECT_EQ(shown->height, 6);
  EXPECT_EQ(picturesServed(), 1u);

  // The next visit: the cached picture after 2 s, no request, the name untouched.
  logout();
  eng().prefs().setInt(SSOManager::kLoginKey, 1);  // as a later launch still logged in
  // Taken out of the registry so that its return further down can only come from the file.
  engine::SpriteRegistry::get(eng()).remove(SSOManager::kPictureTexture);
  scene(true);
  seconds(2.5);
  EXPECT_TRUE(logged("ProfileImageFromDevice"));
  EXPECT_EQ(menu_->ProfileMenu->texture, SSOManager::kPictureTexture);
  EXPECT_NE(engine::SpriteRegistry::get(eng()).find(SSOManager::kPictureTexture), nullptr);
  // The new scene saw no login event, so nothing has filled in a name; reading the cached picture
  // must not do so either.
  EXPECT_EQ(menu_->ProfileName->text, "");
  EXPECT_EQ(picturesServed(), 1u);
  // A logout leaves the cache in place.
  logout();
  EXPECT_TRUE(cached());
  EXPECT_EQ(eng().prefs().getInt(SSOManager::kProfileSetKey), 1);
}

// The order of a real login: the login event first (no user info yet, so no
// address), then the user info and the profile event, which brings the picture.
TEST_F(PictureTest, AnAddressThatArrivesWithTheUserInfoAfterTheLoginIsDownloadedOnce) {
  scene(true);
  login("tok-5");
  // The login alone offers no address, so nothing is requested until the profile event below.
  EXPECT_TRUE(logged("No image url available in system."));
  Tessra::SSO::UserInfo info;
  info.username = "eve";
  info.picture = bytesUrl("type=image/png&b64=" + escape(peers::base64(pngBytes(data))));
  SSODataManager::UserInfo(info);
  manager_->UserInfoStateUpdate(State::Success);
  manager_->UserInfoStateUpdate(State::Success);  // the same address again: no second download
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return eng().prefs().getInt(SSOManager::kProfileSetKey) == 1; }));
  EXPECT_EQ(menu_->ProfileMenu->texture, SSOManager::kPictureTexture);
  // The condition never holds, so this simply runs the engine for half a second and gives an
  // unwanted second request time to show.
  peers::pumpUntil(eng(), [] { return false; }, 0.5);
  EXPECT_EQ(picturesServed(), 1u);
  // A new login downloads its picture again.
  login("tok-6", info.picture);
  // The count reaches 2 although a picture is already cached and its address is the same as
  // before: a login always asks for its picture anew.
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return picturesServed() == 2; }));
}

TEST_F(PictureTest, AnswersThatAreNotASmallPictureAreRefusedAndNeverCached) {
  // One answer of the wrong type, one that is one byte larger than 4 MiB (4194305), and one that
  // is an image but not of an accepted kind.
  struct Case {
    const char* name;
    std::string query;
  } cases[] = {
      {"text", "type=text/plain&b64=" + escape(peers::base64("not a picture"))},
      {"over the size limit", "type=image/png&size=" + std::to_string((4u << 20) + 1)},
      {"a GIF", "type=image/gif&b64=" + escape(peers::base64("GIF89a\x01\x00\x01\x00\x00\x00\x00;"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Log::clearCaptured();
    scene(true);
    login("tok-4", bytesUrl(c.query));
    // First the request must have been served, then half a second passes for the answer to be
    // handled. Checking at once could pass merely because the refusal had not happened yet.
    ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return picturesServed() > 0; }));
    peers::pumpUntil(eng(), [] { return false; }, 0.5);
    EXPECT_FALSE(cached());
    EXPECT_EQ(eng().prefs().getInt(SSOManager::kProfileSetKey), 0);
    EXPECT_FALSE(logged("Downlading_ProfileImage"));
    EXPECT_TRUE(menu_->ProfileMenu->texture.empty());
    // Sets the count back to zero; otherwise the wait in the next round would end at once on this
    // round's request.
    peer_->clear();
    logout();
  }
}

TEST_F(PictureTest, AMissingOrDamagedCacheFileIsReportedAndLeavesTheScreenAsItWas) {
  scene(true);
  // Called directly, without a login, so the result depends on the file alone.
  menu_->LoadTextureFromDevice();
  EXPECT_TRUE(logged("File not found at path: " + data.file("SavedTexture.png")));
  // The stream is closed at the end of the statement, so the file is complete when it is read. It
  // exists but cannot be decoded, which leads to a different message than a missing file.
  std::ofstream(data.file("SavedTexture.png")) << "damaged";
  menu_->LoadTextureFromDevice();
  EXPECT_TRUE(logged("Failed to load texture from file: " + data.file("SavedTexture.png")));
  EXPECT_TRUE(menu_->ProfileMenu->texture.empty());
  // No picture was ever loaded in this test, so there is nothing to write and the call only
  // reports that.
  menu_->SaveTextureToDevice();
  EXPECT_TRUE(logged("Texture to save is not assigned."));
}

// ---- experience points after a level, against the reference backend

class XpTest : public AccountTest {
 protected:
  // The key has to match the fixture's gameKey, which the controller uses towards this backend.
  static void SetUpTestSuite() { backend_ = std::make_unique<peers::BackendPeer>("account-key"); }
  static void TearDownTestSuite() { backend_.reset(); }
  void SetUp() override {
    AccountTest::SetUp();
    backend_->connect(eng());
    // Only the requests are cleared here. The test below therefore counts events from a starting
    // size and not from zero.
    backend_->clearRequests();
  }
  // Keeps the accepted events of the type "xp", in the order the backend lists them, so the last
  // entry is the newest.
  json xpEvents() {
    json found = json::array();
    for (auto& e : backend_->events())
      if (e["event_type"] == "xp") found.push_back(e);
    return found;
  }
  static std::unique_ptr<peers::BackendPeer> backend_;
};
std::unique_ptr<peers::BackendPeer> XpTest::backend_;

TEST_F(XpTest, TheLevelsExperiencePointsReachTheBackendOnlyForALoggedInPlayer) {
  scene(false);
  // The event type for experience points arrives only after the scene is up, so nothing is
  // submitted before it is known. xpEvents filters by the same word.
  ASSERT_TRUE(peers::pumpUntil(eng(), [] { return GamingAPI::GameApiDataManager::GameInfoXPGeneratedType() == "xp"; }));
  std::size_t before = xpEvents().size();

  // Logged out: the result sequence's hand-off sends nothing.
  IngameController::SubmitXp(60);
  // There is no event to wait for when nothing should be sent, so a full second is given for a
  // wrong one to arrive.
  peers::pumpUntil(eng(), [] { return false; }, 1.0);
  EXPECT_EQ(xpEvents().size(), before);
  // Stricter than the count above: a request the backend turned away would leave no event, but it
  // would still be listed here.
  for (auto& r : backend_->requests()) EXPECT_NE(r["path"], "/api/v3/events");

  login("tok-xp");
  IngameController::SubmitXp(60);
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return xpEvents().size() == before + 1; }));
  json e = xpEvents().back();
  EXPECT_EQ(e["score"], 60);
  // The event must be booked on the player that belongs to this login's token.
  EXPECT_EQ(e["player"], backend_->playerOf("tok-xp"));

  // A disabled hook hears nothing.
  level_->setEnabled(false);
  // The player is still logged in, so it is only the disabled hook that keeps the count from
  // rising.
  IngameController::SubmitXp(60);
  peers::pumpUntil(eng(), [] { return false; }, 1.0);
  EXPECT_EQ(xpEvents().size(), before + 1);
}


// ---- the backend sample screen, against the reference backend

class SampleTest : public XpTest {
 protected:
  // The screen is switched on explicitly after it is built. The helper has to return void, since
  // the ASSERT at its end leaves the function with a plain return.
  void sample() {
    build([&](engine::Engine& e) {
      backendObject(e);
      auto& canvas = e.createObject("Canvas");
      canvas.addComponent<engine::Canvas>();
      scenes::buildSampleScreen(canvas).setActive(true);
    });
    frames(2);
    // Kept as a handle because the component is looked up in the finished scene and not returned
    // by the builder.
    example_ = eng().findObjectOfType<Example>()->handle<Example>();
    ASSERT_TRUE(peers::pumpUntil(eng(), [] { return GamingAPI::GameApiDataManager::GameInfoXPGeneratedType() == "xp"; }));
  }
  // The general form of xpEvents. Each test uses event names of its own, so a count of 1
  // identifies its event even though the backend is shared by the suite.
  json eventsOf(const std::string& type) {
    json found = json::array();
    for (auto& e : backend_->events())
      if (e["event_type"] == type) found.push_back(e);
    return found;
  }
  engine::Handle<Example> example_;
};

TEST_F(SampleTest, TypedCustomEventsAreCheckedSentOrRefused) {
  sample();
  Example& ex = *example_;
  // 99999999999 does not fit a 32-bit int and is refused with a message. Text without digits is no
  // error: it is sent as 0. An empty response means that the label is still blank right after the
  // press, because the outcome of a sent event comes later.
  struct Case {
    const char* name;
    const char* value;
    const char* response;  // the label right after the press
    int sentScore;         // -1: nothing sent
  } cases[] = {
      {"", "5", "Please enter the vlaues in field", -1},
      {"sample_a", "", "Please enter the vlaues in field", -1},
      {"sample_b", "99999999999", "Please validate evnet value", -1},
      {"sample_c", "not a number", "", 0},
      {"sample_d", "-42", "", -42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    // Emptied so that the success text of an earlier case cannot satisfy the wait below.
    ex._customEventLoggingResponse->text = "";
    ex._customEventNameInputField->setText(c.name);
    ex._customEventNameValue->setText(c.value);
    ex.LogCustomEvent();
    EXPECT_EQ(ex._customEventLoggingResponse->text, c.response);
    // A refused input has already shown its message, and no request is to be waited for.
    if (c.sentScore == -1) continue;
    ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return eventsOf(c.name).size() == 1; }));
    EXPECT_EQ(eventsOf(c.name)[0]["score"], c.sentScore);
    ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return ex._customEventLoggingResponse->text == "Event logged successfully"; }));
  }
  EXPECT_TRUE(logged("Example: Exception in parsing "));
  // Checked after sample_d has arrived, so an event sent earlier for sample_b would have had time
  // to appear.
  EXPECT_TRUE(eventsOf("sample_b").empty());

  // The form with attribute data wants all three fields.
  auto* form = eng().findObjectOfType<CustomEventsWithAttrData>();
  ASSERT_NE(form, nullptr);
  // One empty field is enough for the form to refuse and log its message.
  form->attributeDataInputField->setText("");
  form->LogCustomEventWithJson();
  EXPECT_TRUE(logged("Custom Event Name, value or extra attributes data is null"));
  form->customEventNameInputField->setText("sample_attr");
  form->customEventNameValue->setText("7");
  form->attributeDataInputField->setText("{\"k\":1}");
  // Goes through the button's event and not the method, so the connection between the two is
  // tested as well.
  form->submitButton->onClick.invoke();
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return eventsOf("sample_attr").size() == 1; }));
  ASSERT_TRUE(peers::pumpUntil(eng(), [] {
    return engine::Log::contains("Custom Event logged successfully Name: sample_attr Value: 7 Attributes: {\"k\":1}");
  }));
}

TEST_F(SampleTest, AGuestsXpIsStillSentAndTheTenXpButtonOutlivesALogout) {
  sample();
  Example& ex = *example_;
  // No one is logged in here. Unlike the level's hook, this screen then shows its guest panel and
  // sends the points all the same.
  ex.SetXP();
  EXPECT_TRUE(ex._guestUserFlowPanel->activeSelf());
  // Looks at the requests and not at the accepted events: what matters is that the call was made.
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] {
    for (auto& r : backend_->requests())
      if (r["path"] == "/api/v3/events") return true;
    return false;
  }));

  login("tok-sample");
  EXPECT_FALSE(ex._logInBtn->gameObject().activeSelf());
  EXPECT_TRUE(ex._setHighXpLogBtn->gameObject().activeSelf());
  EXPECT_TRUE(ex._loginProfilePanel->activeSelf());
  EXPECT_EQ(ex._usernameTxt->text, "eve");
  logout();
  EXPECT_TRUE(ex._logInBtn->gameObject().activeSelf());
  // The button for ten points stays after the logout, while the one for high points goes away with
  // the login.
  EXPECT_TRUE(ex._set10XpLogBtn->gameObject().activeSelf());
  EXPECT_FALSE(ex._setHighXpLogBtn->gameObject().activeSelf());
  EXPECT_FALSE(ex._loginProfilePanel->activeSelf());
  EXPECT_EQ(ex._usernameTxt->text, "");
}

TEST_F(SampleTest, TheClaimedRewardListAddsALinePerEntryOrOneExplanation) {
  sample();
  Example& ex = *example_;
  // Counts the children of the scroll content; each line of the list is one child.
  auto lines = [&] { return ex._scrollViewRect->content->gameObject().transform().childCount(); };
  std::vector<GamingAPI::RewardData> none;
  ex.HandleClaimedRewardList(&none);
  frames(1);
  // An empty list still adds one line, the explanation.
  EXPECT_EQ(lines(), 1u);
  EXPECT_TRUE(logged("Data is not Avaialbe for current page."));
  EXPECT_GT(ex._scrollViewRect->content->sizeDelta.y, 0);

  std::vector<GamingAPI::RewardData> two(2);
  two[0].doc_id = "d1";
  two[1].doc_id = "d2";
  ex.HandleClaimedRewardList(&two);
  frames(1);
  // The explanation from before plus two entries: the handler appends and does not clear what is
  // there.
  EXPECT_EQ(lines(), 3u);
  ex.ClearScrollRect();
  // The count is read after a frame, when the removed lines are really gone.
  frames(1);
  EXPECT_EQ(lines(), 0u);
  EXPECT_EQ(ex._scrollViewRect->content->sizeDelta, glm::vec2(0));

  // Claim all sends every doc_id as one JSON array.
  login("tok-claim");
  // The lines were cleared above, but the ids of the last list are still known and are what gets
  // sent.
  ex.ClaimAllDailyReward();
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return eventsOf("QUILLMARCH_CLAIMED_ASSETS").size() == 1; }));
  // data holds a string whose content is itself JSON, the array of both ids, and not a nested
  // array.
  EXPECT_EQ(eventsOf("QUILLMARCH_CLAIMED_ASSETS")[0]["attr_data"], (json{{"data", "[\"d1\",\"d2\"]"}}));
}

// The login brings the picture's address and the profile event that follows brings
// it again: the sample screen downloads it once, and a new login downloads it again.
TEST_F(SampleTest, ThePictureOfALoginIsDownloadedOnceAndAgainForTheNextLogin) {
  sample();
  // The picture's address names another host, but the engine is connected to the reference
  // backend, so the request arrives there and is counted by its path.
  auto served = [&] {
    std::size_t n = 0;
    for (auto& r : backend_->requests())
      if (r["path"].get<std::string>().rfind("/pictures/", 0) == 0) ++n;
    return n;
  };
  const std::string url = "https://dashboard.rinkshot-prod.test/pictures/ada.png";
  login("tok-s1", url);
  // The second event with the same address, which must not start another download.
  manager_->UserInfoStateUpdate(State::Success);
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return example_->_profileImage->texture == Example::kPictureTexture; }));
  // Half a second more, so that a second request would be seen before the count is checked.
  peers::pumpUntil(eng(), [] { return false; }, 0.5);
  EXPECT_EQ(served(), 1u);
  logout();
  // The logout takes the picture off the screen, so the wait at the end can only be met by the
  // second login's picture.
  EXPECT_TRUE(example_->_profileImage->texture.empty());
  login("tok-s2", url);
  // The address is the same as for the first login, so an address already fetched is skipped only
  // within one login.
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return served() == 2; }));
  ASSERT_TRUE(peers::pumpUntil(eng(), [&] { return example_->_profileImage->texture == Example::kPictureTexture; }));
}

}  // namespace
