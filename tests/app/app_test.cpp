// The game executable: the command line, and the binary's start-up paths
// (headless run, report, bad flags, no display, windowed screenshots, help), and its
// preference store against other users' files, a full disk and other copies of it.

#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "app/options.h"
#include "engine/picture.h"
#include "engine/prefs.h"
#include "tests/support/runner.h"
#include "tests/support/small_disk.h"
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
  // "auto" is stored as 0, which differs from leaving the flag out: that keeps the optional empty.
  EXPECT_EQ(parseOptions({"--render-scale", "auto"}).options.renderScale, 0.0f);
}

TEST(Options, DefaultsRunUntilQuit) {
  auto r = parseOptions({});
  ASSERT_TRUE(r.ok());
  // No limit is an empty optional, not 0. Since "--frames 0" is refused as a value, the two cannot
  // be confused.
  EXPECT_FALSE(r.options.frames);
  EXPECT_FALSE(r.options.seconds);
  EXPECT_FALSE(r.options.headless);
  EXPECT_TRUE(r.options.scene.empty());
  EXPECT_FALSE(r.options.renderScale) << "the stored choice";
  EXPECT_FALSE(r.options.gles);
}

TEST(Options, BadFlagsAndValuesNameTheFlag) {
  // One bad command line and the flag or stray word that its error has to begin with.
  struct Case {
    std::vector<std::string> args;
    std::string flag;
  };
  // Some of these are well formed and fail on range: "10x10" reads as a size but is too small, and
  // 0.1 and 2 lie outside the render scales accepted. A value that looks like a flag, as in
  // "--scene --headless", counts as a missing value. "--autoplay" is unknown here because no
  // pass-through list is given.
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
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(r.error.rfind(c.flag + ":", 0), 0u) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line: " << r.error;
  }
}

