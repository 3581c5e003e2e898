// scripts/check-includes on small trees: it must pass the includes that run
// down the order and fail, naming the line, on one planted the wrong way.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct Outcome {
  int code;
  std::string err;
};

// Runs the script through the shell with root in single quotes, so root must hold no quote itself.
// Its stderr goes to a file in a temporary folder apart from the checked tree and is read back
// before that folder goes.
Outcome check(const std::string& root) {
  TempDir out;
  std::string err = out.file("stderr.txt");
  std::string cmd = std::string(CHECK_INCLUDES) + " '" + root + "' 2>'" + err + "' >/dev/null";
  int status = std::system(cmd.c_str());
  std::ifstream in(err);
  std::stringstream ss;
  ss << in.rdbuf();
  // A run ended by a signal, or a shell that could not start, gives -1, which matches neither the
  // 0 nor the 1 the tests expect.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ss.str()};
}

// Parent folders are made first because ofstream creates none. An existing file is overwritten,
// which lets a case replace one of base()'s headers.
void write(const TempDir& dir, const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(dir.file(path)).parent_path());
  std::ofstream(dir.file(path)) << text;
}

// Files every case can include.
void base(const TempDir& dir) {
  write(dir, "engine/engine.h", "#pragma once\n");
  write(dir, "game/GameController.h", "#pragma once\n#include \"engine/engine.h\"\n");
  write(dir, "ui/Panel.h", "#pragma once\n#include \"game/GameController.h\"\n");
  write(dir, "tools/tool.h", "#pragma once\n");
  write(dir, "tests/support/runner.h", "#pragma once\n");
}

TEST(CheckIncludes, TheRepositoryPasses) {
  Outcome r = check(SOURCE_ROOT);
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(CheckIncludes, DownTheOrderPasses) {
  TempDir dir;
  base(dir);
  // The same header by bare name and by folder, a system header, and a name that no file in the
  // tree has: all four must pass.
  write(dir, "game/Striker.cpp",
        "#include \"GameController.h\"\n#include \"game/GameController.h\"\n#include <vector>\n"
        "#include \"eventuid.pb.h\"\n");
  write(dir, "app/main.cpp", "#include \"ui/Panel.h\"\n#include \"engine/engine.h\"\n");
  write(dir, "tests/ui/panel_test.cpp", "#include \"ui/Panel.h\"\n#include \"tests/support/runner.h\"\n");
  // app/main.h is never written here, so the include has to pass on its path alone.
  write(dir, "bench/b.cpp", "#include \"app/main.h\"\n#include \"tests/support/runner.h\"\n");
  Outcome r = check(dir.path());
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(CheckIncludes, AWrongWayIncludeFailsAndIsNamed) {
  struct Case {
    const char* file;
    const char* text;
    const char* named;  // expected in the report
  };
  // The first case has a comment line above the include, so its expected 2 shows that lines are
  // counted from 1 and not by includes.
  for (const Case& c : std::vector<Case>{
           {"engine/http.cpp", "// up\n#include \"game/GameController.h\"\n", "engine/http.cpp:2:"},
           {"game/GameController.cpp", "#include \"ui/Panel.h\"\n", "game/GameController.cpp:1:"},
           {"game/Coin.cpp", "#include \"../ui/Panel.h\"\n", "game/Coin.cpp:1:"},
           // The gameplay's old ways to its listeners are closed.
           {"game/GameController.h", "#include \"ui/IngameController.h\"\n",
            "game/GameController.h:1:"},
           {"game/StrikerController.cpp", "#include \"audio/GameplaySoundController.h\"\n",
            "game/StrikerController.cpp:1:"},
           {"scenes/menu.cpp", "#include \"tools/tool.h\"\n", "scenes/menu.cpp:1:"},
           {"ui/Panel.cpp", "  #  include \"tests/support/runner.h\"\n", "ui/Panel.cpp:1:"},
       }) {
    TempDir dir;
    base(dir);
    write(dir, c.file, c.text);
    Outcome r = check(dir.path());
    // Exactly 1, because a shell that cannot find or run the script gives 127 or 126, which must
    // not count as a refusal.
    EXPECT_EQ(r.code, 1) << c.file;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

}  // namespace
