// The sign-on client against a real OpenID Connect provider over HTTPS on loopback:
// the password grant, user info and logout through the auth manager, the developer
// login file, the browser command, the sealed token set, and the game binary's
// headless login. Nothing secret may reach the log or the preference file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "GamingApi/GamingAPIConfig.h"
#include "SSO/AuthManager.h"
#include "SSO/EditorAdapter.h"
#include "SSO/SSODataManager.h"
#include "SSO/SSOSettings.h"
#include "SSO/TokenVault.h"
#include "Utils/HttpClientUtility.h"
#include "engine/credentials.h"
#include "engine/http.h"
#include "engine/settings.h"
#include "tests/SSO/auth_events.h"
#include "tests/peers/backend_peer.h"
#include "tests/peers/oidc_peer.h"
#include "tests/support/runner.h"

using namespace Tessra::SSO;
using nlohmann::json;
using testing_support::TempDir;

namespace {

// An account the peer accepts; the refused cases below change one half of this pair at a time.
const std::string kUser = "ada";
const std::string kPassword = "correct horse battery";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string. The callers rely on this for prefs.db-wal,
  // which need not exist.
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string allLog() {
  std::string text;
  for (const auto& l : engine::Log::captured()) text += l.text + "\n";
  return text;
}

// Names the secrets a text holds, for a readable failure.
std::vector<std::string> leaks(const std::string& text, const std::vector<std::string>& secrets) {
  std::vector<std::string> found;
  // Shows only the first 12 characters, so "correct horse battery" is reported as "correct
  // hors..." and a failing test does not print the password whole. Empty secrets are skipped
  // because they would match in any text.
  for (const auto& s : secrets)
    if (!s.empty() && text.find(s) != std::string::npos) found.push_back(s.substr(0, 12) + "...");
  return found;
}

// Gives each test its own engine, data folder and auth manager, while one identity server serves
// the whole suite. Requests pile up on that server from test to test, so a test that counts them
// has to call clearRequests() first.
class PeerTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    SSODataManager::ClearState();
    peer.connect(eng());
    eng().application().persistentDataPath = data.path();
    eng().setPreferences(std::make_unique<engine::Preferences>(data.file("prefs.db")));
    manager = &eng().createObject("AuthManager").addComponent<AuthManager>();
    // The recorder is attached before the first frame, so no event the manager raises from then on
    // is missed. The handlers refer to this fixture's list.
    testing_support::recordAuthEvents(*manager, this, raised);
    frames(1);
  }
  // Puts in an adapter with the given credentials. Calling it again replaces them, which is how a
  // test moves from a good login to a bad one.
  void install(const std::string& user, const std::string& password) {
    manager->Install(std::make_unique<EditorAdapter>(peer.options().clientId,
                                                     GamingAPI::GamingAPIConfig::SsoBaseUrl(),
                                                     UserLoginInfoEdior{user, password}));
  }
  bool pump(const std::function<bool()>& until) { return peers::pumpUntil(eng(), until, 20); }
  bool raisedEvent(const std::string& n) const {
    return std::find(raised.begin(), raised.end(), n) != raised.end();
  }
  // Logs in with the default user; the token set afterwards.
  AuthToken_Info logIn() {
    install(kUser, kPassword);
    manager->UserInit();
    manager->Login();
    // Waits for the profile, not just the login, because the user info arrives in a later request.
    // The peer's request record is printed on failure; a later test checks that it holds no
    // secrets.
    EXPECT_TRUE(pump([&] { return raisedEvent("OnProfileAction") || raisedEvent("OnLoginFailedAction"); })) << peer.requests().dump();
    return SSODataManager::TokenInfo();
  }
  json tokenRequests() const {
    json out = json::array();
    // Matches the end of the path, so user info and logout requests are left out whatever the
    // realm prefix is.
    for (const auto& r : peer.requests())
      if (r.value("path", "").ends_with("/token")) out.push_back(r);
    return out;
  }

  // Created once before the suite's first test and released after the last. The reference below
  // can bind to it because the fixture object is constructed after SetUpTestSuite has run.
  static inline std::unique_ptr<peers::OidcPeer> shared;
  static void SetUpTestSuite() { shared = std::make_unique<peers::OidcPeer>(); }
  static void TearDownTestSuite() { shared.reset(); }

  peers::OidcPeer& peer = *shared;
  TempDir data;
  // Owned by the engine; after a test destroys its game object the pointer must not be used.
  AuthManager* manager = nullptr;
  std::vector<std::string> raised;
};

}  // namespace

