// The game binary against the reference backend: a level played by the bot reports
// its coins, and the played time reaches the backend after the exit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/picture.h"
#include "engine/prefs.h"
#include "tests/peers/backend_peer.h"
#include "tests/peers/oidc_peer.h"
#include "tests/support/runner.h"
#include "tests/support/xvfb.h"

using nlohmann::json;

namespace {

// A settings file sending every backend host to the peer and trusting its certificate.
std::string settingsFor(const peers::BackendPeer& peer, const std::string& dir) {
  json s = {{"backend", peers::BackendPeer::settings(peer.gameKey()).toJson()},
            {"http",
             {{"caFile", peer.caFile()},
              {"hostMap", json::array({{{"host", ""}, {"port", 443}, {"address", "127.0.0.1"},
                                        {"toPort", peer.port()}}})}}}};
  std::string path = dir + "/settings.json";
  std::ofstream(path) << s.dump(2);
  return path;
}

json readJson(const std::string& path) {
  std::ifstream in(path);
  return json::parse(in);
}

TEST(BackendRun, ALevelReportsItsCoinsAndThePlayedTimeArrivesAfterTheExit) {
  peers::BackendPeer peer("run-key");
  testing_support::TempDir dir;
  std::string cmd = std::string(RINKSHOT_BINARY) +
                    " --headless --scene 2 --autoplay --seconds 240 --seed 2 --settings '" +
                    settingsFor(peer, dir.path()) + "' --data-dir '" + dir.file("data") +
                    "' --report '" + dir.file("r.json") + "' --log '" + dir.file("log") +
                    "' 2>/dev/null";
  ASSERT_EQ(peers::run(cmd), 0);
  std::string log;
  peers::run("cat '" + dir.file("log") + "'", &log);
  SCOPED_TRACE(log);
  json report = readJson(dir.file("r.json"));
  ASSERT_NE(report["result"], "none") << report.dump();

  json coin, ue;
  for (auto& e : peer.events()) {
    if (e["event_type"] == "coin") coin = e;
    if (e["event_type"] == "UE") ue = e;
  }
  ASSERT_FALSE(coin.is_null()) << peer.events().dump();
  EXPECT_EQ(coin["score"], report["coins"]);
  // Logged out, a level sends no experience points.
  for (auto& e : peer.events()) EXPECT_NE(e["event_type"], "xp");
  ASSERT_FALSE(ue.is_null()) << "the played time, sent at the exit";
  EXPECT_GE(ue["score"].get<int>(), 60);
  EXPECT_LE(ue["score"].get<int>(), 241);
  // Every request the report counts reached the backend and was answered.
  for (const char* op : {"InitGame", "SetCustomEvent", "LogUEEvent"}) {
    SCOPED_TRACE(op);
    ASSERT_TRUE(report["backend"].contains(op)) << report.dump();
    EXPECT_GE(report["backend"][op]["sent"].get<int>(), 1);
    EXPECT_EQ(report["backend"][op]["succeeded"], report["backend"][op]["sent"]) << report["backend"];
  }
  // The same installation both times: the device identifier of the init call.
  std::string device;
  for (auto& r : peer.requests())
    if (r["path"] == "/api/initial-call") {
      device = r["headers"].value("device_id", "");
      EXPECT_EQ(r["headers"].value("key", ""), "run-key");
    }
  EXPECT_EQ(ue["device_id"], device);
}

// The reference backend and the identity server, with settings logging the first of
// its users in.
class LoggedInRun : public testing::Test {
 protected:
  peers::BackendPeer backend{"run-key"};
  peers::OidcPeer identity;
  testing_support::TempDir dir;
  const json user = peers::OidcPeer::defaultUsers()[0];
  std::string settings = identity.writeGameSettings(dir.path(), user["username"], user["password"],
                                                    &backend);
};

TEST_F(LoggedInRun, ALoggedInPlayersCoinsAndPlayedTimeAreStoredForThatPlayer) {
  std::string cmd = std::string(RINKSHOT_BINARY) +
                    " --headless --scene 2 --autoplay --seconds 240 --seed 2 --login --settings '" +
                    settings + "' --data-dir '" + dir.file("data") + "' --report '" +
                    dir.file("r.json") + "' --log '" + dir.file("log") + "' 2>/dev/null";
  ASSERT_EQ(peers::run(cmd), 0);
  json report = readJson(dir.file("r.json"));
  ASSERT_EQ(report["login"], "Success") << report.dump();
  EXPECT_EQ(report["user"], user["username"]);

  json coin, ue;
  for (auto& e : backend.events()) {
    if (e["event_type"] == "coin") coin = e;
    if (e["event_type"] == "UE") ue = e;
  }
  ASSERT_FALSE(coin.is_null()) << backend.events().dump();
  ASSERT_FALSE(ue.is_null()) << "the played time, sent at the exit";
  // Both as the logged-in player: the one the init call after the login announced.
  std::string player;
  for (auto& r : backend.requests())
    if (r["path"] == "/api/initial-call" && r["headers"].contains("authorization")) {
      std::string bearer = r["headers"]["authorization"];
      player = backend.playerOf(bearer.substr(std::string("Bearer ").size()));
    }
  ASSERT_FALSE(player.empty()) << "an init call after the login";
  EXPECT_EQ(coin["player"], player);
  EXPECT_EQ(ue["player"], player);
  EXPECT_EQ(coin["score"], report["coins"]);
  // A completed level hands its 60 experience points to the account hooks.
  ASSERT_EQ(report["result"], "complete") << report.dump();
  json xp;
  for (auto& e : backend.events())
    if (e["event_type"] == "xp") xp = e;
  ASSERT_FALSE(xp.is_null()) << backend.events().dump();
  EXPECT_EQ(xp["score"], 60);
  EXPECT_EQ(xp["player"], player);
}


// The picture the identity server's claim names is served by the reference backend:
// the first launch downloads it once, caches it and shows it; the next one shows it
// from the cache and asks nobody.
TEST_F(LoggedInRun, TheProfilePictureIsDownloadedOnceAndTheNextLaunchShowsItFromTheCache) {
  const std::string cache = dir.file("data") + "/SavedTexture.png";
  auto launch = [&](const std::string& flags, const std::string& log) {
    std::string cmd = std::string(RINKSHOT_BINARY) + " --scene 1 " + flags +
                      " --settings '" + settings + "' --data-dir '" + dir.file("data") + "' --report '" +
                      dir.file("r.json") + "' --log '" + dir.file(log) + "' 2>/dev/null";
    EXPECT_EQ(peers::run(cmd), 0);
    std::string text;
    peers::run("cat '" + dir.file(log) + "'", &text);
    return text;
  };
  auto picturesServed = [&] {
    int n = 0;
    for (auto& r : backend.requests())
      if (r["path"].get<std::string>().rfind("/pictures/", 0) == 0) ++n;
    return n;
  };

  std::string first = launch("--headless --seconds 4 --login", "first.log");
  SCOPED_TRACE(first);
  ASSERT_EQ(readJson(dir.file("r.json"))["login"], "Success");
  EXPECT_EQ(picturesServed(), 1);
  EXPECT_NE(first.find("Downlading_ProfileImage"), std::string::npos);
  EXPECT_NE(first.find("Texture saved to: " + cache), std::string::npos);
  EXPECT_NE(first.find("Texture loaded from: " + cache), std::string::npos) << "shown";
  // What was cached is the backend's picture, decoded and encoded again.
  engine::Picture saved = engine::readPng(cache);
  EXPECT_EQ(saved.width, 128);
  EXPECT_EQ(saved.height, 128);

  // The next launch, in a window with consent given long ago: two seconds in, the top
  // bar's profile button shows the cached picture (its ground colour is on screen by
  // the last frame, seven seconds in).
  engine::Preferences(dir.file("data") + "/prefs.db").setInt("ConsentAccepted", 1);
  testing_support::VirtualDisplay display(1280, 720);
  ASSERT_TRUE(display.ok()) << display.error();
  std::string second = launch("--seconds 7 --size 1280x720 --screenshot '" + dir.file("shot.png") + "'", "second.log");
  SCOPED_TRACE(second);
  EXPECT_NE(second.find("ProfileImageFromDevice"), std::string::npos);
  EXPECT_NE(second.find("Texture loaded from: " + cache), std::string::npos);
  EXPECT_EQ(second.find("Downlading_ProfileImage"), std::string::npos);
  EXPECT_EQ(picturesServed(), 1) << "no request for the picture on the next launch";
  engine::Picture shot = engine::readPng(dir.file("shot.png"));
  ASSERT_EQ(shot.width, 1280);
  auto at = [](const engine::Picture& p, int x, int y) { return &p.rgba[(std::size_t(y) * p.width + x) * 4]; };
  const std::uint8_t* ground = at(saved, 2, 2);
  int matching = 0;
  for (int y = 0; y < 96; ++y)  // the top bar
    for (int x = 640; x < 1280; ++x) {
      const std::uint8_t* p = at(shot, x, y);
      if (std::abs(p[0] - ground[0]) < 10 && std::abs(p[1] - ground[1]) < 10 && std::abs(p[2] - ground[2]) < 10)
        ++matching;
    }
  EXPECT_GT(matching, 200) << "the picture's ground colour on the profile button";
}

}  // namespace
