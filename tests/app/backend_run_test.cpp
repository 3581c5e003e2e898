// The game binary against the reference backend: a level played by the bot reports
// its coins, and the played time reaches the backend after the exit.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/peers/backend_peer.h"
#include "tests/support/runner.h"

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

}  // namespace
