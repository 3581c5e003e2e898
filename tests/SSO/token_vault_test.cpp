// The token set at rest in a real desktop keyring (gnome-keyring-daemon on a private
// session bus): kept there across a restart with only a marker in the preference
// store, removed at logout, earlier clear and sealed values moved in, and a keyring
// that is gone or hangs on a later start; without a keyring that answers (no bus, a
// bus that never answers) the sealed form, with one line. Every other test runs
// without a keyring, so sso_peer_test covers the sealed form itself.
//
// Each test wants a process of its own, as CTest runs them: GLib keeps the first
// session bus a process reached for as long as libsecret holds on to it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SSO/StandAloneAdapter.h"
#include "SSO/TokenVault.h"
#include "engine/credentials.h"
#include "engine/engine.h"
#include "engine/keyring.h"
#include "engine/log.h"
#include "tests/peers/keyring_peer.h"
#include "tests/support/runner.h"

using Tessra::SSO::TokenVault;

namespace {

const std::string kAccess = "eyJhbGciOiJSUzI1NiJ9.access-token-text.sig";
const std::string kRefresh = "eyJhbGciOiJIUzI1NiJ9.refresh-token-text.sig";
const std::string kSet =
    "{\"access_token\":\"" + kAccess + "\",\"refresh_token\":\"" + kRefresh + "\"}";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TokenVaultKeyringTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    peer.use();
    // This keyring answers; generous for a loaded machine.
    engine::Keyring::setTimeout(std::chrono::seconds(30));
    eng().application().persistentDataPath = data.path();
    eng().setPreferences(std::make_unique<engine::Preferences>(data.file("prefs.db")));
    engine::Log::setCapture(true);
    engine::Log::clearCaptured();
  }
  void TearDown() override {
    engine::Keyring::setTimeout(std::chrono::milliseconds(1500));
    EngineFixture::TearDown();
  }

  // A restart: a new engine on the same data folder.
  void restart(const std::function<void(engine::Engine&)>& body) {
    engine::Engine again;
    again.application().persistentDataPath = data.path();
    again.setPreferences(std::make_unique<engine::Preferences>(data.file("prefs.db")));
    body(again);
  }

  std::vector<std::string> inKeyring() const {
    return peer.secretsOf(std::filesystem::canonical(data.path()).string());
  }
  // The preference file and its write-ahead log, as bytes.
  std::string preferenceFiles() const {
    return slurp(data.file("prefs.db")) + slurp(data.file("prefs.db-wal"));
  }
  bool tokenTextIn(const std::string& bytes) const {
    return bytes.find(kAccess) != std::string::npos || bytes.find(kRefresh) != std::string::npos;
  }

  peers::KeyringPeer peer;
  testing_support::TempDir data;
};

TEST_F(TokenVaultKeyringTest, TheTokenSetLivesInTheKeyringAcrossARestartAndLogoutRemovesIt) {
  ASSERT_TRUE(TokenVault::Store(eng(), kSet));
  EXPECT_EQ(eng().prefs().getString(TokenVault::kPrefKey), TokenVault::kInKeyring);
  EXPECT_EQ(inKeyring(), std::vector<std::string>{kSet});
  EXPECT_FALSE(std::filesystem::exists(data.file(TokenVault::kKeyFile)))
      << "no sealing key is needed";

  restart([&](engine::Engine& e) {
    EXPECT_FALSE(tokenTextIn(preferenceFiles()));
    EXPECT_TRUE(TokenVault::Has(e));
    EXPECT_EQ(TokenVault::Load(e), kSet);
    // A refreshed set replaces the entry.
    ASSERT_TRUE(TokenVault::Store(e, "{\"access_token\":\"newer\"}"));
    EXPECT_EQ(inKeyring(), std::vector<std::string>{"{\"access_token\":\"newer\"}"});

    // Logging out (the desktop login's logout) removes the entry too.
    // The newest engine is the current one.
    Tessra::SSO::StandAloneAdapter adapter(8000, "rinkshot-game", "https://sso.test",
                                           "https://relay.test/");
    bool done = false;
    adapter.LogOutUser(
        "", Tessra::SSO::AuthResult("done", [&](const std::string&) { done = true; }), {});
    EXPECT_TRUE(done);
    EXPECT_FALSE(TokenVault::Has(e));
    EXPECT_TRUE(inKeyring().empty());
    EXPECT_FALSE(TokenVault::Load(e));
  });
  EXPECT_FALSE(tokenTextIn(preferenceFiles()));
  EXPECT_FALSE(tokenTextIn([] {
    std::string all;
    for (const auto& l : engine::Log::captured()) all += l.text + "\n";
    return all;
  }()));
}

