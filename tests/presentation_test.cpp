// The headless side of presentation: the command line, font metrics and line
// breaking, generated meshes, the particle simulation, and the game binary's
// start-up paths (headless run, report, bad flags, no display).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/options.h"
#include "engine/engine.h"
#include "engine/font.h"
#include "engine/particles.h"
#include "engine/picture.h"
#include "engine/render/mesh_data.h"
#include "tests/support/runner.h"
#include "tests/support/xvfb.h"

namespace {

using app::parseOptions;
using testing_support::EngineFixture;
using testing_support::TempDir;

// ---------------------------------------------------------------- options

TEST(Options, ParsesEveryFlag) {
  // --screenshot-every takes two values, an interval and a directory, so both "0.5" and "shots"
  // belong to it. Every other flag here takes one value or none.
  auto r = parseOptions({"--headless", "--frames", "120", "--seconds", "2.5", "--scene", "test", "--seed", "42",
                         "--data-dir", "/tmp/d", "--settings", "s.json", "--log", "l.txt", "--screenshot", "a.png",
                         "--screenshot-every", "0.5", "shots", "--report", "r.json", "--size", "800x600",
                         "--fullscreen", "--render-scale", "0.75", "--gles"});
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
  // "auto" is stored as 0, which is not the same as leaving the flag out: then renderScale stays
  // unset, as the next test checks.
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

// Each row pairs an argument list with the word its error must begin with. The rows cover missing
// values, text where a number belongs, trailing characters ("12x"), numbers out of range,
// infinity, a flag standing where a value should be ("--scene --headless"), and unknown words.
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
    // rfind with position 0 can match only at the very start, so this is a prefix test: for
    // "--frames ten" the message must begin with "--frames:".
    EXPECT_EQ(r.error.rfind(c.flag + ":", 0), 0u) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line: " << r.error;
  }
}

