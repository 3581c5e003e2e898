// What the slow frames of a windowed level have in common. Plays each level in
// a window under a private Xvfb, pinned to two cores, the bot playing at fixed
// 1/60 s steps, as frame_measure does, and writes one line per frame: its time,
// where it went (the frame's update work, the renderer's draw calls, the swap,
// the wait for the rasteriser) and what happened in it (fixed steps, programs
// compiled, textures uploaded, buffers grown, log lines, preference writes,
// shots, panels), with the main thread's CPU time in the swap and the
// rasteriser threads' CPU time in the frame. Then, per level, the frames over
// 1.5x the median with what they did, and the mean time of frames with and
// without each event.
//
// FRAME_CORES=12,13 picks the two cores (default 0,1); FRAME_LEVELS=2,5 the
// build indices; SPIKE_FRAMES=N the frames timed after the SPIKE_WARM ones
// (default 600 after 90); SPIKE_SERIES=DIR writes each level's series to
// DIR/levelK.tsv; SPIKE_PREFS=1 gives the level a preference store on disk
// (in a fresh temporary folder), as the game has; SPIKE_SHOT=N writes frame N's
// picture to frame_spikes-levelK-N.png; FRAME_SPREAD=0 leaves the
// software rasteriser's threads to the scheduler (WindowOptions::spreadDriverThreads).

#include <sched.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/frame_runs.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/picture.h"
#include "engine/prefs.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/service.h"
#include "scenes/asset_textures.h"
#include "scenes/autoplay.h"
#include "scenes/build_list.h"
#include "scenes/levels/levels.h"
#include "tests/support/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames left out before timing (as frame_measure does); SPIKE_WARM=0 keeps the level's start.
int warmFrames() {
  const char* w = std::getenv("SPIKE_WARM");
  return w ? std::max(0, std::atoi(w)) : 90;
}

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double clockMs(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The CPU clocks of the GL driver's rasteriser threads ("llvmpipe-N").
std::vector<clockid_t> rasterClocks() {
  std::vector<clockid_t> out;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
    std::FILE* f = std::fopen((t.path() / "comm").c_str(), "r");
    if (!f) continue;
    char name[64] = {};
    if (std::fgets(name, sizeof name, f) && std::string(name).rfind("llvmpipe", 0) == 0) {
      auto tid = pid_t(std::stol(t.path().filename().string()));
      out.push_back(clockid_t((~unsigned(tid) << 3) | 6));  // the thread's CPU clock
    }
    std::fclose(f);
  }
  return out;
}

