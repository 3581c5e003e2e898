// Cost of the user-interface model on a 300-element canvas: layout, hit tests
// and whole frames with the pointer clicking, with allocations per frame.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <cstdlib>
#include <new>
#include <string>

#include "engine/engine.h"
#include "engine/tween.h"
#include "engine/ui.h"


namespace {

// 20 panels of 14 (a background, a title and 6 buttons with labels) inside a
// scroll view, the canvas, the view, its content and 17 decorations: 300
// elements.
struct Scene {
  engine::Engine e;
  int clicks = 0;
  // Also numbers the objects' names and tells the constructor how many decorations are still
  // needed.
  int elements = 0;

  engine::RectTransform& element(engine::GameObject& parent, glm::vec2 pos, glm::vec2 size) {
    auto& o = e.createObject("e" + std::to_string(elements++), &parent);
    auto& rt = o.addComponent<engine::RectTransform>();
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
  }

  Scene() {
    engine::Log::setEcho(false);
    auto& root = e.createObject("Canvas");
    root.addComponent<engine::RectTransform>();
    root.addComponent<engine::Canvas>().referenceResolution = {1280, 720};
    // The canvas is not made through element(), so it is counted by hand.
    ++elements;
    auto& view = element(root, {0, 0}, {1200, 700});
    view.gameObject().addComponent<engine::Image>();
    view.gameObject().addComponent<engine::Mask>();
    auto& scroll = view.gameObject().addComponent<engine::ScrollRect>();
    auto& content = element(view.gameObject(), {0, 0}, {1200, 2000});
    content.anchorMin = {0, 1};
    content.anchorMax = {1, 1};
    content.pivot = {0.5f, 1};
    // The anchors now span the view's width, so x is an addition to that width: 0 keeps it at
    // 1200, while the 1200 passed above would make it 2400.
    content.sizeDelta = {0, 2000};
    scroll.content = content.handle<engine::RectTransform>();
    for (int p = 0; p < 20; ++p) {
      // Four columns 290 apart and five rows 390 apart, measured from the content's centre: panel
      // 0 is at (-435, 800), panel 19 at (435, -760).
      glm::vec2 at{float(p % 4) * 290.0f - 435.0f, -float(p / 4) * 390.0f + 800.0f};
      auto& panel = element(content.gameObject(), at, {280, 380});
      panel.gameObject().addComponent<engine::Image>().color = {0.2f, 0.3f, 0.4f, 1};
      panel.gameObject().addComponent<engine::CanvasGroup>();
      auto& title = element(panel.gameObject(), {0, 160}, {260, 40});
      title.gameObject().addComponent<engine::Text>().text = "Panel " + std::to_string(p);
      for (int b = 0; b < 6; ++b) {
        auto& button = element(panel.gameObject(), {float(b % 2) * 130.0f - 65.0f, 90.0f - float(b / 2) * 100.0f},
                               {120, 80});
        button.gameObject().addComponent<engine::Image>();
        // The handler keeps a pointer to this Scene, so a Scene must stay where it was built.
        button.gameObject().addComponent<engine::Button>().onClick.add([this] { ++clicks; });
        auto& label = element(button.gameObject(), {0, 0}, {110, 30});
        auto& text = label.gameObject().addComponent<engine::Text>();
        text.text = "Buy item " + std::to_string(b);
        text.horizontalAlign = engine::HorizontalAlign::Center;
      }
    }
    // Tops the scene up to 300: 3 + 20 * 14 = 283 exist by now, so 17 are added. Elements added
    // above reduce this number.
    while (elements < 300) {
      auto& star = element(root, {float(elements) * 20.0f - 600.0f, 340}, {16, 16});
      star.gameObject().addComponent<engine::Image>().raycastTarget = false;
    }
    for (int i = 0; i < 10; ++i) e.step(1.0 / 60.0);  // wake, lay out, settle
  }
};

void BM_Layout300(benchmark::State& state) {
  Scene s;
  auto& ui = engine::UISystem::get(s.e);
  for (auto _ : state) {
    // Nothing changes between iterations, so this is the cost of laying out a settled scene again.
    ui.layout();
    benchmark::DoNotOptimize(ui.drawList().data());
  }
  state.counters["elements"] = double(s.elements);
  state.counters["draw_items"] = double(ui.drawList().size());
}
BENCHMARK(BM_Layout300)->Unit(benchmark::kMicrosecond);

void BM_HitTest300(benchmark::State& state) {
  Scene s;
  auto& ui = engine::UISystem::get(s.e);
  ui.layout();
  // raycast lays out first; subtract the layout figure for the hit test alone.
  int i = 0;
  for (auto _ : state) {
    // Spreads the points over the canvas in a fixed order that repeats only after 11520 calls, so
    // each run tests the same hits and misses.
    glm::vec2 p{float((i * 37) % 1280), float((i * 53) % 720)};
    benchmark::DoNotOptimize(ui.raycast(p));
    ++i;
  }
}
BENCHMARK(BM_HitTest300)->Unit(benchmark::kMicrosecond);

// Whole frames: a click every other frame and a looping tween on each panel.
void BM_Frame300Clicking(benchmark::State& state) {
  Scene s;
  auto& tweens = engine::Tweens::get(s.e);
  for (auto* g : s.e.findObjectsOfType<engine::CanvasGroup>()) {
    auto* rt = g->gameObject().getComponent<engine::RectTransform>();
    // The panels never stop growing and shrinking, so no frame is idle. At full scale the button
    // clicked below shifts by about (-3, 4.5), far less than its half size of 60 by 40, so the
    // fixed point stays on it.
    tweens.scaleTo(rt->transform(), {1.05f, 1.05f, 1}, 0.5f).setLoops(-1, engine::LoopType::Yoyo);
  }
  // The first button of panel 0, worked out from the canvas centre (640, 360) with y upwards. The
  // view's top is 350 higher, the panel's centre 200 below that (1000 - 800), and the button 65
  // left and 90 up: (140, 600). It must follow any change to the layout in Scene.
  const glm::vec2 button{640 - 435 - 65, 360 + 350 - 200 + 90};
  for (int i = 0; i < 10; ++i) s.e.step(1.0 / 60.0);
  long before = bench::allocations();
  long frames = 0;
  for (auto _ : state) {
    // Press and release fall in separate frames, so a full click takes two.
    if (frames % 2 == 0)
      s.e.input().queuePress(button);
    else
      s.e.input().queueRelease(button);
    s.e.step(1.0 / 60.0);
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(bench::allocations() - before) / double(frames);
  // Should come to about half the frames; zero means the point above misses the button.
  state.counters["clicks"] = double(s.clicks);
}
BENCHMARK(BM_Frame300Clicking)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
