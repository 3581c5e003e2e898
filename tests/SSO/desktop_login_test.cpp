// The desktop login: PKCE and the login URL, the code's hand-over through the
// socket host (forged messages refused), the stored login at start and logout,
// against the identity server peer; and end to end with the relay page served
// over HTTPS and Debian's chromium typing the credentials.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SSO/AuthManager.h"
#include "SSO/SSODataManager.h"
#include "SSO/SSOLauncher.h"
#include "SSO/SSOSettings.h"
#include "SSO/StandAloneAdapter.h"
#include "SSO/TokenVault.h"
#include "Utils/HttpClientUtility.h"
#include "Utils/SocketServer.h"
#include "engine/credentials.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "tests/peers/backend_peer.h"
#include "tests/peers/oidc_peer.h"
#include "tests/peers/relay_peer.h"
#include "tests/support/runner.h"

using namespace Tessra::SSO;
using nlohmann::json;

namespace {

// The one relay address goes into the settings section, the peer's options and the expected URLs,
// so all three agree. The trailing slash matters: the settings demand it, and "?port=" is appended
// straight after it.
const char* kRelay = "https://relay.rinkshot-prod.test/";

// An unsigned JWT whose payload is the given claims.
std::string jwt(const json& claims) {
  // Three parts joined by dots, the last being plain text and no signature. Such a token serves
  // where claims are only read, not where a server would check it.
  return Base64Url::Encode(std::string(R"({"alg":"none"})")) + "." +
         Base64Url::Encode(claims.dump()) + ".sig";
}

// The query value of name in a URL ("" when absent).
std::string queryValue(const std::string& url, const std::string& name) {
  std::smatch m;
  // The name has to follow "?" or "&", so "state" does not match inside "session_state". The value
  // runs to the next "&" only: for a raw redirect_uri it includes the nested "?port=8001". The
  // name enters the pattern unescaped, so pass plain parameter names.
  std::regex re("[?&]" + name + "=([^&]*)");
  return std::regex_search(url, m, re) ? m.str(1) : std::string();
}

TEST(StandAloneAdapterTest, PkceFollowsRfc7636) {
  // The verifier and challenge of RFC 7636, appendix B.
  EXPECT_EQ(StandAloneAdapter::CodeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // 32 bytes are 256 bits, which base64url without padding writes as 43 characters (256 / 6,
  // rounded up). A SHA-256 challenge has the same size, so one pattern fits both verifier and
  // challenge.
  std::regex shape("^[A-Za-z0-9_-]{43}$");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string v = StandAloneAdapter::NewCodeVerifier();
    EXPECT_TRUE(std::regex_match(v, shape)) << v;
    EXPECT_TRUE(std::regex_match(StandAloneAdapter::CodeChallenge(v), shape));
    // The set drops duplicates, so a final size of 50 means no verifier came twice.
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(StandAloneAdapterTest, LoginUrlIsThePlainConcatenationAndMessagesNeedACode) {
  engine::Log::setEcho(false);
  engine::Engine e;
  StandAloneAdapter a(8001, "rinkshot-game", "https://sso.example.test",
                      "https://relay.example.test/");
  // The redirect URI stands in the query unescaped, with its own "?port=8001". That still reads
  // back whole because it holds no "&"; a second parameter in it would be taken for one of the
  // login URL's own.
  EXPECT_EQ(a.AuthorizationUrl("CHALLENGE", "0b7c6f2e-1d2a-4f3b-9c4d-5e6f7a8b9c0d"),
            "https://sso.example.test/realms/tessra/protocol/openid-connect/auth"
            "?client_id=rinkshot-game&redirect_uri=https://relay.example.test/?port=8001"
            "&response_type=code&scope=openid&state=0b7c6f2e-1d2a-4f3b-9c4d-5e6f7a8b9c0d"
            "&code_challenge=CHALLENGE&code_challenge_method=S256");
  EXPECT_EQ(a.RedirectUri(), "https://relay.example.test/?port=8001");
  EXPECT_EQ(a.LoginUrl(), "https://sso.example.test/realms/tessra/protocol/openid-connect/token");
  EXPECT_EQ(a.UserInfoUrl(),
            "https://sso.example.test/realms/tessra/protocol/openid-connect/userinfo");
  // This adapter answers with a throw instead of a false, so the tests below ask SSODataManager
  // whether somebody is logged in.
  EXPECT_THROW(a.IsAuthenticated(), std::logic_error);
  // The check looks at the text and not at its fields: upper-case CODE fails, while a note whose
  // value merely mentions a code passes. A message that passes may therefore still have no code,
  // and the state comparison comes on top.
  const std::pair<const char*, bool> messages[] = {
      {"", false}, {"{}", false}, {"CODE", false}, {"{\"code\":\"c\"}", true},
      {"{\"note\":\"a code inside\"}", true}};
  for (auto [text, verified] : messages) EXPECT_EQ(AuthManager::IsVerifiedInfo(text), verified) << text;
}

TEST(StandAloneAdapterTest, RedirectUrlSettingMustBeAnHttpsFolder) {
  // Each refused URL breaks one rule: the scheme is http, the final slash is missing, a query is
  // present although the text ends in a slash, or the host is empty. A query would collide with
  // the "?port=" that is appended later.
  const std::pair<const char*, bool> cases[] = {
      {"https://relay.example/", true},       {"https://relay.example:8443/login/", true},
      {"http://relay.example/", false},       {"https://relay.example", false},
      {"https://relay.example/?x=1/", false}, {"https:///", false},
  };
  for (auto [url, ok] : cases) {
    json section = {{"redirectUrl", url}};
    if (ok)
      EXPECT_EQ(SSOSettings::fromJson(section).redirectUrl, url);
    else
      EXPECT_THROW(SSOSettings::fromJson(section), engine::SettingsError) << url;
  }
  EXPECT_EQ(SSOSettings::fromJson(json::object()).redirectUrl, "https://relay.rinkshot.invalid/");
}

// ---- against the identity server ----

class DesktopLoginTest : public ::testing::Test {
 protected:
  // Capture must be on, since logged() and expectNotLogged() read the captured lines. The login
  // records are static and outlive an engine, so they are cleared both before and after a test.
  void SetUp() override {
    engine::Log::setEcho(std::getenv("RINKSHOT_TEST_LOG") != nullptr);
    engine::Log::setCapture(true);
    engine::Log::clearCaptured();
    SSODataManager::ClearState();
  }
  void TearDown() override {
    // The engine goes first, so its objects are gone before the static settings and login records
    // they use are reset. The clock is static too: a fixed time left in place would carry over
    // into the next test.
    engine_.reset();
    engine::Settings::reset();
    StandAloneAdapter::Now = nullptr;
    SSODataManager::ClearState();
  }

  // A game start: the data folder kept across starts, the identity server
  // connected, the launcher built as the splash builds it.
  void startGame(const json& sso = json::object()) {
    // The old engine has to go before the new one opens the same prefs.db. With the static records
    // cleared as well, only what lies in the data folder survives, as after a real restart. The
    // manager pointer from the previous start dangles until it is looked up again below.
    engine_.reset();
    SSODataManager::ClearState();
    events.clear();
    engine_ = std::make_unique<engine::Engine>();
    auto& e = *engine_;
    e.application().persistentDataPath = dir.path();
    e.setPreferences(std::make_unique<engine::Preferences>(dir.file("prefs.db")));
    // Connected before the first frame runs, so that a refresh sent at start for a stored login
    // already reaches the peer.
    oidc.connect(e);
    json section = sso;
    // Written after the caller's section is copied, so the relay address wins over a redirectUrl
    // passed in.
    section["redirectUrl"] = kRelay;
    engine::Settings::loadText(json{{"sso", section}}.dump());
    auto settings = SSOSettings::fromSettingsFile();
    if (settings.browserGiven) e.application().setBrowserCommand(settings.browser);
    {
      engine::Engine::BuildGuard guard(e);
      SSOLauncher::Build(e);
    }
    manager = e.findObjectOfType<AuthManager>(true);
    // ASSERT macros return from the current function, so this helper has to stay void. A failure
    // here ends startGame but not the test that called it.
    ASSERT_TRUE(manager);
    // As the backend controller does when it wakes, on a desktop build.
    ASSERT_TRUE(SSOLauncher::SelectAdapter(*manager, oidc.baseUrl()));
    // Makes one handler per event that appends a short name. The handlers are added before the
    // first pump, because an event raised earlier would be missing from the list.
    auto record = [this](const char* name) { return [this, name] { events.push_back(name); }; };
    manager->OnInitAction.add(this, record("init"));
    manager->OnLoginAction.add(this, record("login"));
    manager->OnLoginFailedAction.add(this, record("loginFailed"));
    manager->OnProfileAction.add(this, record("profile"));
    manager->OnProfileFailedAction.add(this, record("profileFailed"));
    manager->OnLogOutAction.add(this, record("logout"));
    // When startGame returns, events already begins with "init"; tests that compare the whole list
    // have to count it in.
    ASSERT_TRUE(pump([&] { return has("init"); })) << "the desktop adapter never started";
    ASSERT_TRUE(dynamic_cast<StandAloneAdapter*>(manager->AuthService()));
  }

  // Runs frames until the condition holds and returns false when the time is up. With a condition
  // that stays false it simply runs the engine for the given time, which the tests use to show
  // that nothing happens.
  bool pump(const std::function<bool()>& condition, double seconds = 60) {
    return peers::pumpUntil(*engine_, condition, seconds);
  }
  // Searches everything captured since the last clearCaptured(), so clear first when an earlier
  // step could have logged the same text.
  bool logged(const std::string& text) const { return engine::Log::contains(text); }
  bool has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  std::vector<json> tokenRequests(const std::string& grant) const {
    std::vector<json> out;
    // Covers requests since the last clearRequests(). A request without a grant_type reads as ""
    // and drops out.
    for (auto& r : oidc.requests())
      if (r.value("grant_type", "") == grant) out.push_back(r);
    return out;
  }
  std::string stored() { return engine_->prefs().getString(TokenVault::kPrefKey); }
  void expectNotLogged(const std::string& secret, const char* what) {
    // An empty text is found at position 0 of every line, so without this return a missing secret
    // would fail the check.
    if (secret.empty()) return;
    for (auto& l : engine::Log::captured())
      EXPECT_EQ(l.text.find(secret), std::string::npos) << what << " logged: " << l.text;
  }

  // Node's ws client with the relay page's origin sends one text.
  void sendFromRelayOrigin(const std::string& text) {
    std::string plan = dir.file("ws.json");
    // The plan holds two steps, send and then close. Success here shows only that the handshake
    // was accepted; the caller still has to pump frames before the game acts on the message.
    std::ofstream(plan) << json{{"url", "ws://127.0.0.1:" + manager->ServerRunningPort()},
                                {"origin", "https://relay.rinkshot-prod.test"},
                                {"steps", {{{"send", text}}, {{"close", true}}}}}
                               .dump();
    std::string out;
    ASSERT_EQ(peers::run(std::string(NODE_EXECUTABLE) + " " + PEERS_DIR + "/ws_client.js " + plan, &out), 0);
    ASSERT_TRUE(json::parse(out)["opened"]) << out;
  }

  // A real token set from the password grant, for stored logins.
  AuthToken_Info passwordGrant() {
    // The request runs on the live engine, so startGame must have come first. On failure the
    // helper records it and returns an empty set, so that callers do not dereference a missing
    // result.
    auto op = HttpClientUtility::PostWithForm<AuthToken_Info>(
        oidc.baseUrl() + "/realms/tessra/protocol/openid-connect/token",
        {{"client_id", "rinkshot-game"}, {"grant_type", "password"}, {"scope", "openid"},
         {"executionEvent", "loginUser"}, {"username", "ada"},
         {"password", "correct horse battery"}});
    EXPECT_TRUE(pump([&] { return op->isDone(); }));
    auto set = op->result();
    EXPECT_TRUE(set && set->refresh_token) << "no token set from the password grant";
    return set ? *set : AuthToken_Info{};
  }

  // Members are destroyed in reverse order, so the folder and the peer, declared before the
  // engine, outlive it. Both also stay in place across several calls of startGame.
  testing_support::TempDir dir;
  peers::OidcPeer oidc{[] {
    peers::OidcPeer::Options o;
    // Has to equal the redirectUrl that startGame puts in the settings, or the peer and the game
    // would disagree on where the code goes.
    o.redirectUrl = kRelay;
    return o;
  }()};
  std::unique_ptr<engine::Engine> engine_;
  // Borrowed from the engine and valid only until the next startGame or the teardown.
  AuthManager* manager = nullptr;
  std::vector<std::string> events;
};

TEST_F(DesktopLoginTest, ForgedMessagesAreRefusedAndOnlyTheLoginsStateGetsItsCodeExchanged) {
  startGame();
  EXPECT_TRUE(logged("Need To Login"));
  std::string port = manager->ServerRunningPort();
  ASSERT_FALSE(port.empty());
  manager->Login();
  ASSERT_EQ(engine_->application().openedURLs().size(), 1u);
  const std::string url = engine_->application().openedURLs()[0];
  EXPECT_EQ(queryValue(url, "redirect_uri"), kRelay + std::string("?port=") + port)
      << "the redirect URL and its port, not percent-encoded";
  std::string state = queryValue(url, "state");
  EXPECT_TRUE(std::regex_match(state, std::regex("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$")));
  EXPECT_EQ(queryValue(url, "code_challenge"),
            StandAloneAdapter::CodeChallenge(*SSODataManager::StandAloneVerfiData().code_verifier));
  // Copied now, so the log check at the end does not depend on the records still holding the
  // verifier after the login has failed.
  std::string verifier = *SSODataManager::StandAloneVerfiData().code_verifier;

  // No code, a wrong state, no state: nothing is exchanged and the host stays.
  const std::pair<json, const char*> forged[] = {
      {json::object(), nullptr},
      {{{"code", "forged-code"}, {"state", "not-the-login"}, {"session_state", "s"}},
       "AuthManager: the login result's state does not match the login; refused"},
      {{{"code", "forged-code"}}, "AuthManager: the login result's state does not match the login; refused"},
  };
  // The empty object has no expected line because "{}" already fails IsVerifiedInfo and does not
  // get as far as the state comparison. The other two mention a code, pass that check and are
  // refused for their state.
  for (const auto& [message, line] : forged) {
    engine::Log::clearCaptured();
    sendFromRelayOrigin(message.dump());
    ASSERT_TRUE(pump([&] { return logged("Client closed the connection."); }));
    pump([] { return false; }, 0.3);  // the frames that deliver the message
    if (line)
      EXPECT_TRUE(logged(line)) << message.dump();
    else
      EXPECT_FALSE(logged("AuthManager: the login result's state does not match the login; refused"));
    EXPECT_TRUE(tokenRequests("authorization_code").empty());
    EXPECT_TRUE(manager->socketServer) << "a forged message leaves the login waiting";
  }

  // The login's own state: the code goes to the token endpoint (which refuses this
  // one), with the very redirect URI of the login URL.
  oidc.clearRequests();
  // The forged rounds leave the same phrases in the log, so the capture restarts before the
  // genuine state is sent.
  engine::Log::clearCaptured();
  // The state is right and the code is made up. The exchange therefore takes place and can be
  // inspected, while the server's refusal drives the failure path.
  sendFromRelayOrigin(json{{"code", "not-a-real-code"}, {"state", state}, {"session_state", "s"}}.dump());
  ASSERT_TRUE(pump([&] { return has("loginFailed"); }));
  auto exchanges = tokenRequests("authorization_code");
  ASSERT_EQ(exchanges.size(), 1u);
  // OAuth requires the token request to repeat the redirect URI of the authorization request
  // exactly, port included.
  EXPECT_EQ(exchanges[0]["redirect_uri"], kRelay + std::string("?port=") + port);
  // The logged form leaves out the code and the verifier; the two checks at the end of the test
  // look for them in the whole capture.
  EXPECT_TRUE(logged("Url " + oidc.baseUrl() +
                     "/realms/tessra/protocol/openid-connect/token headers "
                     "{\"grant_type\":\"authorization_code\",\"client_id\":\"rinkshot-game\","
                     "\"redirect_uri\":\"https://relay.rinkshot-prod.test/?port=" + port +
                     "\",\"scope\":\"openid\"} "));
  EXPECT_TRUE(logged("AuthManager: Login State is Failed"));
  EXPECT_FALSE(manager->socketServer) << "the host goes once the code was handed over";
  EXPECT_FALSE(TokenVault::Has(*engine_));
  expectNotLogged("not-a-real-code", "the code");
  expectNotLogged(verifier, "the code verifier");
}

TEST_F(DesktopLoginTest, StoredLoginAtStartRefreshesOrForgets) {
  // Static, so the clock lambda needs no capture. The value leaves room below the 32-bit limit of
  // 2,147,483,647, since the refresh expiry is cast to int32 further down: now + 100 is
  // 2,000,000,100.
  static std::int64_t now = 2'000'000'000;
  StandAloneAdapter::Now = [] { return now; };
  struct Case {
    const char* name;
    // Expiries relative to now; INT64_MIN: the set carries no refresh-token claims.
    std::int64_t accessExp, refreshExp;
    bool refreshed;                      // else the stored set is deleted
  } cases[] = {
      {"access token expires this very second", 0, 100, true},
      {"access token expired, refresh token valid", -1, 100, true},
      {"both expired, the refresh token this very second", -1, 0, false},
      {"access token expired, refresh token's expiry unknown", -1, INT64_MIN, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startGame();  // a first start, to get the data folder and a live engine
    AuthToken_Info set = passwordGrant();
    // Only the expiries are replaced; the refresh token stays the genuine one, so the server can
    // accept it. An offset of -1 gives exp 1,999,999,999, one second in the past. A refresh offset
    // of 0 equals now and already counts as expired.
    set.access_token(jwt({{"exp", now + c.accessExp}, {"username", "ada"}, {"sub", "s"}}));
    if (c.refreshExp != INT64_MIN) {
      set.refreshTokenParsed.emplace();
      set.refreshTokenParsed->exp = std::int32_t(now + c.refreshExp);
    }
    // Stored through the running engine into the prefs.db that the second start opens.
    ASSERT_TRUE(TokenVault::Store(*engine_, toJsonText(set)));
    std::string before = stored();
    oidc.clearRequests();
    engine::Log::clearCaptured();

    startGame();
    if (c.refreshed) {
      // Waits for either outcome, so a failed refresh shows up at once and not only after the full
      // timeout.
      ASSERT_TRUE(pump([&] { return has("profile") || has("loginFailed"); }));
      EXPECT_TRUE(has("login"));
      EXPECT_TRUE(has("profile"));
      EXPECT_EQ(tokenRequests("refresh_token").size(), 1u);
      EXPECT_TRUE(SSODataManager::IsAuthenticated());
      EXPECT_EQ(SSODataManager::UserName(), "ada");
      EXPECT_NE(stored(), before) << "the refreshed set is stored";
      EXPECT_TRUE(engine::CredentialVault::isSealed(stored()));
      EXPECT_TRUE(logged("Url " + oidc.baseUrl() +
                         "/realms/tessra/protocol/openid-connect/token headers "
                         "{\"grant_type\":\"refresh_token\",\"client_id\":\"rinkshot-game\"} "));
      EXPECT_FALSE(manager->socketServer) << "logged in: no socket host waits";
      expectNotLogged(*set.refresh_token, "the refresh token");
    } else {
      // No event marks a forgotten login, so a short run of frames gives an unwanted refresh the
      // chance to appear.
      pump([] { return false; }, 0.3);
      EXPECT_TRUE(tokenRequests("refresh_token").empty());
      EXPECT_FALSE(TokenVault::Has(*engine_));
      EXPECT_FALSE(SSODataManager::IsAuthenticated());
      // The odd capital is part of the logged text and has to match it letter for letter.
      EXPECT_TRUE(logged("AuthMAnager: Clearing States"));
    }
    // The next case begins with a plain start, which must not find this case's login.
    TokenVault::Delete(*engine_);
  }
}

TEST_F(DesktopLoginTest, ARefusedRefreshKeepsTheStoredLoginForTheNextStart) {
  startGame();
  AuthToken_Info set = passwordGrant();
  // The access token is fresh from the grant, yet the start still goes to the token endpoint and
  // depends on this refresh token.
  set.refresh_token = "not-a-refresh-token";
  ASSERT_TRUE(TokenVault::Store(*engine_, toJsonText(set)));
  startGame();
  ASSERT_TRUE(pump([&] { return has("loginFailed"); }));
  EXPECT_TRUE(logged("Request is not working good for grant type refresh"));
  // A server's refusal keeps the set, unlike a refresh token known to have expired, whose set the
  // previous test expects to be deleted.
  EXPECT_TRUE(TokenVault::Has(*engine_));
  EXPECT_FALSE(SSODataManager::IsAuthenticated());
}

// ---- end to end in a real browser ----

TEST_F(DesktopLoginTest, BrowserLoginEndToEndThenRestartByRefreshThenLogout) {
  peers::RelayPeer relay;
  std::string report = dir.file("browser-report.json");
  std::string config = dir.file("browser.json");
  // Maps public host names to local ports for the browser. Both relay names lead to the same relay
  // server, so the refused attempt at the end differs from the good one by origin and not by page.
  std::ofstream(config) << json{{"hosts",
                                 {{oidc.host(), oidc.port()},
                                  {"relay.rinkshot-prod.test", relay.port()},
                                  {"other.rinkshot-prod.test", relay.port()}}},
                                {"username", "ada"},
                                {"password", "correct horse battery"},
                                {"report", report}}
                               .dump();
  // The command without the address; OpenUrl adds that as the last argument, just as the direct
  // call further down does by hand.
  json browser = {NODE_EXECUTABLE, std::string(PEERS_DIR) + "/browser_login.js", config};
  startGame({{"browser", browser}});

  // The player presses login: the browser opens the identity server's page, the
  // test types the credentials, the relay page hands the code to the game.
  manager->Login();
  std::string verifier = SSODataManager::StandAloneVerfiData().code_verifier.value_or("");
  ASSERT_TRUE(pump([&] { return has("profile") || has("loginFailed") || has("profileFailed"); }, 180))
      << "no login within three minutes";
  // The script writes its report on its own schedule, possibly after the game has finished logging
  // in, so the file is awaited separately.
  ASSERT_TRUE(pump([&] { return std::ifstream(report).good(); }, 60));
  json r = json::parse(std::ifstream(report));
  EXPECT_EQ(r["error"], nullptr) << r.dump();
  EXPECT_TRUE(r["signedIn"]);
  EXPECT_EQ(r["host"], "relay.rinkshot-prod.test");
  EXPECT_EQ(r["state"], "sent");
  EXPECT_EQ(r["url"], kRelay) << "the code is gone from the address bar";
  // Comparing the whole list also rules out repeated events and a wrong order.
  EXPECT_EQ(events, (std::vector<std::string>{"init", "login", "profile"}));
  EXPECT_TRUE(SSODataManager::IsAuthenticated());
  EXPECT_EQ(SSODataManager::UserName(), "ada");
  EXPECT_EQ(SSODataManager::UserInfo()->email, "ada@rinkshot.test");
  EXPECT_FALSE(manager->socketServer);
  std::string sealed = stored();
  EXPECT_TRUE(engine::CredentialVault::isSealed(sealed)) << "the token set is stored sealed";
  std::string access = SSODataManager::AuthToken(), refresh = SSODataManager::RefreshToken();
  EXPECT_EQ(sealed.find(access), std::string::npos);
  EXPECT_EQ(tokenRequests("authorization_code").size(), 1u);
  expectNotLogged(verifier, "the code verifier");
  expectNotLogged(access, "the access token");
  expectNotLogged(refresh, "the refresh token");
  expectNotLogged(SSODataManager::StandAloneVerfiData().code.value_or(""), "the code");

  // A restart logs in again by refresh, without a browser.
  oidc.clearRequests();
  // The browser command is configured again, so an empty openedURLs shows that the start chose not
  // to use it.
  startGame({{"browser", browser}});
  ASSERT_TRUE(pump([&] { return has("profile") || has("loginFailed"); }));
  EXPECT_EQ(events, (std::vector<std::string>{"init", "login", "profile"}));
  EXPECT_EQ(tokenRequests("refresh_token").size(), 1u);
  EXPECT_TRUE(engine_->application().openedURLs().empty());
  EXPECT_EQ(SSODataManager::UserName(), "ada");

  // Logout forgets the stored set and waits for the next login on a new host.
  events.clear();
  manager->LogOut();
  // Checked without pumping: on the desktop both events are raised before LogOut returns, the
  // logout first and then the state of not being logged in.
  EXPECT_EQ(events, (std::vector<std::string>{"logout", "loginFailed"}));
  EXPECT_FALSE(TokenVault::Has(*engine_));
  EXPECT_FALSE(engine_->prefs().hasKey(TokenVault::kPrefKey));
  EXPECT_FALSE(SSODataManager::IsAuthenticated());
  // The new host comes up over the following frames, and the port reads as empty until then.
  ASSERT_TRUE(pump([&] { return !manager->ServerRunningPort().empty(); }));
  std::string port = manager->ServerRunningPort();

  // A page of another site, even one that knows the port, can't reach the game.
  engine::Log::clearCaptured();
  // Otherwise a script that failed to write would leave the first login's report to be read as the
  // new one.
  std::remove(report.c_str());
  // Quoted in the command below because the shell would split the address at its "&".
  std::string forged = "https://other.rinkshot-prod.test/?port=" + port + "&code=c&state=s";
  ASSERT_EQ(peers::run(std::string(NODE_EXECUTABLE) + " " + PEERS_DIR + "/browser_login.js " +
                       config + " '" + forged + "'"),
            0);
  json f = json::parse(std::ifstream(report));
  EXPECT_EQ(f["state"], "error") << f.dump();
  ASSERT_TRUE(pump([&] { return logged("Request does not come from the allowed Origin."); }));
  EXPECT_FALSE(has("login"));
  EXPECT_TRUE(manager->socketServer);
}

}  // namespace
