// The backend controller against the reference backend over real HTTPS: start-up,
// header sets as the backend received them, events byte for byte, paging, the
// other operations' edge cases, play time and the token refresh before sending.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "GamingApi/ApplicationFocusTracker.h"
#include "GamingApi/GameApiDataManager.h"
#include "GamingApi/GamingAPIConfig.h"
#include "GamingApi/GamingAPIController.h"
#include "SSO/AuthManager.h"
#include "SSO/IAuthService.h"
#include "SSO/SSODataManager.h"
#include "eventuid.pb.h"
#include "tests/peers/backend_peer.h"
#include "tests/support/runner.h"

using namespace GamingAPI;
using Tessra::SSO::AuthManager;
using Tessra::SSO::AuthToken_Info;
using Tessra::SSO::SSODataManager;
using Tessra::SSO::State;
using nlohmann::json;

namespace {

// JWT segments use the URL alphabet of base64 without padding, so the trailing '=' go, '+' becomes
// '-' and '/' becomes '_'.
std::string base64url(const std::string& text) {
  std::string b = peers::base64(text);
  while (!b.empty() && b.back() == '=') b.pop_back();
  for (auto& c : b) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return b;
}

// Decodes through the shell. The text stands between single quotes in the command, so it must hold
// none, which is true of base64.
std::string unbase64(const std::string& text) {
  std::string out;
  peers::run("printf '%s' '" + text + "' | base64 -d", &out);
  return out;
}

// Whole seconds since the Unix epoch, the unit in which a JWT states its "exp" and "iat".
long long unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An unsigned JWT carrying the claims the client reads.
std::string jwt(const std::string& user, long long exp) {
  // The token counts as issued five minutes before it expires, so one that ran out 5 seconds ago
  // was issued 305 seconds ago.
  json claims = {{"sub", user}, {"username", user}, {"exp", exp}, {"iat", exp - 300}};
  // The last segment is filler in the place of a signature, so that the text keeps the three
  // dotted parts of a JWT.
  return base64url(R"({"alg":"none"})") + "." + base64url(claims.dump()) + ".x";
}

// Gives each test a fresh controller state against one backend that the whole suite shares. The
// backend's request list is cleared before each test, but events and other data it has stored are
// not cleared here, so tests look for their own entries instead of assuming an empty store.
class ControllerTest : public testing_support::EngineFixture {
 protected:
  static void SetUpTestSuite() { peer_ = std::make_unique<peers::BackendPeer>("controller-key"); }
  static void TearDownTestSuite() { peer_.reset(); }
  void SetUp() override {
    peer().connect(eng());
    peer().clearRequests();
    // The data manager, the controller and the login state are static and outlive a test's scene,
    // so they are reset by hand. The identifier is dropped too, which makes the next controller
    // obtain it anew.
    GameApiDataManager::ResetForTests();
    GamingAPIController::ResetForTests();
    SSODataManager::ClearState();
    GamingAPIConfig::GUID(std::nullopt);
  }
  void TearDown() override {
    EngineFixture::TearDown();
    GameApiDataManager::ResetForTests();
    GamingAPIController::ResetForTests();
    SSODataManager::ClearState();
    // Environment and settings are static as well. Putting the defaults back keeps this test's
    // configuration from reaching tests outside this fixture.
    GamingAPIConfig::ChangeEnvironment(ENV::prod);
    GamingAPIConfig::Configure(BackendSettings{});
  }
  static peers::BackendPeer& peer() { return *peer_; }

  // The splash scene's persistent object: the controller, the AuthManager below it.
  GamingAPIController& controller(bool withManager = true, std::string key = "") {
    // Builds the root object with the controller and, if asked, the manager as its child, then
    // returns the controller. An empty key means the backend's own key. Without a manager,
    // manager_ keeps its null, so manager() must not be called in such a test.
    GamingAPIController* made = nullptr;
    build([&](engine::Engine& e) {
      auto& root = e.createObject("GamingAPIController");
      made = &root.addComponent<GamingAPIController>();
      made->gameKey = key.empty() ? peer().gameKey() : key;
      made->clientId = "rinkshot-game";
      if (withManager) manager_ = &e.createObject("AuthManager", &root).addComponent<AuthManager>();
    });
    return *made;
  }
  AuthManager& manager() { return *manager_; }

  // Requests the backend received on that path, waiting until there are n.
  json received(const std::string& path, std::size_t n = 1) {
    // The list is rebuilt on every poll, so a request seen twice is not counted twice. If the wait
    // runs out, the result is shorter than n, and it can also be longer, which is why callers
    // check the size before they index into it.
    json found = json::array();
    peers::pumpUntil(eng(), [&] {
      found = json::array();
      for (auto& r : peer().requests())
        if (r["path"] == path) found.push_back(r);
      return found.size() >= n;
    });
    return found;
  }
  // What the backend has received on that path so far, without waiting.
  json receivedSoFar(const std::string& path) {
    // Meant for proving that nothing was sent. Callers step some frames first, so that a request
    // still on its way has time to show up.
    json found = json::array();
    for (auto& r : peer().requests())
      if (r["path"] == path) found.push_back(r);
    return found;
  }
  // Steps until the condition holds (real time, generous).
  bool until(const std::function<bool()>& condition) {
    // The result tells whether the condition came true in time. Tests that then read what they
    // waited for assert it, so they stop instead of reading an unset value.
    return peers::pumpUntil(eng(), condition, 20);
  }
  // Stores a token set holding this access token and reports the login to the manager.
  void login(const std::string& token) {
    // The token is stored before the manager hears of the login, because that report starts
    // requests which put the stored token in their headers.
    AuthToken_Info set;
    set.access_token(token);
    SSODataManager::TokenInfo(set);
    manager().LoginStateUpdate(State::Success);
  }
  json storedEvents() { return peer().events(); }

