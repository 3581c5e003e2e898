// The Android adapter on the engine's Android interop, against an in-process
// stand-in for the OpenID plug-in that answers through messages by name.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SSO/AndroidAdapter.h"
#include "SSO/AuthManager.h"
#include "SSO/EditorAdapter.h"
#include "SSO/SSODataManager.h"
#include "engine/android.h"
#include "engine/engine.h"
#include "tests/SSO/auth_events.h"
#include "tests/peers/backend_peer.h"
#include "tests/peers/oidc_peer.h"
#include "tests/peers/openid_plugin.h"
#include "tests/support/runner.h"

using Tessra::SSO::AndroidAdapter;
using Tessra::SSO::AuthManager;
using Tessra::SSO::SSODataManager;
using Tessra::SSO::State;

namespace {

class AndroidAdapterTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    build([&](engine::Engine& e) {
      auto& root = e.createObject("GamingAPIController");
      // The object's name is part of the contract: the adapter passes "AuthManager" to the plug-in
      // as the receiver of its answers, and the expected argument lists below contain the same
      // text.
      manager_ = &e.createObject("AuthManager", &root).addComponent<AuthManager>();
    });
  }
  AuthManager& manager() { return *manager_; }
  peers::OpenIdPluginStandIn plugin;

 private:
  AuthManager* manager_ = nullptr;
};

TEST_F(AndroidAdapterTest, TheConfigurationTextIsExact) {
  // Both redirect addresses derive from this identifier: "com.rinkshot.game" followed by
  // ":/oauth2redirect".
  eng().application().identifier = "com.rinkshot.game";
  AndroidAdapter adapter("rinkshot-game", "https://sso.rinkshot-prod.test");
  // The whole text is compared, so key order and spacing count as well as values. The endpoints
  // are the base address plus a path under /realms/tessra, while discovery_uri stays empty.
  EXPECT_EQ(adapter.ConfigurationText(),
            "{\"client_id\":\"rinkshot-game\","
            "\"redirect_uri\":\"com.rinkshot.game:/oauth2redirect\","
            "\"end_session_redirect_uri\":\"com.rinkshot.game:/oauth2redirect\","
            "\"authorization_scope\":\"openid email profile\","
            "\"discovery_uri\":\"\","
            "\"authorization_endpoint_uri\":\"https://sso.rinkshot-prod.test/realms/tessra/protocol/openid-connect/auth\","
            "\"token_endpoint_uri\":\"https://sso.rinkshot-prod.test/realms/tessra/protocol/openid-connect/token\","
            "\"end_session_endpoint\":\"https://sso.rinkshot-prod.test/realms/tessra/protocol/openid-connect/logout\","
            "\"registration_endpoint_uri\":\"https://sso.rinkshot-prod.test/realms/tessra/clients-registrations/openid-connect\","
            "\"user_info_endpoint_uri\":\"https://sso.rinkshot-prod.test/realms/tessra/protocol/openid-connect/userinfo\","
            "\"https_required\":true}");
}