TEST(Options, PassThroughFlagsAreKeptForTheirOwners) {
  // The second argument lists flags the parser does not know itself but must let through. They
  // land in extra, while --headless is still parsed as usual and stays out of it.
  auto r = parseOptions({"--autoplay", "--headless"}, {"--autoplay"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.options.extra, std::vector<std::string>{"--autoplay"});
}

TEST(Options, DefaultDataDirFollowsXdg) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied at once, because the setenv and unsetenv calls below may invalidate the pointer getenv
  // returned. A variable that was not set before is simply left unset at the end.
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(app::defaultDataDir(), "/xdg/data/rinkshot");
  unsetenv("XDG_DATA_HOME");
  EXPECT_NE(app::defaultDataDir().find("/.local/share/rinkshot"), std::string::npos);
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

// ---------------------------------------------------------------- the game binary

struct GameRun {
  // The exit status, or -1 when the command did not exit normally.
  int code;
  std::string err;
};

// Runs the binary through the shell and waits for it, keeping stderr and throwing stdout away. The
// env text comes first in the command, so it can be a wrapper such as "env -u DISPLAY" as well as
// plain assignments. Both strings go in unquoted, so paths in them must be free of spaces and
// shell characters.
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
  // Both display variables are removed, which shows that a headless run needs no display even on a
  // desktop machine.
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
  // The list mixes a value that cannot be read, an unknown flag, scenes that do not exist and a
  // screenshot asked of a run without a window. All of them share exit code 2.
  for (const char* args : {"--frames x", "--nope", "--scene 99 --headless", "--scene nowhere --headless",
                           "--headless --screenshot a.png"}) {
    TempDir dir;
    GameRun r = runGame(std::string(args) + " --data-dir " + dir.path());
    EXPECT_EQ(r.code, 2) << args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
}

TEST(GameBinary, WhatCannotBeUsedAtStartStopsWithOneLine) {
  // A start that must be refused. Settings holds the text written to DIR/s.json, and when it is
  // empty no file is made. Code 1 has a second use: it tells the loop to put an unusable store in
  // the folder.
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
  // Two of the cases are about overflow. 1e999 follows JSON's grammar but does not fit a double,
  // so the whole file is refused and the message names no field. 99999999999 is beyond the
  // 2147483647 of an int and must be reported as typed, not wrapped into some other scene number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Puts the folder's path in place of each "@". The search starts from the beginning after each
    // replacement, so it comes to an end only if the path has no "@" of its own.
    auto here = [&](std::string text) {
      for (auto at = text.find('@'); at != std::string::npos; at = text.find('@'))
        text.replace(at, 1, dir.path());
      return text;
    };
    // A directory under the store's name cannot be opened as a database by anyone, root included,
    // so this case does not depend on file modes.
    if (c.code == 1) std::filesystem::create_directory(dir.file("prefs.db"));
    if (!c.settings.empty()) std::ofstream(dir.file("s.json")) << c.settings;
    GameRun r = runGame("--headless --frames 5 --data-dir " + dir.path() + " " + here(c.args),
                        "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err.rfind("rinkshot: ", 0), 0u) << r.err;
    // Searched for anywhere in the line, since some of the expected texts leave out the "rinkshot:
    // " prefix checked above.
    EXPECT_NE(r.err.find(here(c.says)), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(GameBinary, ASceneNumberIsReadWhole) {
  TempDir dir;
  // Leading zeros do not change the number: all seven digits are read, and the report must show
  // scene 2.
  GameRun r = runGame("--headless --frames 5 --scene 0000002 --data-dir " + dir.path() + " --report " +
                          dir.file("r.json"),
                      "env -u DISPLAY -u WAYLAND_DISPLAY");
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream in(dir.file("r.json"));
  EXPECT_EQ(nlohmann::json::parse(in)["scene"], 2);
}

// A file that is missing or cannot be read gives an empty string, not a failure.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every file of a folder with its size and a digest of its bytes.
std::map<std::string, std::string> contentsOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  // Comparing two of these maps shows files added, removed, renamed or rewritten, but not changed
  // modes or times. Subfolders are not entered. The std::hash values hold only within one run of
  // the process, so they must not be stored or compared across runs.
  for (auto& f : std::filesystem::directory_iterator(dir)) {
    std::string bytes = bytesOf(f.path().string());
    files[f.path().filename().string()] =
        std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
  }
  return files;
}

// A store or data folder the player may not read or write stops the game at start
// with one line naming the file, and nothing in the folder is moved, made or changed.
// As root the game runs as nobody: root reads and writes whatever the modes say.
TEST(GameBinary, AStoreThePlayerMayNotReadOrWriteStopsTheGameAndIsLeftAlone) {
  std::string as;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0 || !getpwnam("nobody"))
      GTEST_SKIP() << "needs setpriv (util-linux) and the user nobody to run the game unprivileged";
    as = "/usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups";
  }
  // For a game running as nobody the last digit of each mode decides. A store at 0644 gives it 4,
  // reading only; a folder at 0755 gives it 5, listing and entering but not creating files. A
  // writable store in such a folder is still a case of its own, because SQLite makes its journal
  // files beside the database.
  struct Case {
    const char* name;
    mode_t folder;
    std::optional<mode_t> store;  // none: no store yet
  } cases[] = {
      {"a store it cannot read", 0777, 0600},
      {"a store it may only read", 0777, 0644},
      {"a folder it may only read", 0755, 0666},
      {"a folder it may only read, no store yet", 0755, std::nullopt},
      {"a folder it cannot enter", 0700, 0666},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir top;
    // Lets the unprivileged game pass through the parent folder. Otherwise a case could fail there
    // and say nothing about the modes in the table.
    ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
    const std::string data = top.file("data"), store = data + "/prefs.db";
    std::filesystem::create_directory(data);
    if (c.store) {
      // The temporary object is gone at the end of the statement, so the store is closed before
      // its mode changes and the folder is recorded.
      engine::Preferences(store).setInt("coins", 208);
      ASSERT_EQ(chmod(store.c_str(), *c.store), 0);
    }
    ASSERT_EQ(chmod(data.c_str(), c.folder), 0);
    const auto before = contentsOf(data);

    // With a prefix set, env drops the display variables and starts setpriv, which gives up root's
    // rights and starts the game. With an empty prefix env starts the game directly.
    GameRun r = runGame("--headless --frames 5 --data-dir " + data, "env -u DISPLAY -u WAYLAND_DISPLAY " + as);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err.rfind("rinkshot: preference store " + store + " cannot be opened for reading and writing", 0),
              0u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(contentsOf(data), before);
    if (c.store) {
      // Read only after the folder has been compared, since opening the store here might itself
      // add or change files.
      EXPECT_EQ(engine::Preferences(store).getInt("coins"), 208);
    }
  }
}

// A disk too full for the store to open stops the game with one line that says so;
// the store keeps its bytes and its place, and opens again once there is space.
TEST(GameBinary, AFullDiskAtStartStopsTheGameAndTheStoreKeepsItsCoins) {
  // A file system of 512 KiB that the test can fill without touching the real disk. Where it
  // cannot be mounted the test is skipped with the reason.
  testing_support::SmallDisk disk(512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string store = disk.file("prefs.db");
  // The coins have to be saved before fill(), which leaves no free byte for a later write.
  engine::Preferences(store).setInt("coins", 208);
  disk.fill();
  ASSERT_EQ(disk.freeBytes(), 0u);
  const std::string before = bytesOf(store);

  GameRun r = runGame("--headless --frames 5 --data-dir " + disk.path(), "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err.rfind("rinkshot: preference store " + store +
                            " cannot be written: the disk is full; free some space and start again",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(bytesOf(store), before);
  // A full disk must not be taken for a damaged store, so no file with "corrupt" in its name may
  // appear.
  for (const auto& [name, bytes] : contentsOf(disk.path()))
    EXPECT_EQ(name.find("corrupt"), std::string::npos) << name;

  // The same command on the same store now has to succeed, which shows that the refused start left
  // nothing behind that blocks the next one.
  disk.release();
  r = runGame("--headless --frames 5 --data-dir " + disk.path(), "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(engine::Preferences(store).getInt("coins"), 208);
}

// Three copies of the game playing levels at once on one data folder: each waits its
// turn for the store, so none fails to save or finds it locked, the store stays whole
// and in place, and its coins never fall below what it held at start.
TEST(GameBinary, ThreeCopiesOnOneDataFolderAllSave) {
  // Logs, reports and error output go to a second folder, so the data folder holds only what the
  // copies themselves put there when it is searched at the end.
  TempDir dir, out;
  const std::string store = dir.file("prefs.db");
  engine::Preferences(store).setInt("coins", 1000);

  std::vector<pid_t> copies;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    // exec replaces the shell with env, which in turn becomes the game, so the spawned pid is the
    // game's own and waitpid reports its exit status directly. The seeds 11, 12 and 13 give each
    // copy its own run.
    std::string cmd = "exec env -u DISPLAY -u WAYLAND_DISPLAY " RINKSHOT_BINARY
                      " --headless --autoplay --seconds 300 --seed " +
                      std::to_string(11 + i) + " --data-dir " + dir.path() + " --log " + out.file("log" + n) +
                      " --report " + out.file("report" + n) + " >/dev/null 2>" + out.file("err" + n);
    const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    copies.push_back(pid);
  }
  // The store's coins as another reader sees them while the copies play.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  // This connection competes with three writers, so it waits up to 10 seconds for a lock before
  // giving up.
  sqlite3_busy_timeout(db, 10000);
  // Gives -1 when there is no row or the read fails, so an unreadable store fails the check on the
  // lowest balance too. Finalizing the statement on each call ends the read, and no lock is kept
  // that would hold up the copies.
  auto coins = [&] {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'coins'", -1, &s, nullptr);
    int value = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    return value;
  };
  int lowest = INT_MAX, samples = 0;
  std::map<pid_t, int> status;
  // Samples the balance until each copy has been reaped. WNOHANG keeps waitpid from blocking the
  // sampling, and the count check skips pids already collected, for which waitpid would only
  // return an error.
  while (status.size() < copies.size()) {
    lowest = std::min(lowest, coins());
    ++samples;
    for (pid_t pid : copies) {
      int st = 0;
      if (!status.count(pid) && waitpid(pid, &st, WNOHANG) == pid) status[pid] = st;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(lowest, 1000) << "over " << samples << " samples";

  std::vector<int> finalCoins;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    SCOPED_TRACE("copy " + n);
    const int st = status[copies[std::size_t(i)]];
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << bytesOf(out.file("err" + n));
    const std::string log = bytesOf(out.file("log" + n));
    // These texts would show a failed save or a clash over the store that the exit code alone
    // might not reveal.
    for (const char* text : {"cannot save", "locked", "Preference store"})
      EXPECT_EQ(log.find(text), std::string::npos) << text;
    std::ifstream in(out.file("report" + n));
    // The last argument turns exceptions off: a missing or cut-off report becomes a discarded
    // value, and the next line fails the test instead of an exception ending it.
    auto report = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(report.is_object());
    // Each copy began with the 1000 in the store, so 1200 is a gain of at least 200.
    EXPECT_GE(report["coins"].get<int>(), 1200) << "it completed a level";
    finalCoins.push_back(report["coins"].get<int>());
  }
  // Each copy's last balance is its own; the store holds the last one written.
  EXPECT_NE(std::find(finalCoins.begin(), finalCoins.end(), coins()), finalCoins.end());
  sqlite3_stmt* check = nullptr;
  // SQLite answers with the single row "ok" for a sound database and with descriptions of the
  // damage otherwise. The text belongs to the statement, so it is compared before
  // sqlite3_finalize.
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
  for (const auto& [name, bytes] : contentsOf(dir.path()))
    EXPECT_EQ(name.find("corrupt"), std::string::npos) << name;
}

TEST(GameBinary, WithoutADisplaySaysHowToRunIt) {
  TempDir dir;
  // Without --headless the game wants a window and has no display to open it on. The exit code may
  // be anything but 0; the advice has to fit on one line.
  GameRun r = runGame("--frames 10 --data-dir " + dir.path(), "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("xvfb-run -a"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(GameBinary, WindowedRunWritesScreenshots) {
  // Has to stay alive until the run is over. No env argument is passed below, so the game inherits
  // the test's environment with its display settings.
  testing_support::VirtualDisplay display(640, 360);
  ASSERT_TRUE(display.ok()) << display.error();
  TempDir dir;
  GameRun r = runGame("--scene test --frames 40 --size 640x360 --screenshot " + dir.file("last.png") +
                      " --screenshot-every 0.05 " + dir.file("shots") + " --data-dir " + dir.path());
  ASSERT_EQ(r.code, 0) << r.err;
  engine::Picture last = engine::readPng(dir.file("last.png"));
  EXPECT_EQ(last.width, 640);
  EXPECT_EQ(last.height, 360);
  // The test does not create the shots folder, so the game has to. Numbering starts at 1 and is
  // padded to four digits.
  engine::Picture first = engine::readPng(dir.file("shots/shot-0001.png"));
  EXPECT_EQ(first.width, 640) << "numbered pictures while it runs";
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << "the renderer line and the sound line: " << r.err;
}

TEST(GameBinary, HelpListsTheFlags) {
  TempDir dir;
  std::string out = dir.file("help.txt");
  // Calls the shell directly because runGame discards stdout, which is where the help text is
  // expected.
  int status = std::system((RINKSHOT_BINARY " --help > " + out).c_str());
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  // The list includes --autoplay, which parseOptions refuses unless it is passed through, so the
  // help must also cover flags handled outside the parser.
  for (const char* flag : {"--headless", "--frames", "--seconds", "--scene", "--seed", "--data-dir", "--settings",
                           "--log", "--screenshot", "--screenshot-every", "--report", "--autoplay", "--account-tour"})
    EXPECT_NE(ss.str().find(flag), std::string::npos) << flag;
}

}  // namespace