 private:
  static std::unique_ptr<peers::BackendPeer> peer_;
  // Not owned: the component belongs to its engine object, so the pointer is valid only while that
  // object lives.
  AuthManager* manager_ = nullptr;
};

std::unique_ptr<peers::BackendPeer> ControllerTest::peer_;

TEST_F(ControllerTest, WakingMakesTheDeviceIdentifierOnceAndAnnouncesTheInstallation) {
  controller();
  auto init = received("/api/initial-call");
  ASSERT_EQ(init.size(), 1u);
  auto h = init[0]["headers"];
  std::string id = eng().prefs().getString("tessrauid");
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
  // The dashes follow from groups of 8, 4, 4, 4 and 12 digits: positions 8, 13, 18 and 23 in a
  // text of 36 characters.
  for (std::size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[dash], '-');
  EXPECT_EQ(GamingAPIConfig::GUID(), id);
  EXPECT_EQ(h["device_id"], id);
  EXPECT_EQ(h["key"], peer().gameKey());
  EXPECT_EQ(h["platform"], eng().application().platform);
  EXPECT_EQ(h["version"], "1.0.7");
  EXPECT_EQ(h["content-type"], "application/json");
  EXPECT_FALSE(h.contains("authorization"));
  EXPECT_EQ(init[0]["body"], "");
  // Then the game information, with the key alone.
  auto info = received("/api/info");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0]["headers"]["key"], peer().gameKey());
  EXPECT_FALSE(info[0]["headers"].contains("device_id"));
  ASSERT_TRUE(until([] { return GameApiDataManager::GameInfoXPGeneratedType() == "xp"; }));
  EXPECT_TRUE(logged("GamingAPIController: Init Call Working Good Success"));
  EXPECT_TRUE(logged("GamingAPIController: AuthManager Reference"));

  // A later run reads the same identifier back.
  GamingAPIConfig::GUID(std::nullopt);
  // With the remembered identifier and the controller's static state gone, the stored preference
  // is what links the second run to the first.
  GamingAPIController::ResetForTests();
  // The manager's parent is the root, so this takes down the controller and the manager together.
  // The frame after it lets the destruction finish before a second controller is built.
  eng().destroy(*manager().gameObject().parent());
  frames(1);
  peer().clearRequests();
  controller();
  auto again = received("/api/initial-call");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["headers"]["device_id"], id);
}

TEST_F(ControllerTest, ALoginSendsTheInitCallAgainWithTheBearerTokenAndAsksForTheRewardStatus) {
  auto& c = controller();
  // Lets the start-up requests finish first. They stay in the backend's list, so below the first
  // entry of each path is from waking and the second from the login.
  received("/api/info");
  std::vector<bool> availability;
  int loginSuccess = 0;
  c.OnClaimAbleRewardAvailability.add(this, [&](bool a) { availability.push_back(a); });
  c.OnLoginSuccess.add(this, [&] { ++loginSuccess; });
  // The unclaimed reward has to be in place before the login, because the login itself triggers
  // the status request that looks for it.
  peer().addRewards("player-1", json::array({{{"claimed", false}, {"reward", {{"_id", "w"}}}}}));
  login("player-1");
  EXPECT_EQ(loginSuccess, 1);  // raised before any request has answered
  auto init = received("/api/initial-call", 2);
  ASSERT_EQ(init.size(), 2u);
  EXPECT_EQ(init[1]["headers"]["authorization"], "Bearer player-1");
  EXPECT_EQ(received("/api/info", 2).size(), 2u);
  auto status = received("/v1/reward/status");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0]["headers"]["authorization"], "Bearer player-1");
  ASSERT_TRUE(until([&] { return !availability.empty(); }));
  EXPECT_EQ(availability, std::vector<bool>{true});
  EXPECT_FALSE(logged("GamingAPIController: No reward is available to claim"));
}

