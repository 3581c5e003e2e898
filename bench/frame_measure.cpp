// Windowed frames of the real level scenes at 1280x720 under a private Xvfb,
// the bot playing at fixed 1/60 s steps. Each run is a child process, pinned to
// two cores (as taskset -c 0,1 would) or free on every core. The two-core runs
// alternate with the same runs drawn by a renderer whose fragment shaders are
// one line (the floor), so their ratio is measured side by side. Prints
// "name: value unit".
//
// FRAME_ROUNDS=N repeats every run (default 3) and keeps the quietest round;
// FRAME_LEVELS=2,5 picks the build indices; FRAME_SCALE=F sets the render scale;
// FRAME_SHADOW_MAPS=2 draws into two shadow maps in turn; FRAME_CORES=12,13
// pins the two-core runs to other cores than 0,1; FRAME_SPREAD=0 leaves the
// software rasteriser's threads to the scheduler (WindowOptions::spreadDriverThreads);
// SHOT_DIR=DIR only writes pictures of every level at fixed frames (no timing);
// `frame_measure --compare A.png B.png` prints how far two pictures differ.

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/frame_runs.h"
#include "engine/engine.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui.h"
#include "scenes/asset_textures.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "scenes/levels/levels.h"
#include "tests/support/xvfb.h"

