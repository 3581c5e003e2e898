// How soon the main menu takes input after the game starts, in a window under a
// private Xvfb. Prints "name: value unit".
//
// menu_start_to_input: the game process started with --scene 1 until it has
// run the menu's first two frames (the menu's start-up, its first layout and a
// frame that samples the pointer) and exited: an upper bound, since it includes
// tearing the window down. The phases after it are measured in this process.
// The first-run figure gives the GL driver an empty shader cache.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/font.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui.h"
#include "scenes/asset_textures.h"
#include "scenes/build_list.h"
#include "scenes/menu_scenes.h"
#include "tests/support/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// shaderCache: where the GL driver keeps its compiled shaders for this run;
// empty keeps the user's own.
double runGame(const std::string& dataDir, const std::string& shaderCache = {}) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!shaderCache.empty()) setenv("MESA_SHADER_CACHE_DIR", shaderCache.c_str(), 1);
    execl(RINKSHOT_BINARY, RINKSHOT_BINARY, "--scene", "1", "--frames", "2", "--data-dir",
          dataDir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto t1 = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ms(t0, t1);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  testing_support::VirtualDisplay display;
  if (!display.ok()) {
    std::fprintf(stderr, "menu_startup_measure: %s\n", display.error().c_str());
    return 1;
  }
  std::string dataDir =
      std::filesystem::temp_directory_path() / ("rinkshot-menu-bench-" + std::to_string(getpid()));
  runGame(dataDir);  // first launch writes the preferences; not counted
  std::vector<double> runs;
  for (int k = 0; k < 5; ++k) runs.push_back(runGame(dataDir));
  // As on a machine that has never run the game: no driver shader cache.
  std::vector<double> cold;
  for (int k = 0; k < 3; ++k) {
    std::string cache = dataDir + "-shaders-" + std::to_string(k);
    cold.push_back(runGame(dataDir, cache));
    std::filesystem::remove_all(cache);
  }
  std::filesystem::remove_all(dataDir);
  if (std::min(*std::min_element(runs.begin(), runs.end()),
               *std::min_element(cold.begin(), cold.end())) < 0) {
    std::fprintf(stderr, "menu_startup_measure: the game did not run\n");
    return 1;
  }
  std::printf("menu_start_to_input: %.0f ms\n", median(runs));
  std::printf("menu_start_to_input_first_run_on_machine: %.0f ms\n", median(cold));

  // Where the time goes, in this process.
  engine::Engine e;
  e.application().recordOnly = true;
  auto t0 = Clock::now();
  scenes::prepareMenuPictures();  // as the game does while its window opens
  engine::UISystem::get(e).setFontMetrics(engine::makeFontMetrics());
  scenes::registerScenes(e);
  std::string error;
  auto window = engine::Window::open(e, {}, error);
  if (!window) {
    std::fprintf(stderr, "menu_startup_measure: %s\n", error.c_str());
    return 1;
  }
  auto* win = &e.addService(std::move(window));
  auto t1 = Clock::now();
  auto& renderer = e.addService(std::make_unique<engine::Renderer>(e, win));
  renderer.setTextureSource(&scenes::assetTexture);
  auto t2 = Clock::now();
  e.openScene(1);
  auto t3 = Clock::now();
  e.step(1.0 / 60);
  auto t4 = Clock::now();
  e.step(1.0 / 60);
  renderer.present();
  auto t5 = Clock::now();
  e.loadScene(1);
  e.step(1.0 / 60);
  auto t6 = Clock::now();
  e.step(1.0 / 60);
  renderer.present();
  auto t7 = Clock::now();
  std::printf("menu_phase_again_first_frame: %.1f ms\n", ms(t5, t6));
  std::printf("menu_phase_again_second_frame: %.1f ms\n", ms(t6, t7));
  std::printf("menu_phase_window: %.1f ms\n", ms(t0, t1));
  std::printf("menu_phase_renderer: %.1f ms\n", ms(t1, t2));
  std::printf("menu_phase_build_scene: %.1f ms\n", ms(t2, t3));
  std::printf("menu_phase_first_frame: %.1f ms\n", ms(t3, t4));
  std::printf("menu_phase_second_frame: %.1f ms\n", ms(t4, t5));
  return 0;
}