TEST_F(ControllerTest, EveryOperationSendsItsHeaderSet) {
  auto& c = controller();
  received("/api/info");
  // The game leaderboard's path contains the game id, which is known only once the game
  // information has arrived.
  ASSERT_TRUE(until([] { return GameApiDataManager::GameId() == "rinkshot-game"; }));
  login("tok-9");
  // The status request belongs to the login. Waiting for it before clearing keeps it out of the
  // lists examined below.
  received("/v1/reward/status");
  peer().clearRequests();
  const std::string id = GamingAPIConfig::GUID().value();
  // The complete header set, as events carry it. The cases below differ from it in two ways: the
  // leaderboards send the bare token without "Bearer", and most of the others leave out the
  // device, platform and version.
  const json full = {{"authorization", "Bearer tok-9"}, {"key", peer().gameKey()},
                     {"device_id", id}, {"platform", eng().application().platform},
                     {"version", "1.0.7"}};
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* path;
    json headers;  // every header the set holds besides the content type
  } cases[] = {
      {"event", [&] { c.LogXPLeaderBoard(60); }, "/api/v3/events", full},
      {"xp board", [&] { c.GetXPLeaderboard(nullptr); }, "/global-leaderboard",
       {{"authorization", "tok-9"}}},
      {"game board", [&] { c.GetUserLeaderboardRank(nullptr); },
       "/api/gaming-leaderboard/rinkshot-game", {{"authorization", "tok-9"}}},
      {"claimed", [&] { c.GetClaimedRewardList(10, nullptr, ""); }, "/v1/reward/claimedRewardList",
       {{"authorization", "Bearer tok-9"}}},
      {"tournament", [&] { c.GetClaimedRewardStatus("cup", nullptr); },
       "/v1/reward/userClaimedRewardCheck", {{"authorization", "Bearer tok-9"}}},
      {"read", [&] { c.GetResourceData("coins", nullptr); }, "/api/resource-bucket",
       {{"authorization", "Bearer tok-9"}, {"key", peer().gameKey()}}},
      {"stats", [&] { c.GetPlayerGameInfo(nullptr); }, "/api/player-info",
       {{"authorization", "Bearer tok-9"}, {"key", peer().gameKey()}}},
      {"delete", [&] { c.RequestAccountDeletion(); }, "/profile/delete-account",
       {{"authorization", "Bearer tok-9"}}},
  };
  // Headers that come from HTTP itself or from the server's handling of the connection. They are
  // taken out before the comparison, so that what remains must equal the expected set exactly and
  // an extra header of the controller fails the test.
  const std::set<std::string> transport = {"host", "content-type", "content-length", "accept",
                                           "accept-encoding", "user-agent", "remote_addr",
                                           "remote_port", "local_addr", "local_port", "te"};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Cleared for each case, so a size of one means that this call sent exactly one request to its
    // path. Follow-up requests to other paths do not count.
    peer().clearRequests();
    k.call();
    auto got = received(k.path);
    ASSERT_EQ(got.size(), 1u);
    json ours = json::object();
    for (auto& [name, value] : got[0]["headers"].items())
      if (!transport.count(name)) ours[name] = value;
    EXPECT_EQ(ours, k.headers);
    EXPECT_EQ(got[0]["headers"]["content-type"], "application/json");
  }
  // Logged out: the token-gated sets leave the authorization out.
  manager().LoginStateUpdate(State::LoggedOut);
  // The same calls after a logout must still reach the backend, just without the header. The
  // absent header is the point here, so the rest of the set is not compared again.
  struct Gated {
    std::function<void()> call;
    const char* path;
  } gated[] = {{[&] { c.LogXPLeaderBoard(1); }, "/api/v3/events"},
               {[&] { c.GetXPLeaderboard(nullptr); }, "/global-leaderboard"},
               {[&] { c.GetClaimedRewardList(5, nullptr, ""); }, "/v1/reward/claimedRewardList"},
               {[&] { c.GetClaimedRewardStatus("cup", nullptr); }, "/v1/reward/userClaimedRewardCheck"}};
  for (const auto& g : gated) {
    SCOPED_TRACE(g.path);
    peer().clearRequests();
    g.call();
    auto got = received(g.path);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0]["headers"].contains("authorization"));
  }
  EXPECT_TRUE(logged("GamingAPIController: Not Authenticated in logging xp"));
  // Statistics send the scheme word even with no token at all (the server reads
  // the value without its trailing blank).
  peer().clearRequests();
  c.GetPlayerGameInfo(nullptr);
  auto stats = received("/api/player-info");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0]["headers"]["authorization"], "Bearer");
}

TEST_F(ControllerTest, EventsReachTheBackendFieldByFieldAndDecodeWithProtoc) {
  auto& c = controller();
  // The XP event is expected under the type "xp", which comes from the game information, so that
  // has to arrive before the event is raised.
  ASSERT_TRUE(until([] { return GameApiDataManager::GameInfoXPGeneratedType() == "xp"; }));
  login("eve");
  int called = 0;
  // This overload takes no callback, so its arrival cannot be counted through one.
  c.SetCustomEvent("coin", 250);
  c.LogXPLeaderBoard(60, [&] { ++called; });
  c.SetInGameLeaderBoard(0, [&] { ++called; });
  c.SetCustomEvent("level", 3, "{\"l\":3}", [&] { ++called; });
  c.SetCustomEvent("settings", "{\"music\":0.5}", [&] { ++called; });
  // Both halves are needed: four callbacks cover the calls that have one, and the fifth stored
  // event covers the coin event.
  ASSERT_TRUE(until([&] { return called == 4 && storedEvents().size() >= 5; }));

  struct Expected {
    const char* type;
    int score;
    const char* attr;  // null: no attribute
  } expected[] = {{"coin", 250, nullptr},
                  {"xp", 60, nullptr},
                  {"score", 0, nullptr},
                  {"level", 3, "{\"l\":3}"},
                  {"settings", 1, "{\"music\":0.5}"}};
  auto events = storedEvents();
  // Events are matched by type, not by position, since requests sent together may be stored in
  // another order. The settings event was raised with text alone and is expected with a score of
  // 1.
  for (const auto& e : expected) {
    SCOPED_TRACE(e.type);
    json found;
    // The search runs to the end, so the last stored event of that type wins over one left by an
    // earlier test. With no match, found stays null and the assertion below stops the test.
    for (auto& s : events)
      if (s["event_type"] == e.type) found = s;
    ASSERT_FALSE(found.is_null());
    EXPECT_EQ(found["score"], e.score);
    EXPECT_EQ(found["player"], peer().playerOf("eve"));
    EXPECT_EQ(found["device_id"], GamingAPIConfig::GUID().value());
    if (e.attr)
      EXPECT_EQ(found["attr_data"], (json{{"data", e.attr}}));
    else
      EXPECT_TRUE(found["attr_data"].empty());
    // A fresh GUID text followed by the universal time, "M/d/yyyy h:mm:ss AM".
    std::string trans = found["trans_id"];
    static const std::regex form(
        R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})"
        R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{2}:\d{2} (AM|PM))");
    EXPECT_TRUE(std::regex_match(trans, form)) << trans;

    // Decoding the raw bytes with the generated class checks the message itself, apart from the
    // fields the backend reported.
    EventData decoded;
    ASSERT_TRUE(decoded.ParseFromString(unbase64(found["raw"])));
    EXPECT_EQ(decoded.event_type(), e.type);
    EXPECT_EQ(decoded.trans_id(), trans);
  }
  // protoc reads the stored bytes of the coin event the same way.
  json coin;
  for (auto& s : events)
    if (s["event_type"] == "coin") coin = s;
  std::string file = peer().dir() + "/coin.bin", text;
  // The bytes go into a file through the shell, because a binary message cannot be passed as
  // command text. A non-zero exit status stops the test before protoc reads a bad file.
  ASSERT_EQ(peers::run("printf '%s' '" + coin["raw"].get<std::string>() + "' | base64 -d > '" +
                       file + "'"),
            0);
  ASSERT_EQ(peers::run(std::string(PROTOC_PATH) + " --decode=EventData -I '" + PROTO_DIR +
                           "' eventuid.proto < '" + file + "'",
                       &text),
            0);
  // The whole output is compared, so the message must hold these three fields and no others. The
  // player and the device therefore do not travel inside it.
  EXPECT_EQ(text, "event_type: \"coin\"\nscore: 250\ntrans_id: \"" +
                      coin["trans_id"].get<std::string>() + "\"\n");
  // A zero score is not on the wire: field 2 is absent from the leaderboard event.
  for (auto& s : events)
    if (s["event_type"] == "score") {
      // A protobuf tag is the field number shifted left by three plus the wire type, so field 2 as
      // a varint gives (2 << 3) | 0 = 16, hex 10. The dump is searched for that byte. The text
      // lengths cannot be mistaken for it: "score" has 5 characters and the transaction id 55 to
      // 58.
      std::string raw;
      peers::run("printf '%s' '" + s["raw"].get<std::string>() + "' | base64 -d | od -An -tx1", &raw);
      EXPECT_EQ(raw.find(" 10 "), std::string::npos) << raw;
    }
  EXPECT_TRUE(logged("GamingAPIController: Raise event success"));
}

