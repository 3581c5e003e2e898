// Frame times of a level-sized scene at 1280x720 under a private Xvfb: about 300
// shadowed meshes (rink, boards, goals, players, keepers, stands full of
// spectators) and 200 interface elements with text. Prints "name: value unit".
// For finding where the time goes: SHADOW_SIZE=N, and NO_SHADOWS, NO_UI,
// NO_TEXT, NO_TILES, NO_SKY, NO_MESH leave that part out; SHOT=FILE keeps a picture.

#include <algorithm>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "scenes/asset_textures.h"
#include "scenes/figures.h"
#include "tests/support/xvfb.h"

namespace {

using glm::vec2;
using glm::vec3;
using glm::vec4;

// Searches the scene anew on each call. buildLevel calls it for every spectator, which costs
// set-up time but none of the measured time.
int countMeshes(const engine::Engine& e) {
  return int(e.findObjectsOfType<engine::MeshRenderer>(true).size());  // not woken yet
}

// The fixed parts come first and spectators fill the scene up to the target, so a mesh added to
// the fixed parts mostly replaces spectators instead of raising the total.
void buildLevel(engine::Engine& e) {
  auto& cam = e.createObject("Main Camera");
  cam.setTag("MainCamera");
  cam.transform().setPosition({0, 6, -16});
  cam.transform().lookAt({0, 0, 8});
  cam.addComponent<engine::Camera>().farClip = 300;
  auto& sky = e.createObject("Sky").addComponent<engine::Sky>();
  sky.fog = true;
  auto& sun = e.createObject("Sun");
  sun.transform().setEulerAngles({50, 35, 0});
  sun.addComponent<engine::Light>();

  auto& ground = e.createObject("Rink");
  ground.transform().setLocalScale({3, 1, 6});
  auto& g = ground.addComponent<engine::MeshRenderer>();
  g.mesh = "plane";
  g.material = scenes::solid(vec4(1), "rink_ice");
  g.castShadows = false;

  // Boards round the rink.
  auto boards = scenes::solid(vec4(1), "boards");
  for (int i = 0; i < 24; ++i) {
    // z is a panel's near edge and z + 2.5 its centre. Twelve panels of 5 units a side run without
    // gaps from -28 to 32.
    float z = -28 + float(i % 12) * 5;
    float x = i < 12 ? -15.0f : 15.0f;
    scenes::addPart(e.createObject("Boards"), "Panel", "box", {x, 0.5f, z + 2.5f}, {0.2f, 1, 5}, boards);
  }
  // Goals.
  auto red = scenes::solid({0.85f, 0.1f, 0.1f, 1});
  for (float z : {-24.0f, 24.0f}) {
    auto& goal = e.createObject("Goal");
    goal.transform().setPosition({0, 0, z});
    scenes::addPart(goal, "PostL", "cylinder", {-1.5f, 0.6f, 0}, {0.1f, 0.6f, 0.1f}, red);
    scenes::addPart(goal, "PostR", "cylinder", {1.5f, 0.6f, 0}, {0.1f, 0.6f, 0.1f}, red);
    // Turned 90 degrees about z, so the cylinder's long y axis lies along x, from post to post.
    scenes::addPart(goal, "Bar", "cylinder", {0, 1.2f, 0}, {0.1f, 1.5f, 0.1f}, red, {0, 0, 90});
    auto net = scenes::solid(vec4(1), "net");
    scenes::addPart(goal, "Net", "quad", {0, 0.6f, 0.6f}, {3, 1.2f, 1}, net);
  }
  for (int i = 0; i < 5; ++i) scenes::makePlayer(e, nullptr, {-6.0f + 3.0f * float(i), 0, -4.0f + 2.0f * float(i)});
  scenes::makeKeeper(e, nullptr, {0, 0, 22}).transform().setEulerAngles({0, 180, 0});
  scenes::makeAnimal(e, nullptr, {12, 0, 20}, scenes::Animal::Bison);
  // Stands behind the far goal: rows of spectators until the scene has ~300 meshes.
  auto stand = scenes::solid({0.55f, 0.58f, 0.65f, 1});
  // The two limits differ so that no new row starts for the last few meshes. A row ends at 300 or
  // after ten spectators, and 290 is then enough to stop. The total can pass 300 slightly, as a
  // spectator is added whole. Each row adds at least its own step, so the loop ends.
  for (int row = 0; countMeshes(e) < 290; ++row) {
    auto& step = e.createObject("Stand");
    // Centre and height grow together, which keeps the foot of each step at y = 0 and its top at
    // the spectators' feet. Row 2 has its centre at 1.5 and is 3 high, so its top is at 3.0 = 0.6
    // + 1.2 * 2.
    step.transform().setPosition({0, 0.3f + 0.6f * float(row), 30.0f + float(row)});
    step.transform().setLocalScale({30, 0.6f + 1.2f * float(row), 1});
    step.addComponent<engine::MeshRenderer>().material = stand;
    for (int k = 0; k < 10 && countMeshes(e) < 300; ++k)
      scenes::makeSpectator(e, nullptr, {-13.5f + 3.0f * float(k), 0.6f + 1.2f * float(row), 30.0f + float(row)},
                            std::uint32_t(row * 10 + k))
          .transform()
          .setEulerAngles({0, 180, 0});
  }

  // Interface: 100 tiles, each an image with a text label.
  auto& canvas = e.createObject("Canvas");
  canvas.addComponent<engine::Canvas>();
  canvas.addComponent<engine::RectTransform>();
  for (int i = 0; i < 100; ++i) {
    auto& tile = e.createObject("Tile", &canvas);
    auto& rt = tile.addComponent<engine::RectTransform>();
    // Anchor and pivot are both the parent's top left corner, so y offsets are negative going
    // down. Twenty columns 63 apart end at 8 + 19 * 63 + 58 = 1263, inside the 1280 width.
    rt.anchorMin = rt.anchorMax = {0, 1};
    rt.pivot = {0, 1};
    rt.anchoredPosition = {8.0f + float(i % 20) * 63.0f, -8.0f - float(i / 20) * 40.0f};
    rt.sizeDelta = {58, 34};
    tile.addComponent<engine::Image>().color = {0.1f, 0.15f, 0.3f, 0.6f};
    auto& label = e.createObject("Label", &tile);
    label.addComponent<engine::RectTransform>().anchorMin = {0, 0};
    label.getComponent<engine::RectTransform>()->anchorMax = {1, 1};
    // With the anchors at opposite corners, a zero sizeDelta makes the label exactly as large as
    // its tile.
    label.getComponent<engine::RectTransform>()->sizeDelta = {0, 0};
    auto& t = label.addComponent<engine::Text>();
    // Gives a hundred different strings of the same length, x100 to x793.
    t.text = "x" + std::to_string(100 + i * 7);
    t.fontSize = 18;
    t.horizontalAlign = engine::HorizontalAlign::Center;
    t.verticalAlign = engine::VerticalAlign::Middle;
  }
}

// Picks the nearest sample by rank, without interpolating, from a sorted copy; v must not be
// empty. For 600 samples, p = 0.5 takes index 300 and p = 0.95 index 569 (569.55 cut down).
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

}  // namespace

