// Level scenes: how much faster than real time a whole autoplayed level runs
// headless on one core, and the peak resident memory of the game playing a
// level in a window under a private Xvfb. Prints "name: value unit".
//
// level_window_peak_rss_empty_scene is the same window with the renderer and a
// scene of only a camera and a light: what is paid (mostly the GL driver)
// before a level adds anything. level_window_peak_rss_one_mesh adds one lit box
// in view: the first lit draw brings in the software driver's shader compiler
// (its code pages and its first compiled shaders), which any level pays. These
// runs use the user's driver shader cache, warm after any earlier run;
// level_window_peak_rss_first_run_on_machine is the first level with an empty one.
//
// LEVEL_ROUNDS=N plays every level N times headless and keeps its quietest run
// (default 1); LEVEL_HEADLESS_ONLY=1 leaves out the windowed memory figures;
// LEVEL_ONLY=K plays only the K-th level (0-3), for a profile of that one.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench/alloc_counter.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/font.h"
#include "engine/http.h"
#include "engine/prefs.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "scenes/levels/levels.h"
#include "scenes/menu_scenes.h"
#include "tests/support/xvfb.h"
#include "GamingApi/BackendSettings.h"
#include "GamingApi/GamingAPIConfig.h"
#include "ui/IngameController.h"

