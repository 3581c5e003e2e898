// The desktop keyring against a real one (gnome-keyring-daemon on a private session
// bus), and every way of there being none: no bus, a bus without a keyring, a locked
// keyring, a bus that never answers, a keyring that stopped answering or went away.
// A call without an answer ends at the time limit and is not waited for again.
//
// Each test wants a process of its own, as CTest runs them: GLib keeps the first
// session bus a process reached for as long as libsecret holds on to it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/keyring.h"
#include "tests/peers/keyring_peer.h"
#include "tests/support/runner.h"

using engine::Keyring;
using Status = engine::Keyring::Status;

namespace {

class KeyringTest : public ::testing::Test {
 protected:
  void TearDown() override { Keyring::setTimeout(std::chrono::milliseconds(1500)); }
  testing_support::TempDir install1, install2;
};

TEST_F(KeyringTest, StoresReadsReplacesAndRemovesTheEntryOfOneInstallation) {
  peers::KeyringPeer peer;
  peer.use();
  // Generous on a loaded machine: this keyring does answer.
  Keyring::setTimeout(std::chrono::seconds(30));
  Keyring one(install1.path()), two(install2.path());

  EXPECT_EQ(one.lookup("TessraTokenInfo").status, Status::Missing);
  ASSERT_EQ(one.store("TessraTokenInfo", "login", "{\"first\": 1}").status, Status::Ok);
  EXPECT_EQ(one.lookup("TessraTokenInfo").secret, "{\"first\": 1}");
  ASSERT_EQ(one.store("TessraTokenInfo", "login", "{\"second\": 2}").status, Status::Ok);
  auto back = one.lookup("TessraTokenInfo");
  EXPECT_EQ(back.status, Status::Ok);
  EXPECT_EQ(back.secret, "{\"second\": 2}") << "replaced, not added";
  EXPECT_EQ(peer.secretsOf(install1.path()), std::vector<std::string>{"{\"second\": 2}"});

  // Another installation, another name: entries of their own.
  EXPECT_EQ(two.lookup("TessraTokenInfo").status, Status::Missing);
  EXPECT_EQ(one.lookup("other").status, Status::Missing);
  ASSERT_EQ(two.store("TessraTokenInfo", "login", "{\"two\": 2}").status, Status::Ok);
  EXPECT_EQ(one.lookup("TessraTokenInfo").secret, "{\"second\": 2}");

  EXPECT_EQ(one.remove("TessraTokenInfo").status, Status::Ok);
  EXPECT_EQ(one.lookup("TessraTokenInfo").status, Status::Missing);
  EXPECT_EQ(one.remove("TessraTokenInfo").status, Status::Missing);
  EXPECT_TRUE(peer.secretsOf(install1.path()).empty());
  EXPECT_EQ(two.lookup("TessraTokenInfo").secret, "{\"two\": 2}");
}

TEST_F(KeyringTest, ALockedKeyringCountsAsNoneAndAsksForNothing) {
  peers::KeyringPeer peer;
  peer.use();
  Keyring::setTimeout(std::chrono::seconds(30));
  Keyring one(install1.path());
  ASSERT_EQ(one.store("TessraTokenInfo", "login", "{}").status, Status::Ok);
  peer.lockKeyring();
  // Unlocking would need a prompt: none is asked for, so the call returns well
  // before the long time limit set above, with the reason.
  auto answer = Keyring(install2.path()).lookup("TessraTokenInfo");
  EXPECT_EQ(answer.status, Status::Missing)
      << "nothing of install2 is in the keyring, locked or not";
  answer = one.lookup("TessraTokenInfo");
  EXPECT_EQ(answer.status, Status::NoKeyring);
  EXPECT_NE(answer.why.find("locked"), std::string::npos) << answer.why;
  EXPECT_EQ(one.store("TessraTokenInfo", "login", "{}").status, Status::NoKeyring);
}

TEST_F(KeyringTest, WithoutAKeyringThatAnswersEveryCallEndsAsNoKeyring) {
  // Each case a bus of its own: a bus without an answer is asked once only.
  struct Case {
    const char* name;
    std::function<std::shared_ptr<void>()> arrange;
    const char* why;
  };
  testing_support::TempDir noRuntime;
  const Case cases[] = {
      {"no session bus", [&] { return peers::useNoSessionBus(noRuntime); }, "no session bus"},
      {"a bus address where nothing listens",
       [&]() -> std::shared_ptr<void> {
         setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + noRuntime.file("none")).c_str(), 1);
         return nullptr;
       },
       "no session bus"},
      {"a bus without a keyring",
       [] {
         auto peer = std::make_shared<peers::KeyringPeer>(false);
         peer->use();
         return peer;
       },
       "no keyring service"},
      {"a bus that never answers", peers::useSilentBus, "did not answer"},
      {"a keyring that stopped answering",
       [] {
         auto peer = std::make_shared<peers::KeyringPeer>();
         peer->use();
         peer->pauseKeyring();
         return peer;
       },
       "did not answer"},
      {"a keyring that went away",
       [] {
         auto peer = std::make_shared<peers::KeyringPeer>();
         peer->use();
         peer->stopKeyring();
         return peer;
       },
       "no keyring service"},
  };
  // Short, so that the cases that hang end soon; what they show holds for any limit.
  Keyring::setTimeout(std::chrono::milliseconds(500));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto held = c.arrange();
    Keyring one(install1.path());
    auto first = one.store("TessraTokenInfo", "login", "{\"secret\": \"s3cret\"}");
    EXPECT_EQ(first.status, Status::NoKeyring);
    EXPECT_NE(first.why.find(c.why), std::string::npos) << first.why;
    EXPECT_EQ(first.why.find("s3cret"), std::string::npos);
    // Asked again: the same answer, without asking the bus again.
    for (auto answer : {one.lookup("TessraTokenInfo"), one.remove("TessraTokenInfo"),
                        one.store("TessraTokenInfo", "login", "{}")}) {
      EXPECT_EQ(answer.status, Status::NoKeyring);
      EXPECT_EQ(answer.why, first.why);
    }
  }
}

}  // namespace