TEST_F(ControllerTest, ValuesOutsideThirtyTwoBitsAreRefusedAndNothingIsSent) {
  auto& c = controller();
  received("/api/info");
  peer().clearRequests();
  // The first values past each end of the 32-bit range, then the 64-bit extremes, where a plain
  // narrowing would wrap: 2147483648 would turn into -2147483648.
  const std::int64_t refused[] = {2147483648LL, -2147483649LL, INT64_MAX, INT64_MIN};
  for (std::int64_t v : refused) {
    SCOPED_TRACE(v);
    // Each overload that takes a number has to refuse, and by an exception from the call itself,
    // so the caller learns of it at once and not through a callback.
    EXPECT_THROW(c.SetCustomEvent("big", v), std::overflow_error);
    EXPECT_THROW(c.SetCustomEvent("big", v, [] {}), std::overflow_error);
    EXPECT_THROW(c.SetCustomEvent("big", v, "{}", [] {}), std::overflow_error);
    EXPECT_THROW(c.LogUEEvent("UE", v), std::overflow_error);
  }
  // The limits themselves are valid and must go out. They also make the final count meaningful,
  // since exactly these two may appear.
  c.SetCustomEvent("edge", 2147483647LL);
  c.SetCustomEvent("edge", -2147483648LL);
  auto sent = received("/api/v3/events", 2);
  EXPECT_EQ(sent.size(), 2u);
  // Thirty more frames give a wrongly queued request the chance to arrive before the count is
  // taken again.
  frames(30);
  EXPECT_EQ(receivedSoFar("/api/v3/events").size(), 2u);
}

TEST_F(ControllerTest, ClaimedRewardPagesRunForwardOnly) {
  auto& c = controller();
  received("/api/info");
  login("pager");
  auto page = [](const char* id, const char* cursor) {
    json p = {{"payload", json::array({{{"_id", id}, {"name", id}}})}};
    if (cursor) p["nextPageCursor"] = cursor;
    return p.dump();
  };
  const std::string path = "/v1/reward/claimedRewardList";
  // Each fault answers one request on this path, in the order given, so status 200 with a body
  // serves as a scripted page. The last two pages end the list in both possible ways: no cursor at
  // all and an empty one.
  for (auto body : {page("A", "c1"), page("B", "c2"), page("C", nullptr), page("C", "")})
    peer().fault({{"kind", "status"}, {"status", 200}, {"body", body}, {"path", path}});
  std::vector<std::string> got;
  for (int i = 0; i < 4; ++i) {
    bool done = false;
    c.GetClaimedRewardList(10, [&](const std::vector<RewardData>* rewards) {
      // A failed assertion returns from the lambda only. done then stays false, and the wait
      // outside stops the test.
      ASSERT_NE(rewards, nullptr);
      got.push_back(rewards->at(0)._id.value_or("?"));
      done = true;
    }, "Android");
    ASSERT_TRUE(until([&] { return done; }));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "C", "C"}));
  auto sent = received(path, 4);
  ASSERT_EQ(sent.size(), 4u);
  std::vector<std::string> cursors;
  for (auto& r : sent)
    cursors.push_back(r["query"].contains("nextPageCursor") ? r["query"]["nextPageCursor"] : "none");
  // The first request has no cursor, page A supplies c1 and page B supplies c2. Page C brings
  // none, so c2 is kept and the fourth request asks for the same page again, not for the first
  // one.
  EXPECT_EQ(cursors, (std::vector<std::string>{"none", "c1", "c2", "c2"}));
  // Each answer is stored under its own index, even a repeated one: pages 2 and 3 both hold C.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(GameApiDataManager::GetClaimRewardByPage(i)->at(0)._id, got[std::size_t(i)]);

  // A cursor the backend sends encoded goes back exactly as it came.
  peer().clearRequests();
  // "%23" is an encoded '#'. Encoding the cursor a second time would send "%2523", so the raw
  // target is checked as well as the value the server decoded from it.
  peer().fault({{"kind", "status"}, {"status", 200}, {"body", page("D", "after%232")}, {"path", path}});
  bool done = false;
  c.GetClaimedRewardList(10, [&](auto*) { done = true; }, "Android");
  ASSERT_TRUE(until([&] { return done; }));
  // A null callback is accepted. The request is observed at the backend instead.
  c.GetClaimedRewardList(10, nullptr, "Android");
  auto next = received(path, 2);
  ASSERT_EQ(next.size(), 2u);
  EXPECT_NE(next[1]["target"].get<std::string>().find("&nextPageCursor=after%232"), std::string::npos)
      << next[1]["target"];
  EXPECT_EQ(next[1]["query"]["nextPageCursor"], "after#2");
}