namespace {

constexpr int kWarmFrames = 90;
constexpr int kFrames = 600;
// Frames the pictures are taken at: aiming, a shot in flight, later play.
constexpr int kShotFrames[] = {120, 400, 900};

struct Child {
  int scene = 2;
  bool twoCores = false;
  bool floor = false;
  float scale = 1.0f;
  std::string shotDir;  // pictures only
};

// CPU time of the whole process, every thread (the GL driver's too).
double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The child: opens the window, plays the level and prints one frame time (ms)
// a line on stdout, after its CPU time per frame.
int runChild(const Child& c) {
  if (c.twoCores) {
    if (bench::pinToFrameCores() != 0) {
      std::perror("frame_measure: sched_setaffinity");
      return 1;
    }
  }
  engine::Log::setEcho(false);
  engine::Engine e;
  e.application().recordOnly = true;
  engine::WindowOptions wo;
  wo.vsync = false;
  wo.spreadDriverThreads = bench::spreadDriverThreads();
  std::string error;
  auto window = engine::Window::open(e, wo, error);
  if (!window) {
    std::fprintf(stderr, "frame_measure: %s\n", error.c_str());
    return 1;
  }
  auto& win = e.addService(std::move(window));
  engine::RendererOptions ro;
  ro.floorShaders = c.floor;
  if (const char* n = std::getenv("FRAME_SHADOW_MAPS")) ro.shadowMaps = std::atoi(n);
  e.renderScale = c.scale;
  auto& renderer = e.addService(std::make_unique<engine::Renderer>(e, &win, ro));
  renderer.setTextureSource(&scenes::assetTexture);
  scenes::registerScenes(e);
  scenes::Autoplay::install(e, scenes::Autoplay::Options{std::uint32_t(c.scene)});
  e.openScene(c.scene);
  const double dt = 1.0 / 60.0;
  if (!c.shotDir.empty()) {
    int frame = 0;
    for (int at : kShotFrames) {
      for (; frame < at; ++frame) {
        e.step(dt);
        if (frame + 1 < at) renderer.present();
      }
      engine::Picture pic;
      std::string path =
          c.shotDir + "/level" + std::to_string(c.scene) + "-" + std::to_string(at) + ".png";
      if (!renderer.readPixels(pic) || !engine::writePng(pic, path)) {
        std::fprintf(stderr, "frame_measure: cannot write %s\n", path.c_str());
        return 1;
      }
      renderer.present();
    }
    return 0;
  }
  for (int i = 0; i < kWarmFrames; ++i) {
    e.step(dt);
    renderer.present();
  }
  std::vector<double> ms;
  ms.reserve(kFrames);
  double cpu0 = cpuMs();
  for (int i = 0; i < kFrames; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    e.step(dt);
    renderer.present();
    renderer.finish();
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("cpu %.4f\n", (cpuMs() - cpu0) / kFrames);
  for (double v : ms) std::printf("%.4f\n", v);
  return 0;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

// Runs the child through this program and reads its frame times.
bool spawn(const char* self, const Child& c, std::vector<double>& ms, double& cpu) {
  std::string cmd = std::string(self) + " --child " + std::to_string(c.scene) + " " +
                    (c.twoCores ? "2" : "all") + " " + (c.floor ? "floor" : "game") + " " +
                    std::to_string(c.scale);
  if (!c.shotDir.empty()) cmd += " '" + c.shotDir + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  ms.clear();
  cpu = 0;
  if (c.shotDir.empty() && std::fscanf(p, "cpu %lf", &cpu) != 1) cpu = 0;
  double v = 0;
  while (std::fscanf(p, "%lf", &v) == 1) ms.push_back(v);
  return pclose(p) == 0;
}

struct Figures {
  double median = 1e9, p95 = 1e9, p99 = 1e9, cpu = 1e9;
  // The quietest round: the one with the lowest median; the least CPU time.
  void keep(const std::vector<double>& ms, double cpuPerFrame) {
    cpu = std::min(cpu, cpuPerFrame);
    double m = percentile(ms, 0.5);
    if (m >= median) return;
    median = m;
    p95 = percentile(ms, 0.95);
    p99 = percentile(ms, 0.99);
  }
};

std::string levelName(int scene) {
  std::string name = scenes::levels::designs()[std::size_t(scene - scenes::levels::kFirstLevelScene)].name;
  for (char& ch : name)
    if (ch == ' ') ch = '_';
  return name;
}

// Mean absolute difference per channel (0-255), the share of pixels with a
// channel more than 24 apart, and how many differ at all and by how much at most.
int compare(const std::string& a, const std::string& b) {
  engine::Picture pa = engine::readPng(a), pb = engine::readPng(b);
  if (pa.empty() || pa.width != pb.width || pa.height != pb.height) {
    std::printf("%s: not comparable\n", b.c_str());
    return 1;
  }
  double sum = 0;
  long off = 0, differ = 0, n = long(pa.width) * pa.height;
  int largest = 0;
  int x0 = pa.width, y0 = pa.height, x1 = -1, y1 = -1;  // where they differ
  for (long i = 0; i < n; ++i) {
    int worst = 0;
    for (int ch = 0; ch < 3; ++ch) {
      int d = std::abs(int(pa.rgba[std::size_t(i * 4 + ch)]) - int(pb.rgba[std::size_t(i * 4 + ch)]));
      sum += d;
      worst = std::max(worst, d);
    }
    off += worst > 24;
    differ += worst > 0;
    largest = std::max(largest, worst);
    if (worst > 0) {
      int x = int(i % pa.width), y = int(i / pa.width);
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  std::printf("%s: mean %.3f, off %.3f%%", b.c_str(), sum / double(n * 3), 100.0 * double(off) / double(n));
  if (x1 >= 0)
    std::printf(", %ld pixels differ, by up to %d, within x %d-%d, y %d-%d", differ, largest, x0, x1, y0, y1);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--compare") return compare(argv[2], argv[3]);
  if (argc >= 6 && std::string(argv[1]) == "--child") {
    Child c;
    c.scene = std::atoi(argv[2]);
    c.twoCores = std::string(argv[3]) == "2";
    c.floor = std::string(argv[4]) == "floor";
    c.scale = float(std::atof(argv[5]));
    if (argc >= 7) c.shotDir = argv[6];
    return runChild(c);
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  testing_support::VirtualDisplay display(1280, 720);
  if (!display.ok()) {
    std::fprintf(stderr, "frame_measure: %s\n", display.error().c_str());
    return 1;
  }
  const std::vector<int> levels = bench::frameLevels();
  float scale = 1.0f;
  if (const char* s = std::getenv("FRAME_SCALE")) scale = float(std::atof(s));
  std::vector<double> ms;
  if (const char* dir = std::getenv("SHOT_DIR")) {
    for (int scene : levels) {
      Child c{scene, false, false, scale, dir};
      double cpu = 0;
      if (!spawn(argv[0], c, ms, cpu)) {
        std::fprintf(stderr, "frame_measure: level %d did not run\n", scene);
        return 1;
      }
    }
    return 0;
  }
  int rounds = 3;
  if (const char* r = std::getenv("FRAME_ROUNDS")) rounds = std::max(1, std::atoi(r));

  struct Level {
    int scene;
    Figures two, floor, all;
  };
  std::vector<Level> results;
  for (int scene : levels) results.push_back({scene, {}, {}, {}});
  for (int round = 0; round < rounds; ++round)
    for (Level& l : results) {
      // Side by side: the game's shaders, then the floor, then every core.
      Child c{l.scene, true, false, scale, {}};
      for (auto [floor, twoCores, into] :
           {std::tuple{false, true, &l.two}, {true, true, &l.floor}, {false, false, &l.all}}) {
        c.floor = floor;
        c.twoCores = twoCores;
        double cpu = 0;
        if (!spawn(argv[0], c, ms, cpu) || ms.empty()) {
          std::fprintf(stderr, "frame_measure: level %d did not run\n", l.scene);
          return 1;
        }
        into->keep(ms, cpu);
      }
    }
  Figures worst2, worstAll;
  double worstRatio = 0;
  worst2.median = worst2.p95 = worst2.p99 = worstAll.median = 0;
  for (const Level& l : results) {
    std::string n = levelName(l.scene);
    std::printf("frame_2core_median_%s: %.2f ms\n", n.c_str(), l.two.median);
    std::printf("frame_2core_p95_%s: %.2f ms\n", n.c_str(), l.two.p95);
    std::printf("frame_2core_p99_%s: %.2f ms\n", n.c_str(), l.two.p99);
    std::printf("frame_2core_cpu_%s: %.2f ms\n", n.c_str(), l.two.cpu);
    std::printf("frame_2core_floor_median_%s: %.2f ms\n", n.c_str(), l.floor.median);
    std::printf("frame_2core_floor_cpu_%s: %.2f ms\n", n.c_str(), l.floor.cpu);
    std::printf("frame_2core_floor_p99_%s: %.2f ms\n", n.c_str(), l.floor.p99);
    double ratio = l.two.median / l.floor.median;
    std::printf("frame_2core_over_floor_%s: %.2f x\n", n.c_str(), ratio);
    std::printf("frame_all_cores_median_%s: %.2f ms\n", n.c_str(), l.all.median);
    std::printf("frame_all_cores_p99_%s: %.2f ms\n", n.c_str(), l.all.p99);
    std::printf("frame_all_cores_cpu_%s: %.2f ms\n", n.c_str(), l.all.cpu);
    worst2.median = std::max(worst2.median, l.two.median);
    worst2.p95 = std::max(worst2.p95, l.two.p95);
    worst2.p99 = std::max(worst2.p99, l.two.p99);
    worstAll.median = std::max(worstAll.median, l.all.median);
    worstRatio = std::max(worstRatio, ratio);
  }
  std::printf("frame_2core_median_worst_level: %.2f ms\n", worst2.median);
  std::printf("frame_2core_p95_worst_level: %.2f ms\n", worst2.p95);
  std::printf("frame_2core_p99_worst_level: %.2f ms\n", worst2.p99);
  std::printf("frame_2core_over_floor_worst_level: %.2f x\n", worstRatio);
  std::printf("frame_all_cores_median_worst_level: %.2f ms\n", worstAll.median);
  std::printf("frame_rounds: %d count\n", rounds);
  return 0;
}
