// The Android adapter on the engine's Android interop, against an in-process
// stand-in for the OpenID plug-in that answers through messages by name.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SSO/AndroidAdapter.h"
#include "SSO/AuthManager.h"
#include "engine/android.h"
#include "engine/engine.h"
#include "tests/peers/openid_plugin.h"
#include "tests/support/runner.h"

using Tessra::SSO::AndroidAdapter;
using Tessra::SSO::AuthManager;
using Tessra::SSO::State;

namespace {

class AndroidAdapterTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    build([&](engine::Engine& e) {
      auto& root = e.createObject("GamingAPIController");
      manager_ = &e.createObject("AuthManager", &root).addComponent<AuthManager>();
    });
  }
  AuthManager& manager() { return *manager_; }
  peers::OpenIdPluginStandIn plugin;

 private:
  AuthManager* manager_ = nullptr;
};

TEST_F(AndroidAdapterTest, TheConfigurationTextIsExact) {
  eng().application().identifier = "com.rinkshot.game";
  AndroidAdapter adapter("rinkshot-game", "https://sso.rinkshot-prod.test");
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
    engine::Log::clearCaptured();
    int inits = 0;
    manager().OnInitAction.add(this, [&] { ++inits; });
    manager().InitializeAuthObjects("rinkshot-game", "https://sso.rinkshot-prod.test");
    EXPECT_TRUE(logged("AuthManager: Creating android object"));
    EXPECT_TRUE(logged("Auth object is type of android and not null"));
    manager().UserInit();
    EXPECT_TRUE(logged("AndroidAdapter: Initialization call"));
    EXPECT_TRUE(logged(c.line));
    EXPECT_EQ(plugin.methods(), c.methods);
    EXPECT_EQ(plugin.configValue("client_id"), "rinkshot-game");
    frames(2);
    // The plug-in's answer reaches InitCallback by name; without a stored login it
    // reports nothing more (six characters or fewer).
    EXPECT_EQ(inits, c.valid ? 1 : 0);
    if (c.valid) {
      EXPECT_EQ(plugin.state().calls.back().args,
                (std::vector<std::string>{"AuthManager", "InitCallback", "InitFallback"}));
      EXPECT_TRUE(logged("AuthManager: Null string or empty data"));
    }
    manager().OnInitAction.remove(this);
  }
}

TEST_F(AndroidAdapterTest, EachRequestHandsThePlugInTheNamesOfItsResults) {
  manager().InitializeAuthObjects("rinkshot-game", "https://sso.rinkshot-prod.test");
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
    plugin.state().calls.clear();
    c.call();
    EXPECT_TRUE(logged(c.line));
    ASSERT_FALSE(plugin.state().calls.empty());
    EXPECT_EQ(plugin.state().calls.back().method, c.method);
    EXPECT_EQ(plugin.state().calls.back().args, c.args);
  }
  plugin.state().calls.clear();
  EXPECT_FALSE(adapter->IsAuthenticated());
  EXPECT_EQ(plugin.methods(), std::vector<std::string>{"isAuthorized"});
  plugin.state().calls.clear();
  adapter->RegisterEvent("AuthManager", {}, {});
  EXPECT_TRUE(plugin.state().calls.empty());
}

TEST_F(AndroidAdapterTest, WithoutANetworkNothingIsSetUpOrOpened) {
  eng().application().reachability = engine::Reachability::NotReachable;
  manager().InitializeAuthObjects("rinkshot-game", "https://sso.rinkshot-prod.test");
  manager().UserInit();
  EXPECT_TRUE(logged("AndroidAdapter: No Internet Accesss"));
  manager().OpenUrl("https://dashboard.rinkshot-prod.test/claim");
  manager().Login();
  EXPECT_TRUE(plugin.state().calls.empty());
  // With the network back, requests still need the set-up that never happened.
  eng().application().reachability = engine::Reachability::ViaLocalArea;
  manager().Login();
  EXPECT_TRUE(plugin.state().calls.empty());
}

TEST(AndroidInterop, ClassesByNameObjectsStaticsAndFields) {
  namespace android = engine::android;
  EXPECT_THROW(android::JavaClass("com.nowhere.Missing"), android::JavaError);
  android::JavaClass player(android::kPlayerClass);
  auto activity = android::asObject(player.getStatic(android::kCurrentActivityField));
  EXPECT_NE(activity, nullptr);
  EXPECT_THROW(player.getStatic("nothing"), android::JavaError);
  EXPECT_THROW(player.callStatic("nothing"), android::JavaError);
  EXPECT_THROW(android::asText(player.getStatic(android::kCurrentActivityField)), android::JavaError);
  player.release();
  EXPECT_THROW(player.getStatic(android::kCurrentActivityField), android::JavaError);
}

}  // namespace