TEST_F(ControllerTest, RewardReadsWithoutGameInformationAndOnFailure) {
  // Set before the controller exists, because waking already asks for the game information.
  peer().fault({{"kind", "status"}, {"status", 500}, {"path", "/api/info"}});
  auto& c = controller();
  received("/api/info");
  EXPECT_TRUE(until([&] { return logged("GamingAPIController: Get game info api failed"); }));
  // No platform known yet: the query carries it empty.
  c.GetClaimedRewardList(10, nullptr, "");
  auto sent = received("/v1/reward/claimedRewardList");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["query"]["platform"], "");
  // Logged out the list is refused by the backend: null, and the failure logged.
  EXPECT_TRUE(until([&] { return logged("GamingAPIController: Get Claimed Reward List Failed"); }));

  // The optional separates a callback that has not come from one that came with false. The 404
  // must produce the second.
  std::optional<bool> claimed;
  peer().fault({{"kind", "status"}, {"status", 404}, {"path", "/v1/reward/userClaimedRewardCheck"}});
  c.GetClaimedRewardStatus("cup-1", [&](bool b) { claimed = b; });
  ASSERT_TRUE(until([&] { return claimed.has_value(); }));
  EXPECT_FALSE(*claimed);
  EXPECT_TRUE(logged("GamingAPIController: Get Claimed Reward Status Failed"));

  // The leaderboard needs the game id.
  bool calledBack = false;
  c.GetUserLeaderboardRank([&](const Leaderboard*) { calledBack = true; });
  EXPECT_TRUE(logged("Please enter a valid game key"));
  // The missing game id ends the call with a log line. After some frames neither a callback nor a
  // request may have appeared, so callers cannot count on being answered in this case.
  frames(10);
  EXPECT_FALSE(calledBack);
  EXPECT_TRUE(receivedSoFar("/api/gaming-leaderboard/rinkshot-game").empty());

  c.OpenClaimPortal();  // no adapter installed: the manager drops it
}

TEST_F(ControllerTest, LeaderboardFailuresKeepTheCachedBoard) {
  auto& c = controller();
  ASSERT_TRUE(until([] { return GameApiDataManager::GameId() == "rinkshot-game"; }));
  const XPLeaderboardData* first = nullptr;
  bool done = false;
  // One successful read fills the cache, which the failures below must leave alone.
  c.GetXPLeaderboard([&](const XPLeaderboardData* d) { first = d; done = true; });
  ASSERT_TRUE(until([&] { return done; }));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->status, 200);
  for (const char* path : {"/global-leaderboard", "/api/gaming-leaderboard/rinkshot-game"})
    peer().fault({{"kind", "status"}, {"status", 500}, {"path", path}});
  // On failure the callers receive null, not the old board. That board stays available from the
  // data manager, where its status is still 200.
  int nulls = 0;
  c.GetXPLeaderboard([&](const XPLeaderboardData* d) { nulls += d == nullptr; });
  c.GetUserLeaderboardRank([&](const Leaderboard* d) { nulls += d == nullptr; });
  ASSERT_TRUE(until([&] { return nulls == 2; }));
  EXPECT_EQ(GameApiDataManager::XPLeaderboardData().status, 200);
  EXPECT_TRUE(logged("GamingAPIController: Get Leader Board Data failed"));
}