TEST_F(TokenVaultKeyringTest, AClearOrSealedValueFromEarlierIsMovedIntoTheKeyring) {
  struct Case {
    const char* name;
    std::function<std::string()> earlier;  // what an earlier run left in the store
  };
  const Case cases[] = {
      {"clear JSON from an earlier version", [] { return kSet; }},
      {"sealed while no keyring answered",
       [&] {
         return *engine::CredentialVault(data.file(TokenVault::kKeyFile))
                     .seal(kSet, TokenVault::kPrefKey);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eng().prefs().setString(TokenVault::kPrefKey, c.earlier());
    restart([&](engine::Engine& e) {
      EXPECT_EQ(TokenVault::Load(e), kSet);
      EXPECT_EQ(e.prefs().getString(TokenVault::kPrefKey), TokenVault::kInKeyring);
      EXPECT_EQ(inKeyring(), std::vector<std::string>{kSet});
      EXPECT_FALSE(tokenTextIn(preferenceFiles())) << "no copy left in the file";
    });
    restart([&](engine::Engine& e) { EXPECT_EQ(TokenVault::Load(e), kSet); });
    TokenVault::Delete(eng());
    EXPECT_TRUE(inKeyring().empty());
  }
}

TEST_F(TokenVaultKeyringTest, AKeyringGoneOnALaterStartMeansLoggingInAgain) {
  ASSERT_TRUE(TokenVault::Store(eng(), kSet));
  peer.stopKeyring();
  restart([&](engine::Engine& e) {
    EXPECT_FALSE(TokenVault::Load(e));
    EXPECT_TRUE(engine::Log::contains(
        "TokenVault: the stored login is in the desktop keyring, which does not answer"));
    EXPECT_TRUE(TokenVault::Has(e)) << "the marker stays: the login is back with the keyring";
    // Logging in again keeps the new set sealed instead.
    ASSERT_TRUE(TokenVault::Store(e, kSet));
    EXPECT_TRUE(engine::CredentialVault::isSealed(e.prefs().getString(TokenVault::kPrefKey)));
    EXPECT_EQ(TokenVault::Load(e), kSet);
  });
  EXPECT_FALSE(tokenTextIn(preferenceFiles()));
}

TEST_F(TokenVaultKeyringTest, AnEntryRemovedFromTheKeyringMeansLoggingInAgain) {
  ASSERT_TRUE(TokenVault::Store(eng(), kSet));
  // As the user would in the keyring's own manager.
  ASSERT_EQ(engine::Keyring(std::filesystem::canonical(data.path()).string())
                .remove(TokenVault::kPrefKey)
                .status,
            engine::Keyring::Status::Ok);
  restart([&](engine::Engine& e) {
    EXPECT_FALSE(TokenVault::Load(e));
    EXPECT_TRUE(engine::Log::contains(
        "TokenVault: the stored login is no longer in the desktop keyring; log in again"));
    EXPECT_FALSE(TokenVault::Has(e));
  });
}

TEST_F(TokenVaultKeyringTest, AKeyringThatHangsIsLeftAtTheTimeLimit) {
  ASSERT_TRUE(TokenVault::Store(eng(), kSet));
  peer.pauseKeyring();
  // The game's own limit now: the keyring still owns its name and answers nothing.
  engine::Keyring::setTimeout(std::chrono::milliseconds(1500));
  restart([&](engine::Engine& e) {
    EXPECT_FALSE(TokenVault::Load(e));
    EXPECT_TRUE(
        engine::Log::contains("which does not answer (the keyring did not answer within 1500 ms)"));
    // Not asked again in this run: a login stored now is sealed at once.
    ASSERT_TRUE(TokenVault::Store(e, kSet));
    EXPECT_TRUE(engine::CredentialVault::isSealed(e.prefs().getString(TokenVault::kPrefKey)));
  });
  peer.resumeKeyring();
}

}  // namespace

namespace {

class TokenVaultNoKeyringTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    eng().application().persistentDataPath = data.path();
    eng().setPreferences(std::make_unique<engine::Preferences>(data.file("prefs.db")));
    engine::Log::setCapture(true);
  }
  void TearDown() override {
    engine::Keyring::forgetBuses();
    EngineFixture::TearDown();
  }
  testing_support::TempDir data, noRuntime;
};

TEST_F(TokenVaultNoKeyringTest, WithoutAKeyringThatAnswersTheSetIsSealedAndOneLineSaysSo) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<void>()> arrange;
    const char* line;
  };
  const Case cases[] = {
      {"no session bus", [&] { return peers::useNoSessionBus(noRuntime); },
       "TokenVault: no desktop keyring answers (no session bus); the login is kept sealed"},
      // The reason is left open: in a process that talked to another bus before, GLib
      // may still hold that one.
      {"a session bus that never answers (the game's own time limit)", peers::useSilentBus,
       "; the login is kept sealed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Keyring::forgetBuses();
    engine::Log::clearCaptured();
    auto held = c.arrange();
    ASSERT_TRUE(TokenVault::Store(eng(), kSet));
    EXPECT_TRUE(engine::CredentialVault::isSealed(eng().prefs().getString(TokenVault::kPrefKey)));
    ASSERT_TRUE(TokenVault::Store(eng(), kSet));
    EXPECT_EQ(TokenVault::Load(eng()), kSet);
    int lines = 0;
    std::string all;
    for (const auto& l : engine::Log::captured()) {
      lines += l.text.find("TokenVault: no desktop keyring answers (") != std::string::npos;
      all += l.text + "\n";
    }
    EXPECT_EQ(lines, 1) << all;
    EXPECT_TRUE(engine::Log::contains(c.line)) << all;
    EXPECT_EQ(all.find(kAccess), std::string::npos);
    EXPECT_EQ(all.find(kRefresh), std::string::npos);
    TokenVault::Delete(eng());
    EXPECT_FALSE(TokenVault::Has(eng()));
  }
}

}  // namespace