TEST(Options, PassThroughFlagsAreKeptForTheirOwners) {
  // The table above expects --autoplay to be refused. Naming it in the second argument makes the
  // parser accept it and hand it on in extra, while --headless is still parsed as usual.
  auto r = parseOptions({"--autoplay", "--headless"}, {"--autoplay"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.options.extra, std::vector<std::string>{"--autoplay"});
}

TEST(Options, DefaultDataDirFollowsXdg) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // The value is copied before setenv runs, because the pointer from getenv may no longer hold the
  // old text once the variable changes.
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(app::defaultDataDir(), "/xdg/data/rinkshot");
  unsetenv("XDG_DATA_HOME");
  // The fallback path starts with a directory that differs between machines, so only its tail is
  // looked for.
  EXPECT_NE(app::defaultDataDir().find("/.local/share/rinkshot"), std::string::npos);
  // When the variable was unset to begin with, the unsetenv above has already put things back as
  // they were.
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

// ---------------------------------------------------------------- text

TEST(Font, MetricsScaleWithSize) {
  const auto& f = engine::FontAtlas::shared();
  float w24 = f.measure("Rinkshot", 24), w48 = f.measure("Rinkshot", 48);
  EXPECT_GT(w24, 60);
  // Width must grow in proportion to size, so doubling 24 to 48 doubles the measure with almost no
  // rounding allowed.
  EXPECT_NEAR(w48, 2 * w24, 0.01f);
  EXPECT_GT(f.measure("Rinkshot", 24, true), w24) << "bold is wider";
  // At size 20 the expected line height is 23.28, give or take half a unit.
  EXPECT_NEAR(f.lineHeight(20), 20 * 1.164f, 0.5f);
  EXPECT_GT(f.ascent(20), 0);
  // Descent is signed: it lies below the baseline and so is negative, while ascent is positive.
  EXPECT_LT(f.descent(20), 0);
  EXPECT_GT(f.measure("WWW", 20), f.measure("iii", 20)) << "proportional";
  EXPECT_EQ(f.measure("", 20), 0);
  EXPECT_NEAR(f.measure("ab\nabcd", 20), f.measure("abcd", 20), 0.01f) << "widest line";
}

TEST(Font, UnknownCharactersDrawAsQuestionMarks) {
  const auto& f = engine::FontAtlas::shared();
  // Only the advances are compared: a character outside the atlas must take up exactly the room of
  // a question mark.
  EXPECT_EQ(f.glyph(U'\u4E2D', false).advance, f.glyph(U'?', false).advance);
  EXPECT_NE(f.glyph(U'\u00E9', false).advance, 0) << "Latin-1 is in the atlas";
  // The two bytes C3 A9 are one character, é, about as wide as a plain e. Measured byte by byte
  // they would add a whole extra glyph and exceed the tolerance of 1.
  EXPECT_NEAR(f.measure("caf\xC3\xA9", 20), f.measure("cafe", 20), 1.0f) << "UTF-8 decoded";
}

TEST(Font, BreaksLinesAtSpacesNewlinesAndLongWords) {
  const auto& f = engine::FontAtlas::shared();
  std::vector<engine::TextLine> lines;
  std::string text = "one two three\nfour";
  // One unit more than "one two" needs leaves no room for "three", so the first break falls at
  // that space. The newline then forces "four" onto a third line.
  float wide = f.measure("one two", 20) + 1;
  f.breakLines(text, 20, false, wide, lines);
  ASSERT_EQ(lines.size(), 3u);
  // A line is a begin and end offset into the text, not a copy. The lambda holds text by
  // reference, so it still works after text is reassigned below.
  auto part = [&](const engine::TextLine& l) { return text.substr(l.begin, l.end - l.begin); };
  EXPECT_EQ(part(lines[0]), "one two");
  EXPECT_EQ(part(lines[1]), "three");
  EXPECT_EQ(part(lines[2]), "four");
  for (auto& l : lines) EXPECT_LE(l.width, wide);

  // Width 0 switches wrapping off and only the newline splits. The count of 2, after 3 lines
  // before, also shows that breakLines replaces what the vector held.
  f.breakLines(text, 20, false, 0, lines);
  EXPECT_EQ(lines.size(), 2u) << "no wrapping without a width";

  // A word wider than the box breaks inside it; nothing is lost.
  text = "abcdefghijklmnop";
  // The box holds "abcde" with half a unit to spare. How many of the 16 letters fit on each later
  // line depends on their widths, so the test asks for at least three lines and not an exact
  // count.
  float narrow = f.measure("abcde", 20) + 0.5f;
  f.breakLines(text, 20, false, narrow, lines);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  for (auto& l : lines) {
    EXPECT_LE(l.width, narrow);
    EXPECT_FALSE(part(l).empty());
    joined += part(l);
  }
  // Joined in order, the pieces must give back the word, so no letter is dropped or repeated at a
  // break.
  EXPECT_EQ(joined, text);
}

TEST(Font, MissingFontFileNamesTheFile) {
  // The exception is caught by hand because its message is checked too, not just its type.
  try {
    engine::FontAtlas f("/nonexistent/DejaVuSans.ttf");
    FAIL() << "loaded a missing font";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/DejaVuSans.ttf"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------- meshes

TEST(Meshes, BuiltinsAreClosedAndFaceOutwards) {
  for (const char* name : {"box", "sphere", "capsule", "cylinder", "cone", "plane", "quad"}) {
    engine::MeshData m = engine::makeBuiltinMesh(name);
    ASSERT_FALSE(m.vertices.empty()) << name;
    ASSERT_EQ(m.indices.size() % 3, 0u) << name;
    // The centre of the bounds serves as a point inside the shape for the outward test below.
    glm::vec3 centre = (m.boundsMin + m.boundsMax) * 0.5f;
    int inward = 0;
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
      const auto& a = m.vertices[m.indices[i]];
      const auto& b = m.vertices[m.indices[i + 1]];
      const auto& c = m.vertices[m.indices[i + 2]];
      // The cross product of two edges points to the side from which the corners run
      // counter-clockwise, and its length is twice the triangle's area.
      glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
      // A triangle squeezed to nothing has no direction to test.
      if (glm::length(n) < 1e-7f) continue;  // poles
      // The winding agrees with the stored normals.
      if (glm::dot(n, a.normal + b.normal + c.normal) <= 0) ++inward;
      // On a convex body the face normal points away from the centre. Plane and quad are flat and
      // contain their own centre, so the product would be about 0 and say nothing.
      if (std::string(name) != "plane" && std::string(name) != "quad") {
        EXPECT_GE(glm::dot(n, (a.position + b.position + c.position) / 3.0f - centre), -1e-4f) << name;
      }
    }
    EXPECT_EQ(inward, 0) << name;
    for (const auto& v : m.vertices) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f) << name;
  }
  // An unknown name yields an empty mesh, not an exception, so callers have to check for it.
  EXPECT_TRUE(engine::makeBuiltinMesh("teapot").vertices.empty());
}

TEST(Meshes, SizesMatchTheirNames) {
  struct Case {
    const char* name;
    glm::vec3 size;
  };
  // Sizes are full extents along x, y and z: the capsule is 1 wide and 2 tall, and the flat shapes
  // have 0 along the axis they face.
  const Case cases[] = {{"box", {1, 1, 1}},      {"sphere", {1, 1, 1}}, {"capsule", {1, 2, 1}},
                        {"cylinder", {1, 2, 1}}, {"cone", {1, 1, 1}},   {"plane", {10, 0, 10}},
                        {"quad", {1, 1, 0}}};
  for (const Case& c : cases) {
    auto m = engine::makeBuiltinMesh(c.name);
    glm::vec3 size = m.boundsMax - m.boundsMin;
    // Round meshes are polygons: their flats sit a little inside the circle.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(size[k], c.size[k], 0.03f) << c.name << " axis " << k;
    glm::vec3 centre = (m.boundsMin + m.boundsMax) * 0.5f;
    // Every mesh is centred on its origin, so the box, for one, runs from about -0.5 to 0.5 on
    // each axis.
    EXPECT_NEAR(glm::length(centre), 0.0f, 0.01f) << c.name;
  }
}

// ---------------------------------------------------------------- particles

class Particles : public EngineFixture {};

TEST_F(Particles, BurstsLiveTheirLifetimeUnderGravity) {
  engine::ParticleSystem* ps = nullptr;
  build([&](engine::Engine& e) {
    auto& go = e.createObject("Burst");
    go.transform().setPosition({0, 5, 0});
    ps = &go.addComponent<engine::ParticleSystem>();
    // With steady emission off and no starting speed, the particles come only from emit and move
    // only by gravity.
    ps->emitting = false;
    ps->lifetime = 1.0f;
    ps->speed = 0;
    ps->gravity = {0, -10, 0};
    ps->maxParticles = 50;
  });
  ps->emit(80);
  EXPECT_EQ(ps->particleCount(), 50) << "capped at maxParticles";
  seconds(0.5);
  EXPECT_EQ(ps->particleCount(), 50);
  // After half a second the fall is 0.5 * 10 * 0.25 = 1.25, so the height is about 3.75.
  EXPECT_NEAR(ps->particles()[0].position.y, 5 - 0.5f * 10 * 0.25f, 0.1f);
  EXPECT_NEAR(ps->colorOf(ps->particles()[0]).a, 0.5f, 0.05f) << "fades over its life";
  // This brings the age to 1.1 seconds, past the lifetime of 1, so all of them must be gone.
  seconds(0.6);
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(Particles, RateEmitsSteadilyAndStaysWithinTheCone) {
  engine::ParticleSystem* ps = nullptr;
  build([&](engine::Engine& e) {
    ps = &e.createObject("Fountain").addComponent<engine::ParticleSystem>();
    // 30 a second for 2 seconds gives about 60. A lifetime of 10 and a cap of 1000 keep expiry and
    // the limit out of the count.
    ps->rate = 30;
    ps->lifetime = 10;
    ps->speed = 2;
    ps->spread = 20;
    ps->maxParticles = 1000;
  });
  seconds(2);
  EXPECT_NEAR(ps->particleCount(), 60, 2);
  for (const auto& p : ps->particles()) {
    // spread is the largest angle from straight up, not the full width of the cone. The cosine
    // falls as the angle grows, so staying within 20 degrees means a cosine of at least about
    // 0.94.
    float cosAngle = glm::dot(glm::normalize(p.velocity), glm::vec3(0, 1, 0));
    EXPECT_GE(cosAngle, std::cos(glm::radians(20.0f)) - 1e-4f);
  }
  ps->emitting = false;
  int before = ps->particleCount();
  // The oldest particle is now about 3 seconds old, well short of 10, so a changed count could
  // only come from new emission.
  seconds(1);
  EXPECT_EQ(ps->particleCount(), before);
}

TEST_F(Particles, CopiesOfASeededSystemRepeat) {
  engine::ParticleSystem *a = nullptr, *b = nullptr;
  build([&](engine::Engine& e) {
    a = &e.createObject("A").addComponent<engine::ParticleSystem>();
    // Both systems get the same seed and settings, so their random directions must match one for
    // one. The wide spread makes any difference show.
    a->seed = 9;
    a->spread = 90;
    b = &e.createObject("B").addComponent<engine::ParticleSystem>();
    b->seed = 9;
    b->spread = 90;
  });
  seconds(1);
  // This has to stop the test on failure, since the loop uses a's count to index b.
  ASSERT_EQ(a->particleCount(), b->particleCount());
  for (int i = 0; i < a->particleCount(); ++i)
    EXPECT_EQ(a->particles()[std::size_t(i)].velocity, b->particles()[std::size_t(i)].velocity);
}

// ---------------------------------------------------------------- the game binary

struct GameRun {
  int code;
  std::string err;
};

// Runs the game through the shell and returns its exit code with all it wrote to stderr; stdout is
// thrown away. env stands in front of the binary, so it can hold assignments or an "env -u"
// command. The arguments are not quoted, so they must be plain shell words.
GameRun runGame(const std::string& args, const std::string& env = "") {
  TempDir tmp;
  std::string errFile = tmp.file("stderr.txt");
  std::string cmd = env + " " RINKSHOT_BINARY " " + args + " 2>" + errFile + " >/dev/null";
  int status = std::system(cmd.c_str());
  std::ifstream in(errFile);
  std::stringstream ss;
  ss << in.rdbuf();
  // The text is copied out before tmp goes out of scope. A status that is not a normal exit
  // becomes -1, which no real exit code can equal.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ss.str()};
}

TEST(GameBinary, HeadlessRunWritesAReport) {
  TempDir dir;
  // Both display variables are removed so that the run shows it needs no window system, even on a
  // desktop.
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
  // Here the scene is checked by its index; the run above was checked by name.
  EXPECT_EQ(started["scene"], 0);
}

TEST(GameBinary, BadFlagsExitWithTwoAndOneLine) {
  // Besides malformed flags, the list has well-formed ones that cannot be met: scenes that do not
  // exist, by number and by name, and a screenshot from a headless run.
  for (const char* args : {"--frames x", "--nope", "--scene 99 --headless", "--scene nowhere --headless",
                           "--headless --screenshot a.png"}) {
    TempDir dir;
    GameRun r = runGame(std::string(args) + " --data-dir " + dir.path());
    EXPECT_EQ(r.code, 2) << args << ": " << r.err;
    // Exactly one newline means a single message, with no usage text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
}

TEST(GameBinary, WithoutADisplaySaysHowToRunIt) {
  TempDir dir;
  // Without --headless the game needs a window, and both ways of finding a display are taken away.
  GameRun r = runGame("--frames 10 --data-dir " + dir.path(), "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("xvfb-run -a"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(GameBinary, WindowedRunWritesScreenshots) {
  // The display has to outlive the run below. runGame gets no env text there, so the game sees
  // this process's environment as it stands.
  testing_support::VirtualDisplay display(640, 360);
  ASSERT_TRUE(display.ok()) << display.error();
  TempDir dir;
  GameRun r = runGame("--scene test --frames 40 --size 640x360 --screenshot " + dir.file("last.png") +
                      " --screenshot-every 0.05 " + dir.file("shots") + " --data-dir " + dir.path());
  ASSERT_EQ(r.code, 0) << r.err;
  engine::Picture last = engine::readPng(dir.file("last.png"));
  EXPECT_EQ(last.width, 640);
  EXPECT_EQ(last.height, 360);
  // Numbering starts at 1 and is padded to four digits.
  engine::Picture first = engine::readPng(dir.file("shots/shot-0001.png"));
  EXPECT_EQ(first.width, 640) << "numbered pictures while it runs";
  // Any further warning on stderr makes this count fail.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << "the renderer line and the sound line: " << r.err;
}

TEST(GameBinary, HelpListsTheFlags) {
  TempDir dir;
  std::string out = dir.file("help.txt");
  // Only stdout goes to the file, so help printed on stderr would not be found.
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
