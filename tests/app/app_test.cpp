// The game executable: the command line, and the binary's start-up paths
// (headless run, report, bad flags, no display, windowed screenshots, help).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/options.h"
#include "engine/picture.h"
#include "tests/support/runner.h"
#include "tests/support/xvfb.h"

namespace {

using app::parseOptions;
using testing_support::TempDir;

// ---------------------------------------------------------------- options

TEST(Options, ParsesEveryFlag) {
  auto r = parseOptions({"--headless", "--frames", "120", "--seconds", "2.5", "--scene", "test", "--seed", "42",
                         "--data-dir", "/tmp/d", "--settings", "s.json", "--log", "l.txt", "--screenshot", "a.png",
                         "--screenshot-every", "0.5", "shots", "--report", "r.json", "--size", "800x600",
                         "--fullscreen", "--render-scale", "0.75", "--gles", "--moments", "pics"});
  ASSERT_TRUE(r.ok()) << r.error;
  const app::Options& o = r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 120);
  EXPECT_DOUBLE_EQ(*o.seconds, 2.5);
  EXPECT_EQ(o.scene, "test");
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.dataDir, "/tmp/d");
  EXPECT_EQ(o.settingsFile, "s.json");
  EXPECT_EQ(o.logFile, "l.txt");
  EXPECT_EQ(o.screenshot, "a.png");
  EXPECT_DOUBLE_EQ(o.screenshotEvery, 0.5);
  EXPECT_EQ(o.screenshotDir, "shots");
  EXPECT_EQ(o.reportFile, "r.json");
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_FLOAT_EQ(*o.renderScale, 0.75f);
  EXPECT_TRUE(o.gles);
  EXPECT_EQ(o.momentsDir, "pics");
  EXPECT_EQ(parseOptions({"--render-scale", "auto"}).options.renderScale, 0.0f);
}

TEST(Options, DefaultsRunUntilQuit) {
  auto r = parseOptions({});
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.options.frames);
  EXPECT_FALSE(r.options.seconds);
  EXPECT_FALSE(r.options.headless);
  EXPECT_TRUE(r.options.scene.empty());
  EXPECT_FALSE(r.options.renderScale) << "the stored choice";
  EXPECT_FALSE(r.options.gles);
}

TEST(Options, BadFlagsAndValuesNameTheFlag) {
  struct Case {
    std::vector<std::string> args;
    std::string flag;
  };
  const Case cases[] = {
      {{"--frames"}, "--frames"},
      {{"--frames", "ten"}, "--frames"},
      {{"--frames", "0"}, "--frames"},
      {{"--frames", "-3"}, "--frames"},
      {{"--frames", "12x"}, "--frames"},
      {{"--seconds", "soon"}, "--seconds"},
      {{"--seconds", "-1"}, "--seconds"},
      {{"--seconds", "inf"}, "--seconds"},
      {{"--seed", "-1"}, "--seed"},
      {{"--scene"}, "--scene"},
      {{"--scene", "--headless"}, "--scene"},
      {{"--screenshot-every", "1"}, "--screenshot-every"},
      {{"--screenshot-every", "0", "dir"}, "--screenshot-every"},
      {{"--size", "big"}, "--size"},
      {{"--size", "10x10"}, "--size"},
      {{"--data-dir", ""}, "--data-dir"},
      {{"--render-scale", "0.1"}, "--render-scale"},
      {{"--render-scale", "2"}, "--render-scale"},
      {{"--render-scale", "half"}, "--render-scale"},
      {{"--autoplay"}, "--autoplay"},
      {{"--bogus"}, "--bogus"},
      {{"stray"}, "stray"},
  };
  for (const Case& c : cases) {
    auto r = parseOptions(c.args);
    EXPECT_FALSE(r.ok()) << c.args[0];
    EXPECT_EQ(r.error.rfind(c.flag + ":", 0), 0u) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line: " << r.error;
  }
}