int main() {
  // Declared before the engine, so it is destroyed after the engine and the window and renderer
  // the engine owns.
  testing_support::VirtualDisplay display(1280, 720);
  if (!display.ok()) {
    std::fprintf(stderr, "render_measure: %s\n", display.error().c_str());
    return 1;
  }
  engine::Log::setEcho(false);
  engine::Engine e;
  engine::WindowOptions wo;
  // Waiting for the display's refresh would hide the real frame time.
  wo.vsync = false;
  std::string error;
  auto window = engine::Window::open(e, wo, error);
  if (!window) {
    std::fprintf(stderr, "render_measure: %s\n", error.c_str());
    return 1;
  }
  auto& win = e.addService(std::move(window));
  engine::RendererOptions ro;
  if (const char* sz = std::getenv("SHADOW_SIZE")) ro.shadowMapSize = std::atoi(sz);
  auto& renderer = e.addService(std::make_unique<engine::Renderer>(e, &win, ro));
  renderer.setTextureSource(&scenes::assetTexture);
  {
    // The guard covers the whole build and is released at the end of this block, before the
    // switches below and the first step.
    engine::Engine::BuildGuard guard(e);
    buildLevel(e);
  }
  // For the NO_ switches only the variable's presence counts: NO_SHADOWS=0 leaves the shadows out
  // too.
  if (std::getenv("NO_SHADOWS")) e.findObjectOfType<engine::Light>(true)->shadows = false;
  if (std::getenv("NO_UI")) e.findObjectOfType<engine::Canvas>(true)->gameObject().setActive(false);
  // This and NO_TILES keep the components and only empty the text or make the colour transparent,
  // whereas NO_UI deactivates the whole canvas.
  if (std::getenv("NO_TEXT")) for (auto* t : e.findObjectsOfType<engine::Text>(true)) t->text.clear();
  if (std::getenv("NO_TILES")) for (auto* t : e.findObjectsOfType<engine::Image>(true)) t->color.a = 0;
  if (std::getenv("NO_SKY")) e.findObjectOfType<engine::Sky>(true)->setEnabled(false);
  if (std::getenv("NO_MESH")) for (auto* m : e.findObjectsOfType<engine::MeshRenderer>(true)) m->setEnabled(false);
  for (int i = 0; i < 30; ++i) {  // textures load, buffers settle
    e.step(1.0 / 60.0);
    renderer.present();
  }
  // CPU time as well as wall time: on a busy machine the wall figures swing
  // with the load, the work per frame does not.
  auto cpu = [](int who) {
    rusage u{};
    getrusage(who, &u);
    // User and system time together, in milliseconds: seconds times 1000 plus microseconds over
    // 1000.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  };
  // RUSAGE_SELF adds up all threads of the process and RUSAGE_THREAD only the calling one; the gap
  // between the two figures is work done on other threads.
  double cpu0 = cpu(RUSAGE_SELF), main0 = cpu(RUSAGE_THREAD);
  long allocs0 = bench::allocations();
  const int frames = 600;
  std::vector<double> ms, stepMs;
  // Reserved up front so that growing the vectors does not add allocations to the frames being
  // measured.
  ms.reserve(frames);
  stepMs.reserve(frames);
  for (int i = 0; i < frames; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    e.step(1.0 / 60.0);
    // Taken from the same t0 as the full time below, so the step's share is contained in the frame
    // time and not added to it.
    stepMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    renderer.present();
    renderer.finish();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  // Read before the picture and the printing, which would otherwise count towards the frames.
  double allocsPerFrame = double(bench::allocations() - allocs0) / frames;
  double cpuPerFrame = (cpu(RUSAGE_SELF) - cpu0) / frames, mainPerFrame = (cpu(RUSAGE_THREAD) - main0) / frames;
  if (const char* shot = std::getenv("SHOT")) {
    e.step(1.0 / 60.0);
    engine::Picture pic;
    if (renderer.readPixels(pic)) engine::writePng(pic, shot);
  }
  const engine::FrameStats& st = renderer.stats();
  // The leading # sets this line apart from the "name: value unit" lines.
  std::printf("# renderer: %s, OpenGL %s\n", renderer.glRendererName().c_str(), renderer.glVersion().c_str());
  std::printf("render_frame_median: %.2f ms\n", percentile(ms, 0.5));
  std::printf("render_frame_p95: %.2f ms\n", percentile(ms, 0.95));
  std::printf("render_frames: %d count\n", frames);
  std::printf("render_frame_submit_median: %.2f ms\n", percentile(stepMs, 0.5));
  std::printf("render_frame_cpu: %.2f ms\n", cpuPerFrame);
  std::printf("render_frame_main_thread_cpu: %.2f ms\n", mainPerFrame);
  std::printf("render_frame_allocations: %.2f count\n", allocsPerFrame);
  std::printf("render_meshes: %d count\n", st.meshes);
  std::printf("render_ui_quads: %d count\n", st.uiQuads);
  std::printf("render_draw_calls: %d count\n", st.drawCalls);
  std::printf("render_triangles: %ld count\n", st.triangles);
  return 0;
}