TEST_F(ControllerTest, ResourceBucketRefusalsAndFailures) {
  auto& c = controller();
  received("/api/info");
  peer().clearRequests();
  // Two separate refusals: an empty id while logged in, and a good id while logged out. Each has
  // its own log line.
  struct Read {
    const char* id;
    bool loggedIn;
    const char* line;
  } reads[] = {{"", true, "GamingAPIController: Please provid resource id for data reading"},
               {"coins", false, "GamingAPIController: Missing SDK Important Data"}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.line);
    // Cleared for each case, so a line from the previous round cannot satisfy the check.
    engine::Log::clearCaptured();
    if (r.loggedIn) login("bucket"); else manager().LoginStateUpdate(State::LoggedOut);
    // The outer optional tells whether the callback came, the inner one is the value it brought. A
    // null result is therefore an outer value with an empty inner one.
    std::optional<std::optional<std::string>> got;
    c.GetResourceData(r.id, [&](const std::optional<std::string>& v) { got = v; });
    // No frame is stepped between the call and this check, so a refusal must run the callback
    // before the call returns.
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());  // null, not ""
    EXPECT_TRUE(logged(r.line));
    EXPECT_FALSE(logged("GamingAPIController: Please enter a valid tessra Game Key."));
  }
  // Either missing piece is enough to refuse a write: first the id is empty, then the data.
  for (auto [id, data] : {std::pair{"", "x"}, std::pair{"coins", ""}}) {
    std::optional<bool> ok;
    c.SetResourceData(id, data, [&](bool b) { ok = b; });
    ASSERT_TRUE(ok.has_value());
    EXPECT_FALSE(*ok);
  }
  EXPECT_TRUE(logged("GamingAPIController: Please provide complete data"));
  frames(10);
  EXPECT_TRUE(receivedSoFar("/api/resource-bucket").empty());

  login("bucket");
  std::optional<bool> stored;
  c.SetResourceData("coins", "{\"coins\":250}", [&](bool b) { stored = b; });
  ASSERT_TRUE(until([&] { return stored.has_value(); }));
  EXPECT_TRUE(*stored);
  std::optional<std::optional<std::string>> read;
  c.GetResourceData("coins", [&](const std::optional<std::string>& v) { read = v; });
  ASSERT_TRUE(until([&] { return read.has_value(); }));
  EXPECT_EQ(*read, "{\"coins\":250}");
  // A failed read gives the empty text, not null.
  read.reset();
  peer().fault({{"kind", "status"}, {"status", 500}, {"path", "/api/resource-bucket"}});
  c.GetResourceData("coins", [&](const std::optional<std::string>& v) { read = v; });
  ASSERT_TRUE(until([&] { return read.has_value(); }));
  EXPECT_EQ(*read, std::optional<std::string>(""));
  EXPECT_TRUE(logged("GamingAPIController: Problem in Resource Bucket Fetch Data "));
}