TEST(Options, PassThroughFlagsAreKeptForTheirOwners) {
  auto r = parseOptions({"--autoplay", "--headless"}, {"--autoplay"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.options.extra, std::vector<std::string>{"--autoplay"});
}

TEST(Options, DefaultDataDirFollowsXdg) {
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(app::defaultDataDir(), "/xdg/data/rinkshot");
  unsetenv("XDG_DATA_HOME");
  EXPECT_NE(app::defaultDataDir().find("/.local/share/rinkshot"), std::string::npos);
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

// ---------------------------------------------------------------- the game binary

struct GameRun {
  int code;
  std::string err;
};

GameRun runGame(const std::string& args, const std::string& env = "") {
  TempDir tmp;
  std::string errFile = tmp.file("stderr.txt");
  std::string cmd = env + " " RINKSHOT_BINARY " " + args + " 2>" + errFile + " >/dev/null";
  int status = std::system(cmd.c_str());
  std::ifstream in(errFile);
  std::stringstream ss;
  ss << in.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ss.str()};
}

TEST(GameBinary, HeadlessRunWritesAReport) {
  TempDir dir;
  GameRun r = runGame("--headless --frames 60 --scene test --data-dir " + dir.path() + " --report " +
                          dir.file("report.json"),
                      "env -u DISPLAY -u WAYLAND_DISPLAY");
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream in(dir.file("report.json"));
  auto report = nlohmann::json::parse(in);
  EXPECT_EQ(report["sceneName"], "test");
  EXPECT_TRUE(report["scene"].is_number());
  EXPECT_EQ(report["errors"], 0);
  EXPECT_TRUE(std::ifstream(dir.file("prefs.db")).good()) << "preferences live in the data directory";

  // Without --scene the game starts at the head of the build list.
  r = runGame("--headless --seconds 0.5 --data-dir " + dir.path() + " --report " + dir.file("first.json"),
              "env -u DISPLAY -u WAYLAND_DISPLAY");
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream first(dir.file("first.json"));
  auto started = nlohmann::json::parse(first);
  EXPECT_EQ(started["scene"], 0);
}

TEST(GameBinary, BadFlagsExitWithTwoAndOneLine) {
  for (const char* args : {"--frames x", "--nope", "--scene 99 --headless", "--scene nowhere --headless",
                           "--headless --screenshot a.png"}) {
    TempDir dir;
    GameRun r = runGame(std::string(args) + " --data-dir " + dir.path());
    EXPECT_EQ(r.code, 2) << args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
}

TEST(GameBinary, WhatCannotBeUsedAtStartStopsWithOneLine) {
  struct Case {
    const char* name;
    std::string args;  // after --headless --frames 5 --data-dir DIR; "@" stands for DIR
    std::string settings;
    int code;
    const char* says;
  } cases[] = {
      {"a store that cannot be opened", "", "", 1, "rinkshot: preference store @/prefs.db cannot be opened"},
      {"ads of the wrong type", "--settings @/s.json", R"({"ads": 5})", 2, "@/s.json: ads: must be an object"},
      {"a web site of the wrong type", "--settings @/s.json", R"({"web": {"site": 5}})", 2,
       "@/s.json: web.site: must be a string"},
      {"a developer corner flag that is not true or false", "--settings @/s.json",
       R"({"account": {"developerCorner": "yes"}})", 2, "@/s.json: account.developerCorner: must be true or false"},
      {"a field of the wrong type", "--settings @/s.json", R"({"http": {"caFile": 5}})", 2,
       "@/s.json: http.caFile: must be a string"},
      {"a number out of range", "--settings @/s.json", R"({"http": {"maxResponseBytes": 1e999}})", 2,
       "@/s.json: not valid JSON"},
      {"a report nowhere", "--report @/missing/r.json", "", 2, "rinkshot: --report: cannot write @/missing/r.json"},
      {"a scene number past int", "--scene 99999999999", "", 2, "--scene: no scene \"99999999999\""},
      {"the test scene by a number", "--scene 6", "", 2, "--scene: no scene \"6\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto here = [&](std::string text) {
      for (auto at = text.find('@'); at != std::string::npos; at = text.find('@'))
        text.replace(at, 1, dir.path());
      return text;
    };
    if (c.code == 1) std::filesystem::create_directory(dir.file("prefs.db"));
    if (!c.settings.empty()) std::ofstream(dir.file("s.json")) << c.settings;
    GameRun r = runGame("--headless --frames 5 --data-dir " + dir.path() + " " + here(c.args),
                        "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err.rfind("rinkshot: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(here(c.says)), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(GameBinary, ASceneNumberIsReadWhole) {
  TempDir dir;
  GameRun r = runGame("--headless --frames 5 --scene 0000002 --data-dir " + dir.path() + " --report " +
                          dir.file("r.json"),
                      "env -u DISPLAY -u WAYLAND_DISPLAY");
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream in(dir.file("r.json"));
  EXPECT_EQ(nlohmann::json::parse(in)["scene"], 2);
}

TEST(GameBinary, WithoutADisplaySaysHowToRunIt) {
  TempDir dir;
  GameRun r = runGame("--frames 10 --data-dir " + dir.path(), "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("xvfb-run -a"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(GameBinary, WindowedRunWritesScreenshots) {
  testing_support::VirtualDisplay display(640, 360);
  ASSERT_TRUE(display.ok()) << display.error();
  TempDir dir;
  GameRun r = runGame("--scene test --frames 40 --size 640x360 --screenshot " + dir.file("last.png") +
                      " --screenshot-every 0.05 " + dir.file("shots") + " --data-dir " + dir.path());
  ASSERT_EQ(r.code, 0) << r.err;
  engine::Picture last = engine::readPng(dir.file("last.png"));
  EXPECT_EQ(last.width, 640);
  EXPECT_EQ(last.height, 360);
  engine::Picture first = engine::readPng(dir.file("shots/shot-0001.png"));
  EXPECT_EQ(first.width, 640) << "numbered pictures while it runs";
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << "the renderer line and the sound line: " << r.err;
}

TEST(GameBinary, HelpListsTheFlags) {
  TempDir dir;
  std::string out = dir.file("help.txt");
  int status = std::system((RINKSHOT_BINARY " --help > " + out).c_str());
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  for (const char* flag : {"--headless", "--frames", "--seconds", "--scene", "--seed", "--data-dir", "--settings",
                           "--log", "--screenshot", "--screenshot-every", "--report", "--autoplay"})
    EXPECT_NE(ss.str().find(flag), std::string::npos) << flag;
}

}  // namespace