namespace {

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Plays one level scene with the bot until a result panel shows; returns the
// game seconds played and the CPU seconds it took (scene building included).
// The level carries what it carries in the game: a preference store and the
// backend client (its calls fail offline, as they do in a run without a backend).
bool playLevel(int buildIndex, const std::string& dataDir, double& gameSeconds, double& cpu,
               long& allocs) {
  engine::Engine e;
  e.application().recordOnly = true;
  e.application().persistentDataPath = dataDir;
  e.setPreferences(std::make_unique<engine::Preferences>(dataDir + "/prefs.db"));
  engine::Http::of(e).applySettings();
  GamingAPI::GamingAPIConfig::Configure(GamingAPI::BackendSettings::fromSettingsFile());
  engine::UISystem::get(e).setFontMetrics(engine::makeFontMetrics());
  scenes::registerScenes(e);
  scenes::Autoplay::install(e, scenes::Autoplay::Options{std::uint32_t(buildIndex)});
  double c0 = cpuSeconds();
  scenes::addBackendClient(e);
  e.openScene(buildIndex);
  const long allocs0 = bench::allocations();
  const double dt = 1.0 / 60.0;
  int frames = 0;
  for (; frames < 60 * 300; ++frames) {
    e.step(dt);
    auto* ui = IngameController::instance.get();
    if (ui && ((ui->LevelComplete && ui->LevelComplete->activeSelf()) ||
               (ui->LevelFail && ui->LevelFail->activeSelf())))
      break;
  }
  cpu = cpuSeconds() - c0;
  allocs = bench::allocations() - allocs0;
  gameSeconds = frames * dt;
  return frames < 60 * 300;
}

// Peak resident set of the game process itself while it plays a level.
// shaderCache: where the GL driver keeps its compiled shaders for this run;
// empty keeps the user's own (warm after any earlier run).
long windowedPeakKb(int buildIndex, const std::string& dataDir,
                    const std::string& shaderCache = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!shaderCache.empty()) setenv("MESA_SHADER_CACHE_DIR", shaderCache.c_str(), 1);
    std::string scene = std::to_string(buildIndex);
    execl(RINKSHOT_BINARY, RINKSHOT_BINARY, "--scene", scene.c_str(), "--autoplay", "--seconds",
          "30", "--data-dir", dataDir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

// The child of emptyScenePeakKb: a window, the renderer, a camera and a light,
// and with `oneMesh` a box in front of the camera.
int runEmptyScene(bool oneMesh) {
  engine::Engine e;
  e.application().recordOnly = true;
  std::string error;
  auto window = engine::Window::open(e, {}, error);
  if (!window) {
    std::fprintf(stderr, "level_measure: %s\n", error.c_str());
    return 1;
  }
  auto* win = &e.addService(std::move(window));
  auto& renderer = e.addService(std::make_unique<engine::Renderer>(e, win));
  {
    engine::Engine::BuildGuard guard(e);
    e.createObject("Camera").addComponent<engine::Camera>();
    e.createObject("Sun").addComponent<engine::Light>();
    if (oneMesh) {
      auto& box = e.createObject("Box");
      box.transform().setPosition({0, 0, 5});
      box.addComponent<engine::MeshRenderer>();
    }
  }
  for (int i = 0; i < 60; ++i) {
    e.step(1.0 / 60);
    renderer.present();
  }
  return 0;
}

long emptyScenePeakKb(const char* self, bool oneMesh) {
  pid_t pid = fork();
  if (pid == 0) {
    execl(self, self, oneMesh ? "--one-mesh" : "--empty-scene", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--empty-scene") return runEmptyScene(false);
  if (argc > 1 && std::string(argv[1]) == "--one-mesh") return runEmptyScene(true);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int rounds = 1;
  if (const char* r = std::getenv("LEVEL_ROUNDS")) rounds = std::max(1, std::atoi(r));
  std::string dataDir =
      std::filesystem::temp_directory_path() / ("rinkshot-level-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dataDir);
  double totalGame = 0, totalCpu = 0;
  long totalAllocs = 0;
  int only = -1;
  if (const char* o = std::getenv("LEVEL_ONLY")) only = std::atoi(o);
  int played = 0;
  for (int k = 0; k < 4; ++k) {
    if (only >= 0 && k != only) continue;
    ++played;
    int index = scenes::levels::kFirstLevelScene + k;
    double game = 0, cpu = 0;
    long allocs = 0;
    // The first run also synthesises the level's sounds and music, which the
    // game does once per process; the later ones are the level itself.
    playLevel(index, dataDir, game, cpu, allocs);
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
      if (!playLevel(index, dataDir, game, cpu, allocs)) {
        std::fprintf(stderr, "level_measure: scene %d never reached a result panel\n", index);
        return 1;
      }
      best = std::min(best, cpu);
    }
    cpu = best;
    std::string name = scenes::levels::designs()[std::size_t(k)].name;
    for (char& c : name)
      if (c == ' ') c = '_';
    std::printf("level_autoplay_speedup_%s: %.0f x\n", name.c_str(), game / cpu);
    totalGame += game;
    totalCpu += cpu;
    totalAllocs += allocs;
  }
  std::printf("level_autoplay_speedup: %.0f x\n", totalGame / totalCpu);
  std::printf("level_autoplay_game_time: %.1f s\n", totalGame / played);
  // Shots, pick-ups and panels allocate; the frames between them should not.
  std::printf("level_autoplay_allocs_per_frame: %.1f count\n", double(totalAllocs) / (totalGame * 60.0));
  std::filesystem::remove_all(dataDir);
  if (const char* h = std::getenv("LEVEL_HEADLESS_ONLY"); h && std::string(h) == "1") return 0;

  testing_support::VirtualDisplay display;
  if (!display.ok()) {
    std::fprintf(stderr, "level_measure: %s\n", display.error().c_str());
    return 1;
  }
  long peak = 0;
  for (int k = 0; k < 4; ++k) {
    long kb = windowedPeakKb(scenes::levels::kFirstLevelScene + k, dataDir);
    if (kb < 0) {
      std::fprintf(stderr, "level_measure: the game did not run\n");
      return 1;
    }
    peak = std::max(peak, kb);
  }
  // As on a machine that has never run the game: the driver compiles every
  // shader, which its cache spares the runs above.
  const std::string coldCache = dataDir + "-shaders";
  long firstRun = windowedPeakKb(scenes::levels::kFirstLevelScene, dataDir, coldCache);
  std::filesystem::remove_all(coldCache);
  std::filesystem::remove_all(dataDir);
  if (firstRun < 0) {
    std::fprintf(stderr, "level_measure: the game did not run\n");
    return 1;
  }
  long empty = emptyScenePeakKb(argv[0], false), oneMesh = emptyScenePeakKb(argv[0], true);
  if (empty < 0 || oneMesh < 0) {
    std::fprintf(stderr, "level_measure: the empty scene did not run\n");
    return 1;
  }
  std::printf("level_window_peak_rss: %.1f MB\n", double(peak) / 1024.0);
  std::printf("level_window_peak_rss_first_run_on_machine: %.1f MB\n", double(firstRun) / 1024.0);
  std::printf("level_window_peak_rss_empty_scene: %.1f MB\n", double(empty) / 1024.0);
  std::printf("level_window_peak_rss_one_mesh: %.1f MB\n", double(oneMesh) / 1024.0);
  return 0;
}