TEST_F(ControllerTest, AccountDeletionOutcomes) {
  auto& c = controller();
  received("/api/info");
  // Logged out: only the missing-data line; the callback never comes.
  bool called = false;
  c.RequestAccountDeletion([&](bool, const std::string&) { called = true; });
  EXPECT_TRUE(logged("GamingAPIController: Account Deletion Request: You are missing important data "
                     "to precessed your request."));
  login("leaving");
  // The cases depend on their order. The first puts the request in the backend's queue, the second
  // finds it there and still counts as success, and the third gets a forced error.
  struct Case {
    std::optional<int> fault;  // none: the backend's own answer
    bool ok;
    const char* text;
    const char* line;
  } cases[] = {
      {std::nullopt, true, "Your request have been recieved",
       "GamingAPIController: Account deletion request initiated successfully."},
      {std::nullopt, true, "Your request is already is queue.",  // queued already: 409
       "GamingAPIController: Account deletion request is already in process."},
      {500, false, "Problem in request", "Account Deletion api failed "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    if (k.fault) peer().fault({{"kind", "status"}, {"status", *k.fault}, {"path", "/profile/delete-account"}});
    std::optional<std::pair<bool, std::string>> got;
    c.RequestAccountDeletion([&](bool ok, const std::string& text) { got.emplace(ok, text); });
    ASSERT_TRUE(until([&] { return got.has_value(); }));
    EXPECT_EQ(got->first, k.ok);
    EXPECT_EQ(got->second, k.text);
    EXPECT_TRUE(logged(k.line));
  }
  // Checked this late so that a delayed callback from the logged-out call would have shown up
  // during the three cases.
  EXPECT_FALSE(called);
  // Nothing was cleared since the start, so exactly three requests also proves that the logged-out
  // call sent none.
  auto sent = received("/profile/delete-account", 3);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(json::parse(sent[0]["body"].get<std::string>()),
            (json{{"identifier", eng().application().productName}}));
  EXPECT_TRUE(SSODataManager::IsAuthenticated());  // deleting logs nobody out
}

TEST_F(ControllerTest, AFailedInitCallStillFetchesTheGameInformation) {
  // The connection is closed without an answer, so the call fails with no HTTP status to report.
  peer().fault({{"kind", "close"}, {"path", "/api/initial-call"}});
  controller();
  ASSERT_TRUE(until([] { return GameApiDataManager::GameId() == "rinkshot-game"; }));
  bool found = false;
  // Finding the text at position 0 is a prefix test. The line must also be longer than the prefix,
  // which means the cause of the failure was appended to it.
  for (auto& l : engine::Log::captured())
    if (l.text.rfind("GamingAPIController: Init Call is not working", 0) == 0 &&
        l.text.size() > std::string("GamingAPIController: Init Call is not working").size())
      found = true;
  EXPECT_TRUE(found);
}

TEST_F(ControllerTest, ClaimableStatusAnswers) {
  auto& c = controller();
  received("/api/info");
  // A finished event is followed by a reward status update. While logged out the event itself goes
  // through, but that update stops at a log line.
  c.LogXPLeaderBoard(5);  // logged out: the status update after it refuses to send
  ASSERT_TRUE(until([&] { return logged("GamingAPIController: Raise event success"); }));
  EXPECT_TRUE(logged("GamingAPIController: Not Authenticated for claimable reward status update"));
  frames(10);
  EXPECT_TRUE(receivedSoFar("/v1/reward/status").empty());

  std::vector<bool> seen;
  c.OnClaimAbleRewardAvailability.add(this, [&](bool b) { seen.push_back(b); });
  // An explicit false and an empty body must both be published as no reward available, so
  // listeners get an answer even when the body cannot be read as JSON.
  for (const char* body : {R"({"data": false})", ""}) {
    SCOPED_TRACE(body);
    engine::Log::clearCaptured();
    peer().fault({{"kind", "status"}, {"status", 200}, {"body", body}, {"path", "/v1/reward/status"}});
    // The listener is called once the answer arrives, so the test waits for the list to grow past
    // its present size instead of reading the last entry, which may be from the round before.
    std::size_t before = seen.size();
    login("status");
    ASSERT_TRUE(until([&] { return seen.size() > before; }));
    EXPECT_FALSE(seen.back());
    EXPECT_TRUE(logged("GamingAPIController: No reward is available to claim"));
    manager().LoginStateUpdate(State::LoggedOut);
  }
}

TEST_F(ControllerTest, WithoutAnAuthManagerNothingIsSent) {
  // No manager is created below the controller. Waking then stops at a log line, and even the
  // start-up requests, which need no login, are not sent.
  auto& c = controller(false);
  frames(30);
  EXPECT_TRUE(logged("GamingAPIController: Missing AuthManager in the child of GameApiController."));
  c.Login();
  EXPECT_TRUE(logged("GamingAPIController: Auth Manager is mull in Gaming API Controller"));
  c.Logout();
  EXPECT_TRUE(logged("GamingAPIController: Auth Manager is null"));
  EXPECT_TRUE(peer().requests().empty());
}

TEST_F(ControllerTest, TheManagersResultsArePublishedWithTheirLines) {
  auto& c = controller();
  std::vector<std::string> raised;
  // Ties each event of the controller to a name, so that one list can show which of them were
  // raised and in what order. The login success event is left to the login test, since it also
  // starts requests.
  struct Pair {
    engine::Event<>* ours;
    const char* name;
  } pairs[] = {{&c.OnInitSuccess, "init"},       {&c.OnInitFail, "init fail"},
               {&c.OnLoginFail, "login fail"},   {&c.OnGetProfileSuccess, "profile"},
               {&c.OnGetProfileFail, "profile fail"}, {&c.OnLogoutSuccess, "logout"},
               {&c.OnLogoutFail, "logout fail"}};
  // The name is copied into the listener, while the list is shared by reference and must stay
  // alive as long as the listeners can be called.
  for (auto& p : pairs) p.ours->add(this, [&raised, n = p.name] { raised.push_back(n); });
  struct Case {
    std::function<void()> cause;
    const char* line;
    const char* raised;
  } cases[] = {
      {[&] { manager().InitStateUpdate(State::Success); }, "GamingAPIController: Init Action Triggered ", "init"},
      {[&] { manager().InitStateUpdate(State::Failed); }, "GamingAPIController: Init Action Failed ", "init fail"},
      {[&] { manager().LoginStateUpdate(State::Failed); }, "GamingAPIController: Login Action Failed", "login fail"},
      {[&] { manager().UserInfoStateUpdate(State::Success); }, "GamingAPIController: Profile Action Triggered", "profile"},
      {[&] { manager().UserInfoStateUpdate(State::Failed); }, "GamingAPIController: Profile Action Failed", "profile fail"},
      {[&] { manager().LogOutStateUpdate(State::Success); }, "GamingAPIController: Logout Action Triggered", "logout"},
      {[&] { manager().LogOutStateUpdate(State::Failed); }, "GamingAPIController: Logout Action Failed", "logout fail"},
  };
  // Both records are emptied for each case. Comparing the whole list then shows that a report
  // raises its own event once and none of the others.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    raised.clear();
    engine::Log::clearCaptured();
    k.cause();
    EXPECT_TRUE(logged(k.line));
    EXPECT_EQ(raised, std::vector<std::string>{k.raised});
  }
  // Switched off, the controller hears nothing.
  c.setEnabled(false);
  raised.clear();
  manager().InitStateUpdate(State::Success);
  EXPECT_TRUE(raised.empty());
}

TEST_F(ControllerTest, PlayTimeIsReportedAtQuit) {
  // Built by hand because the focus tracker has to sit on the controller's object, which the
  // fixture's helper does not add.
  build([&](engine::Engine& e) {
    auto& root = e.createObject("GamingAPIController");
    auto& c = root.addComponent<GamingAPIController>();
    c.gameKey = peer().gameKey();
    root.addComponent<ApplicationFocusTracker>();
    e.createObject("AuthManager", &root).addComponent<AuthManager>();
  });
  auto* tracker = eng().findObjectOfType<ApplicationFocusTracker>();
  ASSERT_NE(tracker, nullptr);
  ASSERT_NE(GamingAPIController::Instance(), nullptr);
  frames(1);
  seconds(10);
  eng().setFocus(false);
  EXPECT_NEAR(tracker->CurrentPlayedTime(), 10, 0.1);
  // Three seconds without focus must not count, and a second loss must not add the first stretch
  // again, so the total stays at 10.
  seconds(3);
  eng().setFocus(false);  // a repeated loss changes nothing
  EXPECT_NEAR(tracker->CurrentPlayedTime(), 10, 0.1);
  eng().setFocus(true);
  // A repeated gain while the game already has focus must not disturb the running stretch. The
  // total becomes 10 + 5.2 = 15.2 seconds.
  eng().setFocus(true);
  seconds(5.2);
  eng().setFocus(false);
  EXPECT_NEAR(tracker->CurrentPlayedTime(), 15.2, 0.1);
  // Quitting sends the play time as an event of type "UE". Nobody is logged in here, so the report
  // does not depend on a token.
  eng().quit();
  auto sent = received("/api/v3/events");
  ASSERT_EQ(sent.size(), 1u);
  // The request being received and the event being stored are separate moments, so the store is
  // polled as well.
  ASSERT_TRUE(until([&] {
    for (auto& e : storedEvents())
      if (e["event_type"] == "UE") return true;
    return false;
  }));
  for (auto& e : storedEvents()) {
    if (e["event_type"] == "UE") {
      // The event's score is a whole number, so 15.2 seconds are reported as 15.
      EXPECT_EQ(e["score"], 15);
    }
  }
}