// The three cases follow the set-up sequence as far as it gets. A changed configuration adds
// discardOldState before initAppAuth, and an invalid one stops after isValid, so no answer is ever
// requested.
TEST_F(AndroidAdapterTest, InitialisationSetsThePlugInUpAndAnswersThroughTheManager) {
  struct Case {
    const char* name;
    bool valid, changed;
    std::vector<std::string> methods;
    const char* line;
  } cases[] = {
      {"valid", true, false,
       {"setConfigValues", "init", "isValid", "hasConfigurationChanged", "initAppAuth"},
       "AndroidAdapter: Initialization is valid"},
      {"changed", true, true,
       {"setConfigValues", "init", "isValid", "hasConfigurationChanged", "discardOldState",
        "initAppAuth"},
       "AndroidAdapter: Initialization is valid"},
      {"not valid", false, false, {"setConfigValues", "init", "isValid"},
       "AndroidAdapter:App is not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plugin.state() = {};
    plugin.state().valid = c.valid;
    plugin.state().configurationChanged = c.changed;
    // Two cases expect the same log line, so without clearing, the "changed" case could pass on
    // text left by the "valid" one.
    engine::Log::clearCaptured();
    int inits = 0;
    // The listener is registered under this fixture and holds a reference to a counter local to
    // the loop body. It has to be removed before the iteration ends, or the next case would call
    // into a dead variable.
    manager().OnInitAction.add(this, [&] { ++inits; });
    manager().InitializeAuthObjects("rinkshot-game", "https://sso.rinkshot-prod.test");
    EXPECT_TRUE(logged("AuthManager: Creating android object"));
    EXPECT_TRUE(logged("Auth object is type of android and not null"));
    manager().UserInit();
    EXPECT_TRUE(logged("AndroidAdapter: Initialization call"));
    EXPECT_TRUE(logged(c.line));
    // Checked before any frame runs, so the whole sequence must happen inside UserInit itself.
    EXPECT_EQ(plugin.methods(), c.methods);
    EXPECT_EQ(plugin.configValue("client_id"), "rinkshot-game");
    frames(2);
    // The plug-in's answer reaches InitCallback by name; without a stored login it
    // reports nothing more (six characters or fewer).
    EXPECT_EQ(inits, c.valid ? 1 : 0);
    if (c.valid) {
      // In the valid cases initAppAuth is the last call, so its arguments are at the back: the
      // receiver, then the success and failure method names.
      EXPECT_EQ(plugin.state().calls.back().args,
                (std::vector<std::string>{"AuthManager", "InitCallback", "InitFallback"}));
      EXPECT_TRUE(logged("AuthManager: Null string or empty data"));
    }
    manager().OnInitAction.remove(this);
  }
}

TEST_F(AndroidAdapterTest, EachRequestHandsThePlugInTheNamesOfItsResults) {
  manager().InitializeAuthObjects("rinkshot-game", "https://sso.rinkshot-prod.test");
  // The set-up has to come first, because requests made without it never reach the plug-in.
  manager().UserInit();
  auto* adapter = manager().AuthService();
  ASSERT_NE(adapter, nullptr);
  struct Case {
    std::function<void()> call;
    const char* line;
    const char* method;
    std::vector<std::string> args;
  } cases[] = {
      {[&] { manager().Login(); }, "AndroidAdapter: Login function call", "login",
       {"AuthManager", "UserLoginCallback", "UserLoginFallback"}},
      {[&] { manager().LoadUserInfo(); }, "AndroidAdapter: Load User Information function call",
       "getUserProfile", {"AuthManager", "UserInfoCallback", "UserInfoFallback"}},
      {[&] { manager().RefreshToken(); }, "AndroidAdapter: Refresh Token function call",
       "refreshToken", {"AuthManager", "TokenRefreshCallback", "TokenRefreshFallback"}},
      {[&] { manager().LogOut(); }, "AndroidAdapter: logout call", "endUserSession",
       {"AuthManager", "LogoutCallback", "LogoutFallback"}},
      {[&] {
         // Called on the adapter directly. Two result names go in, but the plug-in is expected to
         // get only the receiver and the first, so the fallback name is not forwarded.
         adapter->GetToken("AuthManager", manager().Result("TokenCallBack"),
                           manager().Result("TokenFallBack"));
       },
       "AndroidAdapter: Get Token function call", "getToken",
       {"AuthManager", "TokenCallBack"}},
      {[&] { manager().OpenUrl("https://dashboard.rinkshot-prod.test/claim"); },
       "AndroidAdapter: Open url function call", "openWebURL",
       {"https://dashboard.rinkshot-prod.test/claim"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    // Clearing here makes the last recorded call belong to this case.
    plugin.state().calls.clear();
    c.call();
    EXPECT_TRUE(logged(c.line));
    // Stops the test before back() is used on an empty list, which would be undefined behaviour.
    ASSERT_FALSE(plugin.state().calls.empty());
    EXPECT_EQ(plugin.state().calls.back().method, c.method);
    EXPECT_EQ(plugin.state().calls.back().args, c.args);
  }
  plugin.state().calls.clear();
  // The answer comes from asking the plug-in, as the single isAuthorized call shows, and is false
  // because no login has been completed.
  EXPECT_FALSE(adapter->IsAuthenticated());
  EXPECT_EQ(plugin.methods(), std::vector<std::string>{"isAuthorized"});
  plugin.state().calls.clear();
  // Registering events is accepted but makes no plug-in call.
  adapter->RegisterEvent("AuthManager", {}, {});
  EXPECT_TRUE(plugin.state().calls.empty());
}

TEST_F(AndroidAdapterTest, WithoutANetworkNothingIsSetUpOrOpened) {
  // Set before the adapter is created and initialised, so the whole set-up runs offline.
  eng().application().reachability = engine::Reachability::NotReachable;
  manager().InitializeAuthObjects("rinkshot-game", "https://sso.rinkshot-prod.test");
  manager().UserInit();
  EXPECT_TRUE(logged("AndroidAdapter: No Internet Accesss"));
  manager().OpenUrl("https://dashboard.rinkshot-prod.test/claim");
  manager().Login();
  // One check covers set-up, opening a page and logging in: none of them got as far as the
  // plug-in.
  EXPECT_TRUE(plugin.state().calls.empty());
  // With the network back, requests still need the set-up that never happened.
  eng().application().reachability = engine::Reachability::ViaLocalArea;
  manager().Login();
  EXPECT_TRUE(plugin.state().calls.empty());
}

TEST(AndroidInterop, ClassesByNameObjectsStaticsAndFields) {
  namespace android = engine::android;
  // An unknown class name fails in the constructor, not at the first use.
  EXPECT_THROW(android::JavaClass("com.nowhere.Missing"), android::JavaError);
  android::JavaClass player(android::kPlayerClass);
  auto activity = android::asObject(player.getStatic(android::kCurrentActivityField));
  EXPECT_NE(activity, nullptr);
  EXPECT_THROW(player.getStatic("nothing"), android::JavaError);
  EXPECT_THROW(player.callStatic("nothing"), android::JavaError);
  // Conversions check the type: the activity is an object, so reading it as text throws instead of
  // giving an empty string.
  EXPECT_THROW(android::asText(player.getStatic(android::kCurrentActivityField)), android::JavaError);
  // Release comes last because the handle is unusable afterwards. The same field that was read
  // successfully above now throws.
  player.release();
  EXPECT_THROW(player.getStatic(android::kCurrentActivityField), android::JavaError);
}

// ---- against the identity server ----

class AndroidPeerTest : public testing_support::EngineFixture {
 protected:
  // One server serves the whole suite. It is created before the first fixture object, which the
  // reference member below relies on when it binds.
  static void SetUpTestSuite() { shared = std::make_unique<peers::OidcPeer>(); }
  static void TearDownTestSuite() { shared.reset(); }
  void SetUp() override {
    // The login data is static and outlives each fixture, so it is cleared before and after every
    // test.
    SSODataManager::ClearState();
    peer.connect(eng());
    build([&](engine::Engine& e) {
      auto& root = e.createObject("GamingAPIController");
      manager = &e.createObject("AuthManager", &root).addComponent<AuthManager>();
    });
    testing_support::recordAuthEvents(*manager, this, raised,
                                      {"init", "init failed", "login", "login failed", "profile",
                                       "profile failed", "logout", "logout failed"});
    // The plug-in signs in as the same user that the password grant uses, which is what makes the
    // two results comparable.
    const auto user = peers::OidcPeer::defaultUsers()[0];
    plugin.state().username = user["username"];
    plugin.state().password = user["password"];
  }
  void TearDown() override {
    // The clearing comes after the engine has been torn down, so anything stored during teardown
    // is wiped too.
    EngineFixture::TearDown();
    SSODataManager::ClearState();
  }
  // Steps until the events raised so far end with `last`.
  bool until(const std::string& last) {
    // Looks only at the newest event and returns at the first match, so callers must empty the
    // list first and run extra frames to catch late events.
    return peers::pumpUntil(eng(), [&] { return !raised.empty() && raised.back() == last; }, 20);
  }

  static inline std::unique_ptr<peers::OidcPeer> shared;
  peers::OidcPeer& peer = *shared;
  peers::OpenIdPluginStandIn plugin;
  AuthManager* manager = nullptr;
  std::vector<std::string> raised;
};

TEST_F(AndroidPeerTest, LoginRefreshAndLogoutEndLikeThePasswordGrant) {
  const auto user = peers::OidcPeer::defaultUsers()[0];
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> events;  // raised by the step, in order
    State login, authentication, logout;
  };
  // The same steps through the plug-in and through the password grant.
  for (bool android : {true, false}) {
    SCOPED_TRACE(android ? "Android plug-in" : "password grant");
    SSODataManager::ClearState();
    // Both passes use one manager. Without this reset the second would start with the first one's
    // Success and LoggedOut, while its init step expects Failed throughout.
    manager->MutableStates() = {};
    if (android)
      manager->InitializeAuthObjects(peer.options().clientId, peer.baseUrl());
    else
      manager->Install(std::make_unique<Tessra::SSO::EditorAdapter>(
          peer.options().clientId, peer.baseUrl(),
          Tessra::SSO::UserLoginInfoEdior{user["username"], user["password"]}));
    std::string firstToken;
    // The steps depend on their order, each starting from the state the last one left. After init
    // all three states read Failed, since nothing has succeeded yet. After logout Login still
    // reads Success, and only Authentication shows that the session ended.
    Step steps[] = {
        {"init", [&] { manager->UserInit(); }, {"init"}, State::Failed, State::Failed, State::Failed},
        {"login", [&] { manager->Login(); }, {"login", "profile"}, State::Success, State::Success,
         State::Failed},
        {"logout", [&] { manager->LogOut(); }, {"logout"}, State::Success, State::LoggedOut,
         State::Success},
    };
    for (auto& s : steps) {
      SCOPED_TRACE(s.name);
      raised.clear();
      s.act();
      ASSERT_TRUE(until(s.events.back())) << ::testing::PrintToString(raised);
      // A few more frames let a surplus event arrive, so the exact comparison below would catch
      // it.
      frames(3);
      EXPECT_EQ(raised, s.events);
      EXPECT_EQ(manager->States().Login, s.login);
      EXPECT_EQ(manager->States().Authentication, s.authentication);
      EXPECT_EQ(manager->States().LogOut, s.logout);
      if (std::string(s.name) == "login") {
        EXPECT_TRUE(SSODataManager::IsAuthenticated());
        EXPECT_EQ(SSODataManager::UserName(), user["username"]);
        EXPECT_EQ(manager->States().UserInformationFetch, State::Success);
        firstToken = SSODataManager::AuthToken();
        if (android) {
          // A refresh through the plug-in: a new access token, the same player.
          raised.clear();
          // A refresh raises "login" and "profile" again, just as a first login does. The list was
          // emptied beforehand, otherwise the wait would end at once on the old "profile".
          manager->RefreshToken();
          ASSERT_TRUE(until("profile"));
          EXPECT_EQ(raised, (std::vector<std::string>{"login", "profile"}));
          EXPECT_NE(SSODataManager::AuthToken(), firstToken);
          EXPECT_EQ(SSODataManager::UserName(), user["username"]);
        }
      }
    }
    // Logging out must also remove the stored token, for either adapter.
    EXPECT_FALSE(SSODataManager::IsAuthenticated());
    EXPECT_EQ(SSODataManager::AuthToken(), "");
  }
  // The plug-in reached the identity server's token, user-info and logout endpoints.
  std::vector<std::string> paths;
  for (auto& r : peer.requests()) paths.push_back(r.value("path", ""));
  // Compares only the end of each path, so whatever comes before /realms does not matter.
  auto has = [&](const std::string& end) {
    return std::any_of(paths.begin(), paths.end(), [&](auto& p) { return p.ends_with(end); });
  };
  EXPECT_TRUE(has("/realms/tessra/protocol/openid-connect/token"));
  EXPECT_TRUE(has("/realms/tessra/protocol/openid-connect/userinfo"));
  EXPECT_TRUE(has("/realms/tessra/protocol/openid-connect/logout"));
}

}  // namespace