double msSince(Clock::time_point t0, Clock::time_point t1) {
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Added before the renderer: notes when the frame's drawing starts and counts
// the fixed steps.
struct Marks : engine::Service {
  Clock::time_point renderStart;
  int fixedSteps = 0;
  void fixedStep(float) override { ++fixedSteps; }
  void render() override { renderStart = Clock::now(); }
};

const char* const kColumns[] = {"frame",  "ms",    "update",    "draw",    "swap",
                                "finish", "fixed", "programs",  "tex",     "texKB",
                                "grows",  "log",   "prefs",     "shots",   "dives",
                                "panels", "draws", "particles", "swapCpu", "rasterCpu"};
constexpr std::size_t kEvents = 12;  // the columns from "fixed" on that are events
constexpr std::size_t kFirstEvent = 6;

// The child: plays one level and prints a row of kColumns per timed frame.
int runChild(int scene, int frames, bool prefsOnDisk) {
  if (bench::pinToFrameCores() != 0) {
    std::perror("frame_spikes: sched_setaffinity");
    return 1;
  }
  engine::Log::setEcho(false);
  engine::Engine e;
  e.application().recordOnly = true;
  std::string dir;
  if (prefsOnDisk) {
    char tmpl[] = "/tmp/frame_spikes.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
    e.application().persistentDataPath = dir;
    e.setPreferences(std::make_unique<engine::Preferences>(dir + "/prefs.db"));
  }
  engine::WindowOptions wo;
  wo.vsync = false;
  wo.spreadDriverThreads = bench::spreadDriverThreads();
  std::string error;
  auto window = engine::Window::open(e, wo, error);
  if (!window) {
    std::fprintf(stderr, "frame_spikes: %s\n", error.c_str());
    return 1;
  }
  auto& win = e.addService(std::move(window));
  auto& marks = e.addService(std::make_unique<Marks>());
  auto& renderer = e.addService(std::make_unique<engine::Renderer>(e, &win));
  renderer.setTextureSource(&scenes::assetTexture);
  scenes::registerScenes(e);
  auto& bot = scenes::Autoplay::install(e, scenes::Autoplay::Options{std::uint32_t(scene)});
  e.openScene(scene);
  const double dt = 1.0 / 60.0;
  auto logLines = [] {
    return engine::Log::countOf(engine::LogLevel::Info) +
           engine::Log::countOf(engine::LogLevel::Warning) +
           engine::Log::countOf(engine::LogLevel::Error);
  };
  const std::vector<clockid_t> raster = rasterClocks();
  auto rasterMs = [&] {
    double sum = 0;
    for (clockid_t id : raster) sum += clockMs(id);
    return sum;
  };
  std::vector<double> split(raster.size());
  const int warm = warmFrames();
  const int shotAt = std::getenv("SPIKE_SHOT") ? std::atoi(std::getenv("SPIKE_SHOT")) : -1;
  for (int i = 0; i < warm + frames; ++i) {
    double raster0 = rasterMs();
    for (std::size_t k = 0; k < raster.size(); ++k) split[k] = clockMs(raster[k]);
    int log0 = logLines();
    std::size_t prefs0 = e.prefs().writes();
    int shots0 = bot.shotsReleased(), dives0 = bot.dives(), panels0 = bot.panelButtons();
    marks.fixedSteps = 0;
    auto t0 = Clock::now();
    e.step(dt);
    auto t1 = Clock::now();
    if (shotAt == i) {
      engine::Picture pic;
      if (renderer.readPixels(pic))
        engine::writePng(
            pic, "frame_spikes-level" + std::to_string(scene) + "-" + std::to_string(i) + ".png");
    }
    double c1 = threadCpuMs();
    renderer.present();
    auto t2 = Clock::now();
    double swapCpu = threadCpuMs() - c1;
    renderer.finish();
    auto t3 = Clock::now();
    if (i < warm) continue;
    double rasterCpu = rasterMs() - raster0;
    if (std::getenv("SPIKE_THREADS")) {
      std::fprintf(stderr, "%d %.1f", i, msSince(t0, t3));
      for (std::size_t k = 0; k < raster.size(); ++k)
        std::fprintf(stderr, " %.1f", clockMs(raster[k]) - split[k]);
      std::fprintf(stderr, "\n");
    }
    const engine::FrameStats& s = renderer.stats();
    std::printf(
        "%d\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%d\t%d\t%d\t%ld\t%d\t%d\t%zu\t%d\t%d\t%d\t%d\t%d\t%."
        "3f\t%.3f\n",
        i, msSince(t0, t3), msSince(t0, marks.renderStart), msSince(marks.renderStart, t1),
        msSince(t1, t2), msSince(t2, t3), marks.fixedSteps, s.programsBuilt, s.textureUploads,
        s.textureBytes / 1024, s.bufferGrows, logLines() - log0, e.prefs().writes() - prefs0,
        bot.shotsReleased() - shots0, bot.dives() - dives0, bot.panelButtons() - panels0,
        s.drawCalls, s.particles, swapCpu, rasterCpu);
  }
  std::fflush(stdout);
  if (!dir.empty()) std::filesystem::remove_all(dir);
  return 0;
}

using Row = std::array<double, std::size(kColumns)>;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

void summarise(const std::string& name, const std::vector<Row>& rows) {
  std::vector<double> ms;
  for (const Row& r : rows) ms.push_back(r[1]);
  double median = percentile(ms, 0.5);
  std::printf("== %s: median %.2f, p95 %.2f, p99 %.2f, max %.2f ms over %zu frames\n", name.c_str(),
              median, percentile(ms, 0.95), percentile(ms, 0.99),
              *std::max_element(ms.begin(), ms.end()), ms.size());
  std::printf("slow frames (over 1.5x the median):\n");
  for (std::size_t c = 0; c < std::size(kColumns); ++c) std::printf("%s\t", kColumns[c]);
  std::printf("\n");
  for (const Row& r : rows) {
    if (r[1] < 1.5 * median) continue;
    for (std::size_t c = 0; c < r.size(); ++c)
      std::printf(c >= 1 && c <= 5 ? "%.1f\t" : "%.0f\t", r[c]);
    std::printf("\n");
  }
  std::printf("event: frames with it, their mean ms, the others' mean ms\n");
  for (std::size_t c = kFirstEvent; c < kFirstEvent + kEvents; ++c) {
    double with = 0, without = 0;
    int n = 0;
    for (const Row& r : rows) (r[c] > 0 ? (++n, with) : without) += r[1];
    if (n == 0) continue;
    std::printf("  %-10s %4d  %6.2f  %6.2f\n", kColumns[c], n, with / n,
                rows.size() > std::size_t(n) ? without / double(rows.size() - std::size_t(n)) : 0);
  }
  double phase[4] = {0, 0, 0, 0};
  for (const Row& r : rows)
    for (int k = 0; k < 4; ++k) phase[k] += r[std::size_t(2 + k)];
  std::printf("mean ms: update %.2f, draw calls %.2f, swap %.2f, finish %.2f\n",
              phase[0] / double(rows.size()), phase[1] / double(rows.size()),
              phase[2] / double(rows.size()), phase[3] / double(rows.size()));
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600;
  if (const char* f = std::getenv("SPIKE_FRAMES")) frames = std::max(1, std::atoi(f));
  bool prefsOnDisk = std::getenv("SPIKE_PREFS") && std::string(std::getenv("SPIKE_PREFS")) == "1";
  if (argc == 3 && std::string(argv[1]) == "--child")
    return runChild(std::atoi(argv[2]), frames, prefsOnDisk);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  testing_support::VirtualDisplay display(1280, 720);
  if (!display.ok()) {
    std::fprintf(stderr, "frame_spikes: %s\n", display.error().c_str());
    return 1;
  }
  const std::vector<int> levels = bench::frameLevels();
  const char* seriesDir = std::getenv("SPIKE_SERIES");
  for (int scene : levels) {
    std::string cmd = std::string(argv[0]) + " --child " + std::to_string(scene);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 1;
    std::vector<Row> rows;
    Row r{};
    while (true) {
      bool ok = true;
      for (double& v : r) ok = ok && std::fscanf(p, "%lf", &v) == 1;
      if (!ok) break;
      rows.push_back(r);
    }
    if (pclose(p) != 0 || rows.empty()) {
      std::fprintf(stderr, "frame_spikes: level %d did not run\n", scene);
      return 1;
    }
    std::string name =
        scenes::levels::designs()[std::size_t(scene - scenes::levels::kFirstLevelScene)].name;
    if (seriesDir) {
      std::string path = std::string(seriesDir) + "/level" + std::to_string(scene) + ".tsv";
      if (FILE* out = std::fopen(path.c_str(), "w")) {
        for (const char* c : kColumns) std::fprintf(out, "%s\t", c);
        std::fprintf(out, "\n");
        for (const Row& row : rows) {
          for (double v : row) std::fprintf(out, "%g\t", v);
          std::fprintf(out, "\n");
        }
        std::fclose(out);
      }
    }
    summarise(name, rows);
  }
  return 0;
}