TEST_F(PeerTest, PasswordGrantLogsInFetchesTheProfileAndLogsOut) {
  // Needed for the exact counts below, as earlier tests have used the same server.
  peer.clearRequests();
  AuthToken_Info set = logIn();
  EXPECT_EQ(raised, (std::vector<std::string>{"OnInitAction", "OnLoginAction", "OnProfileAction"}));
  EXPECT_TRUE(logged("Editor Initialize"));
  EXPECT_EQ(manager->States().Authentication, State::Success);
  EXPECT_EQ(manager->States().UserInformationFetch, State::Success);
  // Names and picture from the records: the access token's claims and the user info.
  EXPECT_EQ(SSODataManager::UserName(), kUser);
  EXPECT_EQ(SSODataManager::UserID(), "6a1c4c0e-0000-4000-8000-000000000001");
  EXPECT_EQ(SSODataManager::Picture(), "https://dashboard.rinkshot-prod.test/pictures/ada.png");
  EXPECT_EQ(SSODataManager::UserInfo()->name, "Ada Lovelace");
  EXPECT_FALSE(SSODataManager::RefreshToken().empty());
  // The expiry is kept as text in seconds since the epoch, so it is converted before being
  // compared with the clock.
  EXPECT_GT(std::stoll(SSODataManager::AccessTokenExpiry()), std::time(nullptr));
  ASSERT_TRUE(set.access_token());

  // The password form, field by field in its order.
  json token = tokenRequests();
  ASSERT_EQ(token.size(), 1u);
  // Arrays compare in order, so moving a form field fails here as surely as dropping one.
  EXPECT_EQ(token[0]["fields"], json({"client_id", "grant_type", "scope", "executionEvent", "username", "password"}));
  EXPECT_EQ(token[0]["grant_type"], "password");
  EXPECT_EQ(token[0]["executionEvent"], "loginUser");
  EXPECT_EQ(token[0]["scope"], "openid");
  EXPECT_EQ(token[0]["client_id"], "rinkshot-game");

  // Logout reaches the provider, which ends the login: the old token opens nothing.
  raised.clear();
  // Copied, since the logout empties the records and the token is needed afterwards to show that
  // it no longer works.
  const std::string oldToken = SSODataManager::AuthToken();
  manager->LogOut();
  // With this adapter the logout is a round trip to the server, so frames have to run before its
  // event arrives, unlike the desktop logout.
  ASSERT_TRUE(pump([&] { return raisedEvent("OnLogOutAction") || raisedEvent("OnLogOutFailedAction"); }));
  EXPECT_EQ(raised, std::vector<std::string>{"OnLogOutAction"});
  EXPECT_TRUE(logged("Logged Out Successfully."));
  EXPECT_EQ(manager->States().Authentication, State::LoggedOut);
  EXPECT_EQ(manager->States().LogOut, State::Success);
  EXPECT_FALSE(SSODataManager::IsAuthenticated());
  json logout = json::array();
  for (const auto& r : peer.requests())
    if (r.value("path", "").ends_with("/logout")) logout.push_back(r);
  ASSERT_EQ(logout.size(), 1u);
  EXPECT_EQ(logout[0]["fields"], json({"Authorization"}));
  EXPECT_EQ(logout[0]["ok"], true);

  auto after = HttpClientUtility::Get<UserInfo>(GamingAPI::GamingAPIConfig::SsoBaseUrl() +
                                                    "/realms/tessra/protocol/openid-connect/userinfo",
                                                {{"Authorization", "Bearer " + oldToken}});
  ASSERT_TRUE(pump([&] { return after->isDone(); }));
  // Both an absent result and one without a username count as refusal, whichever way the client
  // reports the server's answer.
  EXPECT_FALSE(after->result() && after->result()->username);

  // Logged out: a second logout is only logged, and from LoggedOut a login goes out again.
  engine::Log::clearCaptured();
  manager->LogOut();
  EXPECT_TRUE(logged("User is already in Logout State."));
  raised.clear();
  manager->Login();
  EXPECT_TRUE(pump([&] { return raisedEvent("OnProfileAction"); }));
}