// An adapter that answers a refresh with a fresh token after a few frames, as the
// plug-in does; it counts the refreshes it was asked for.
class RefreshingAdapter : public Tessra::SSO::IAuthService {
 public:
  explicit RefreshingAdapter(int* refreshes) : refreshes_(refreshes) {}
  void Init(const std::string&, Tessra::SSO::AuthResult, Tessra::SSO::AuthResult) override {}
  void Login(const std::string&, Tessra::SSO::AuthResult, Tessra::SSO::AuthResult) override {}
  void LoadUserInfo(const std::string&, Tessra::SSO::AuthResult, Tessra::SSO::AuthResult) override {}
  void RegisterEvent(const std::string&, Tessra::SSO::AuthResult, Tessra::SSO::AuthResult) override {}
  void GetToken(const std::string&, Tessra::SSO::AuthResult, Tessra::SSO::AuthResult) override {}
  bool IsAuthenticated() override { return true; }
  void RefreshToken(const std::string& object, Tessra::SSO::AuthResult cb,
                    Tessra::SSO::AuthResult) override {
    // Counted at the request, not at the answer, so two refreshes overlapping each other would
    // show as two.
    ++*refreshes_;
    AuthToken_Info fresh;
    // Ten minutes of validity for the same user, so events sent after the refresh find a usable
    // token and ask for no other.
    fresh.access_token(jwt("player", unixNow() + 600));
    // The answer is posted as a message to the named object, with the callback's name and the
    // token set as JSON. It therefore arrives after this call has returned, and a sender has to
    // hold its request until then.
    engine::Engine::current().postMessage(object, cb.name(), toJsonText(fresh));
  }
  void LogOutUser(const std::string&, Tessra::SSO::AuthResult, Tessra::SSO::AuthResult) override {}
  void OpenUrl(const std::string&, const std::string&, Tessra::SSO::AuthResult,
               Tessra::SSO::AuthResult) override {}

 private:
  // Points at the test's own counter, because the manager takes ownership of the adapter. The
  // counter must outlive the last refresh.
  int* refreshes_;
};

TEST_F(ControllerTest, AnExpiredAccessTokenIsRefreshedOnceBeforeSending) {
  auto& c = controller();
  received("/api/info");
  int refreshes = 0;
  manager().Install(std::make_unique<RefreshingAdapter>(&refreshes));
  // With 300 seconds left the token is still good, so the login's requests must go out without a
  // refresh.
  login(jwt("player", unixNow() + 300));
  received("/v1/reward/status");
  EXPECT_EQ(refreshes, 0);
  // Minutes later the access token has run out.
  AuthToken_Info stale;
  // Stored directly, without reporting a login, so the manager sends nothing of its own and the
  // next two events are the first to meet the expired token.
  stale.access_token(jwt("player", unixNow() - 5));
  SSODataManager::TokenInfo(stale);
  peer().clearRequests();
  // The second event is raised while the refresh for the first is still under way. Both have to
  // wait for that one refresh and then leave with the new token, so the counter ends at 1.
  c.LogXPLeaderBoard(60);
  c.SetCustomEvent("coin", 10);
  auto sent = received("/api/v3/events", 2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(refreshes, 1);
  const std::string fresh = SSODataManager::AuthToken();
  EXPECT_NE(fresh, stale.access_token().value());
  for (auto& r : sent) EXPECT_EQ(r["headers"]["authorization"], "Bearer " + fresh);
  // Both reached the backend as the same player (it knows a JWT's player by "sub").
  ASSERT_TRUE(until([&] { return storedEvents().size() >= 2; }));
  for (auto& e : storedEvents()) {
    if (e["event_type"] == "coin" && e["score"] == 10) {
      // The stale and the fresh token carry the same "sub", so looking up the player by the old
      // one gives the player of the new one.
      EXPECT_EQ(e["player"], peer().playerOf(stale.access_token().value()));
    }
  }
  // A token that has not run out goes as it is.
  peer().clearRequests();
  c.SetCustomEvent("coin", 11);
  received("/api/v3/events");
  // Still 1, because the token from the refresh has most of its ten minutes left.
  EXPECT_EQ(refreshes, 1);
}

TEST_F(ControllerTest, AnAdapterWhoseRefreshDoesNothingSendsAtOnce) {
  auto& c = controller();
  received("/api/info");
  // Inherits the counting refresh and changes just the answer to whether a refresh will be
  // answered. If the refresh were requested all the same, the counter would show it.
  struct Silent : RefreshingAdapter {
    using RefreshingAdapter::RefreshingAdapter;
    bool AnswersRefresh() const override { return false; }
  };
  int refreshes = 0;
  manager().Install(std::make_unique<Silent>(&refreshes));
  // Expired from the start, so both the login's requests and the event below meet the case where
  // waiting would never end.
  login(jwt("player", unixNow() - 5));
  peer().clearRequests();
  c.SetCustomEvent("coin", 12);
  auto sent = received("/api/v3/events");
  // The event must not be held back for an answer that will not come: it arrives once, and the
  // counter stays at 0.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(refreshes, 0);
  // With the token it has: the backend then refuses it, as it would without the refresh.
  EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer " + SSODataManager::AuthToken());
}

}  // namespace