TEST_F(PeerTest, BadOrMissingCredentials) {
  struct Case {
    const char* name;
    std::string user, password;
    // Whether a request goes out at all: an empty name or password is stopped in the client.
    bool sent;
  };
  const Case cases[] = {
      {"wrong password", kUser, "wrong horse", true},
      {"unknown user", "grace", kPassword, true},
      {"empty password", kUser, "", false},
      {"empty username", "", kPassword, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer.clearRequests();
    engine::Log::clearCaptured();
    // The previous case may have left the state at Failed, so each one starts again from
    // LoggedOut. The recorded events are cleared after this line, which keeps anything raised by
    // the change itself out of the checks.
    manager->LoginStateUpdate(State::LoggedOut);
    // A token set held from before must go when the login fails.
    SSODataManager::TokenInfo(AuthToken_Info{});
    raised.clear();
    install(c.user, c.password);
    manager->Login();
    if (c.sent) {
      ASSERT_TRUE(pump([&] { return raisedEvent("OnLoginFailedAction"); }));
      EXPECT_TRUE(logged("Data is null problem in login user"));
      EXPECT_TRUE(logged("AuthManager: Login Fail "));
      EXPECT_EQ(manager->States().Authentication, State::Failed);
      EXPECT_EQ(manager->States().Login, State::Failed);
      EXPECT_FALSE(SSODataManager::IsAuthenticated());
      // The set put in place above makes this meaningful: without it the store would have been
      // empty anyway.
      EXPECT_FALSE(SSODataManager::HasTokenInfo()) << "the token store is cleared";
      EXPECT_EQ(tokenRequests().size(), 1u);
    } else {
      // Given time, still nothing: no request, no state change, no event.
      for (int i = 0; i < 30; ++i) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_TRUE(logged("Please Enter User Name and Password for Editor Login"));
      EXPECT_TRUE(raised.empty());
      EXPECT_EQ(manager->States().Authentication, State::LoggedOut);
      EXPECT_EQ(tokenRequests().size(), 0u);
    }
  }
}

TEST_F(PeerTest, TheTokenSetIsSealedAcrossARestartAndAnOldClearValueIsStillRead) {
  logIn();
  const std::string access = SSODataManager::AuthToken();
  const std::string refresh = SSODataManager::RefreshToken();
  // The clear JSON text of the set, used both as the value to seal and, later, as the unsealed
  // value written straight into the preferences.
  const std::string text = toJsonText(SSODataManager::TokenInfo());
  ASSERT_TRUE(TokenVault::Store(eng(), text));

  struct stat st {};
  ASSERT_EQ(stat(data.file(TokenVault::kKeyFile).c_str(), &st), 0);
  // The mask strips the file type bits; what remains must be read and write for the owner and
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string stored = eng().prefs().getString(TokenVault::kPrefKey);
  EXPECT_TRUE(engine::CredentialVault::isSealed(stored));
  EXPECT_EQ(leaks(stored, {access, refresh}), std::vector<std::string>{});

  // A restart: a new engine on the same data folder.
  auto reopen = [&](auto&& body) {
    engine::Engine again;
    again.application().persistentDataPath = data.path();
    again.setPreferences(std::make_unique<engine::Preferences>(data.file("prefs.db")));
    body(again);
  };
  reopen([&](engine::Engine& e) {
    EXPECT_EQ(leaks(slurp(data.file("prefs.db")), {access, refresh}), std::vector<std::string>{});
    auto back = TokenVault::Load(e);
    ASSERT_TRUE(back);
    auto set = fromJsonText(*back, std::type_identity<AuthToken_Info>{});
    ASSERT_TRUE(set);
    EXPECT_EQ(set->access_token(), access);
    EXPECT_EQ(set->refresh_token, refresh);
    EXPECT_EQ(set->tokenParsed->username, kUser);
  });

  // Written in the clear by an earlier version: read, then kept sealed.
  eng().prefs().setString(TokenVault::kPrefKey, text);
  reopen([&](engine::Engine& e) {
    // The first load returns the clear text and replaces it with a sealed value; the second has to
    // open that sealed value and arrive at the same text.
    EXPECT_EQ(TokenVault::Load(e), text);
    EXPECT_TRUE(engine::CredentialVault::isSealed(e.prefs().getString(TokenVault::kPrefKey)));
    EXPECT_EQ(TokenVault::Load(e), text);
    // Nor is the clear copy left behind anywhere in the file.
    EXPECT_EQ(leaks(slurp(data.file("prefs.db")) + slurp(data.file("prefs.db-wal")), {access, refresh}),
              std::vector<std::string>{});
  });

  // Altered, or sealed under another installation's key: not read.
  struct Case {
    const char* name;
    std::function<void(engine::Engine&)> spoil;
  };
  const Case cases[] = {
      {"a flipped character",
       [](engine::Engine& e) {
         std::string s = e.prefs().getString(TokenVault::kPrefKey);
         // Picks B if the middle character is A, and A otherwise, so the stored value differs from
         // the original in every case.
         s[s.size() / 2] = s[s.size() / 2] == 'A' ? 'B' : 'A';
         e.prefs().setString(TokenVault::kPrefKey, s);
       }},
      {"another key", [&](engine::Engine&) { std::filesystem::remove(data.file(TokenVault::kKeyFile)); }},
  };
  for (const auto& c : cases) {
    // Sealed afresh for each case, because the one before has spoiled either the value or its key.
    TokenVault::Store(eng(), text);
    reopen([&](engine::Engine& e) {
      c.spoil(e);
      // An unreadable set comes back as no value, not as an exception, so a start can go on as if
      // nobody had logged in.
      EXPECT_FALSE(TokenVault::Load(e).has_value()) << c.name;
    });
  }
}

TEST_F(PeerTest, NothingSecretReachesTheLogOrThePreferenceFile) {
  // Every path: login, user info, sealing, restart, logout, a failed login.
  logIn();
  // Collected before the logout empties the records. The fixed password is included along with all
  // three tokens.
  std::vector<std::string> secrets = {kPassword, SSODataManager::AuthToken(), SSODataManager::RefreshToken(),
                                      *SSODataManager::TokenInfo().id_token};
  TokenVault::Store(eng(), toJsonText(SSODataManager::TokenInfo()));
  TokenVault::Load(eng());
  manager->LogOut();
  ASSERT_TRUE(pump([&] { return raisedEvent("OnLogOutAction"); }));
  install(kUser, "wrong horse");
  manager->Login();
  ASSERT_TRUE(pump([&] { return raisedEvent("OnLoginFailedAction"); }));
  // Token texts that cannot be read are reported without their text.
  AuthToken_Info bad;
  // The payload decodes to an exp that is text, the password itself, where a number belongs. An
  // error message that quoted the offending value would put the password in the log.
  bad.access_token("x." + Base64Url::Encode(std::string("{\"exp\":\"") + kPassword + "\"}") + ".y");

  // Guards against an empty pass: with capture off there would be no lines and the leak check
  // would succeed on nothing.
  ASSERT_GT(engine::Log::captured().size(), 10u);
  EXPECT_EQ(leaks(allLog(), secrets), std::vector<std::string>{});
  EXPECT_EQ(leaks(slurp(data.file("prefs.db")) + slurp(data.file("prefs.db-wal")), secrets),
            std::vector<std::string>{});
  // The peer's own record must hold no secrets either, because failing tests print it.
  EXPECT_EQ(leaks(peer.requests().dump(), secrets), std::vector<std::string>{});
}

TEST_F(PeerTest, AManagerGoneMidLoginIsNeverCalledBack) {
  install(kUser, kPassword);
  manager->Login();
  // The login request is still under way here. Its answer arrives for a manager that no longer
  // exists and must reach neither the event handlers nor the login records.
  eng().destroy(manager->gameObject());
  frames(1);
  // Sixty rounds of 5 ms leave at least 300 ms for the late answer to come in.
  for (int i = 0; i < 60; ++i) {
    frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(raised.empty());
  EXPECT_FALSE(SSODataManager::IsAuthenticated());
}

TEST_F(PeerTest, TheIdentityHostGoesToItsServerBesideTheBackendsCatchAll) {
  // The backend maps every host to itself; the identity host still reaches this server.
  peers::BackendPeer backend;
  backend.connect(eng());
  // Connected again after the backend, with the backend's CA file handed along so that
  // certificates of both servers can be verified.
  peer.connect(eng(), {backend.caFile()});
  logIn();
  EXPECT_EQ(manager->States().UserInformationFetch, State::Success);
  // No sign-on request may end up at the backend, even though its mapping covers every host.
  EXPECT_EQ(backend.requests().size(), 0u);
}

TEST_F(PeerTest, OpenUrlRunsTheBrowserCommandWithoutAShell) {
  const std::string out = data.file("opened.txt");
  // The address arrives as one argument; a shell would have run what it holds.
  eng().application().setBrowserCommand({"/bin/sh", "-c", "printf '%s' \"$1\" > '" + out + "'", "browser"});
  // Holds an ampersand, a semicolon, a command substitution and backticks. Passed through a shell,
  // it would create the file "ran", whose absence is checked below.
  const std::string url = "https://x.test/a?b=1&c=$(touch " + data.file("ran") + ");d=`id`";
  install(kUser, kPassword);
  manager->OpenUrl(url);
  // Waits for the full length, since the file exists before its content has been written.
  EXPECT_TRUE(pump([&] { return slurp(out).size() == url.size(); }));
  EXPECT_EQ(slurp(out), url);
  EXPECT_FALSE(std::filesystem::exists(data.file("ran")));
  EXPECT_EQ(eng().application().openedURLs().back(), url);
}

// ---------------------------------------------------------------- settings

TEST(DeveloperLogin, TheFileMustBeTheOwnersAloneAndIsNeverLogged) {
  engine::Log::setEcho(false);
  engine::Log::setCapture(true);
  TempDir dir;
  const std::string secret = "s3cret-pass";
  struct Case {
    const char* name;
    std::string contents;
    // Zero means that no file is written, which gives the missing-file case.
    mode_t mode;
    bool ok;
    std::string line;
  };
  const std::string good = json{{"username", "dev"}, {"password", secret}}.dump();
  const Case cases[] = {
      {"owner only", good, 0600, true, ""},
      {"owner read only", good, 0400, true, ""},
      {"group may read", good, 0640, false, "is readable by other users"},
      {"anyone may read", good, 0604, false, "is readable by other users"},
      {"not JSON", "{\"password\": \"" + secret, 0600, false, "is not a JSON object"},
      {"password not a text", json{{"username", "dev"}, {"password", 5}}.dump(), 0600, false,
       "is not a JSON object"},
      {"missing", "", 0, false, "does not exist"},
  };
  for (const auto& c : cases) {
    engine::Log::clearCaptured();
    const std::string path = dir.file(std::string(c.name) + ".json");
    if (c.mode) {
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // the mode changes. With 0400 set first, an ordinary user could no longer write the file.
      std::ofstream(path) << c.contents;
      chmod(path.c_str(), c.mode);
    }
    UserLoginInfoEdior login;
    EXPECT_EQ(EditorAdapter::ReadLoginFile(path, login), c.ok) << c.name;
    // A refused file must leave the login untouched, even where its JSON was valid and only the
    // mode was wrong.
    EXPECT_EQ(login.password, c.ok ? secret : "") << c.name;
    if (!c.ok) {
      // Exactly one line per refusal, and it has to give both the reason and the path.
      ASSERT_EQ(engine::Log::captured().size(), 1u) << c.name;
      EXPECT_NE(engine::Log::captured()[0].text.find(c.line), std::string::npos) << c.name;
      EXPECT_NE(engine::Log::captured()[0].text.find(path), std::string::npos) << c.name;
    }
    EXPECT_EQ(allLog().find(secret), std::string::npos) << c.name;
  }
}

TEST(SSOSettingsTest, DefaultsOverridesAndNamedErrors) {
  auto s = SSOSettings::fromJson(json::object());
  EXPECT_EQ(s.clientId, "rinkshot-game");
  EXPECT_EQ(s.browser, std::vector<std::string>{"xdg-open"});
  // Tells the built-in xdg-open apart from a command set in the file; the desktop fixture hands
  // the browser to the application only in the second case.
  EXPECT_FALSE(s.browserGiven);
  s = SSOSettings::fromJson({{"clientId", "c"}, {"developerLogin", "d.json"}, {"browser", {"firefox", "--new-tab"}}});
  EXPECT_EQ(s.clientId, "c");
  EXPECT_EQ(s.developerLogin, "d.json");
  EXPECT_EQ(s.browser, (std::vector<std::string>{"firefox", "--new-tab"}));
  struct Case {
    json section;
    std::string error;
  };
  const Case cases[] = {
      {{{"clientId", 3}}, "sso.clientId: must be a string"},
      {{{"clientId", ""}}, "sso.clientId: must not be empty"},
      {{{"developerLogin", false}}, "sso.developerLogin: must be a string"},
      {{{"browser", "xdg-open"}}, "sso.browser: must be a non-empty list"},
      {{{"browser", json::array()}}, "sso.browser: must be a non-empty list"},
      {{{"browser", {"a", ""}}}, "sso.browser: must be a non-empty list"},
  };
  for (const auto& c : cases) {
    try {
      SSOSettings::fromJson(c.section);
      // Reached only when nothing was thrown. It records a failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.section.dump();
    } catch (const engine::SettingsError& e) {
      // rfind with position 0 tests for a prefix, so a message may go on after the expected words,
      // for example with the offending value.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
  // A relative developer login is found beside the settings file.
  TempDir dir;
  std::ofstream(dir.file("settings.json")) << R"({"sso": {"developerLogin": "login.json"}})";
  engine::Settings::load(dir.file("settings.json"));
  EXPECT_EQ(SSOSettings::fromSettingsFile().developerLogin, dir.file("login.json"));
  // The settings are global and would otherwise reach the tests that follow.
  engine::Settings::reset();
}

// ---------------------------------------------------------------- the game binary

namespace {

// What one run left behind: exitCode is -1 if the process did not exit by itself, and report is a
// discarded JSON value if its file was missing or unreadable.
struct GameRun {
  int exitCode;
  json report;
  std::string log;
};

GameRun runGame(const std::string& args, const TempDir& dir) {
  // Both display variables are removed, so the run cannot lean on a desktop session that happens
  // to be there. Standard error goes to a file for failure messages and for the leak check.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " RINKSHOT_BINARY " " + args + " --data-dir " +
                    dir.file("data") + " --report " + dir.file("r.json") + " --log " + dir.file("game.log") +
                    " >/dev/null 2>" + dir.file("stderr.txt");
  int status = std::system(cmd.c_str());
  GameRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, json(), slurp(dir.file("game.log"))};
  // The false argument turns parse exceptions off, so a missing report is caught by the
  // is_object() check and does not abort the test.
  r.report = json::parse(slurp(dir.file("r.json")), nullptr, false);
  return r;
}

}  // namespace

TEST(GameBinaryLogin, HeadlessLoginReportsTheUserOrRunsOnAfterAFailure) {
  // The whole game: the identity server and the reference backend beside it.
  peers::OidcPeer peer;
  peers::BackendPeer backend;
  struct Case {
    const char* name;
    std::string password;
    std::string login, user;
  };
  const Case cases[] = {{"developer login", kPassword, "Success", kUser},
                        {"wrong password", "wrong horse", "Failed", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string settings = peer.writeGameSettings(dir.path(), kUser, c.password, &backend);
    GameRun r = runGame("--headless --seconds 30 --login --settings " + settings, dir);
    // A refused login is no reason to exit with an error, so both cases expect 0 and differ only
    // in the report.
    ASSERT_EQ(r.exitCode, 0) << slurp(dir.file("stderr.txt"));
    ASSERT_TRUE(r.report.is_object());
    EXPECT_EQ(r.report["login"], c.login) << r.log;
    EXPECT_EQ(r.report["user"], c.user);
    // The game went on to the menu either way.
    EXPECT_EQ(r.report["sceneName"], "MainMenu");
    EXPECT_EQ(r.report["errors"], 0) << r.log;
    EXPECT_NE(r.log.find("AuthManager: Login State is " + c.login), std::string::npos);
    // No token (a JWT begins "eyJ") and no password in its log or its preferences.
    const std::string files = r.log + slurp(dir.file("stderr.txt")) + slurp(dir.file("data/prefs.db")) +
                              slurp(dir.file("data/prefs.db-wal"));
    // "eyJ" is how base64 writes the start of a JSON object, so searching for it finds a token
    // without knowing its value.
    EXPECT_EQ(leaks(files, {"eyJ", c.password}), std::vector<std::string>{});
  }
  // Without --login nobody logs in.
  TempDir dir;
  GameRun r = runGame("--headless --seconds 5 --settings " + peer.writeGameSettings(dir.path(), kUser, kPassword, &backend),
                      dir);
  // The report says "Failed" also when no login was tried. That is why the cases above look for
  // the manager's own log line too.
  EXPECT_EQ(r.report["login"], "Failed");
  EXPECT_EQ(r.report["user"], "");
}
