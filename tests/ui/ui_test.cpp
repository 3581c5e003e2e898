// User-interface model, tweens and the small interface components.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/tween.h"
#include "engine/ui.h"
#include "tests/support/runner.h"
#include "ui/ButtonAlphaThreshold.h"
#include "ui/FPS.h"
#include "ui/RectTweener.h"

using engine::Button;
using engine::Canvas;
using engine::CanvasGroup;
using engine::GameObject;
using engine::Image;
using engine::InputField;
using engine::Rect;
using engine::RectTransform;
using engine::ScrollRect;
using engine::Text;
using engine::UISystem;

namespace {

// Compares in screen pixels with a tolerance of a thousandth. y grows upwards, so min is the
// bottom-left corner and max the top-right one.
void expectRect(const Rect& r, glm::vec2 min, glm::vec2 max, const std::string& what = "") {
  EXPECT_NEAR(r.min.x, min.x, 1e-3) << what;
  EXPECT_NEAR(r.min.y, min.y, 1e-3) << what;
  EXPECT_NEAR(r.max.x, max.x, 1e-3) << what;
  EXPECT_NEAR(r.max.y, max.y, 1e-3) << what;
}

class UiTest : public testing_support::EngineFixture {
 protected:
  UISystem& ui() { return UISystem::get(eng()); }

  GameObject& makeCanvas(int sortOrder = 0, const std::string& name = "Canvas") {
    auto& o = eng().createObject(name);
    o.addComponent<RectTransform>();
    o.addComponent<Canvas>().sortOrder = sortOrder;
    return o;
  }

  // An element centred on the parent unless told otherwise; positions are
  // offsets from the anchor reference point, in canvas units.
  RectTransform& element(GameObject& parent, const std::string& name, glm::vec2 pos, glm::vec2 size,
                         glm::vec2 anchorMin = glm::vec2(0.5f), glm::vec2 anchorMax = glm::vec2(0.5f),
                         glm::vec2 pivot = glm::vec2(0.5f)) {
    auto& o = eng().createObject(name, &parent);
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.pivot = pivot;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
  }

  // The image is what the pointer hits and the button is what reacts to the click. The callback
  // keeps its own copy of the name, since the parameter is gone by the time of a click, but only a
  // pointer to the list, which therefore has to outlive the clicks.
  Button& button(GameObject& parent, const std::string& name, glm::vec2 pos, glm::vec2 size,
                 std::vector<std::string>* clicks) {
    auto& rt = element(parent, name, pos, size);
    rt.gameObject().addComponent<Image>();
    auto& b = rt.gameObject().addComponent<Button>();
    b.onClick.add([clicks, name] { clicks->push_back(name); });
    return b;
  }

  // The canvas centre on a 1280 x 720 screen at scale 1.
  static glm::vec2 at(float x, float y) { return {640.0f + x, 360.0f + y}; }
};

// ---------------------------------------------------------------- layout

TEST_F(UiTest, CanvasScaleFactorFollowsScreenAndMatch) {
  // With ScaleWithScreenSize the factor comes from the screen's size relative to 1280 x 720. At
  // 1280 x 1440 the width ratio is 1 and the height ratio is 2; a match of 0.5 gives their
  // geometric mean, the square root of 2, and not the average 1.5.
  struct Case {
    int w, h;
    Canvas::ScaleMode mode;
    float match;
    float expected;
  } cases[] = {
      {1280, 720, Canvas::ScaleMode::ScaleWithScreenSize, 0.0f, 1.0f},
      {2560, 1440, Canvas::ScaleMode::ScaleWithScreenSize, 0.0f, 2.0f},
      {1280, 1440, Canvas::ScaleMode::ScaleWithScreenSize, 0.0f, 1.0f},  // width decides
      {1280, 1440, Canvas::ScaleMode::ScaleWithScreenSize, 1.0f, 2.0f},  // height decides
      {1280, 1440, Canvas::ScaleMode::ScaleWithScreenSize, 0.5f, std::sqrt(2.0f)},
      {640, 360, Canvas::ScaleMode::ScaleWithScreenSize, 0.0f, 0.5f},
      {2560, 1440, Canvas::ScaleMode::ConstantPixelSize, 0.0f, 1.5f},
  };
  auto& o = makeCanvas();
  auto& c = *o.getComponent<Canvas>();
  // Set for every row, but it shows only in the last one. The others would come out wrong if the
  // mode were ignored.
  c.constantScaleFactor = 1.5f;
  for (const Case& k : cases) {
    eng().screenWidth = k.w;
    eng().screenHeight = k.h;
    c.scaleMode = k.mode;
    c.matchWidthOrHeight = k.match;
    EXPECT_NEAR(c.scaleFactor(), k.expected, 1e-4) << k.w << "x" << k.h << " match " << k.match;
    // Rectangles are computed by the layout pass, so it has to run again after each change of
    // screen size or mode.
    ui().layout();
    expectRect(o.getComponent<RectTransform>()->screenRect(), {0, 0}, {float(k.w), float(k.h)},
               "canvas covers the screen");
  }
}

TEST_F(UiTest, AnchorsPivotAndSizeGiveScreenRects) {
  // Anchors mark a region of the parent, size is added to that region, and the pivot is the point
  // of the element placed at the offset. For "offset" the anchor point is (640, 360), the pivot
  // lands on (650, 340), and half of 100 x 50 each way gives 600 to 700 by 315 to 365. For
  // "stretched with margin" the width is 1280 - 20 = 1260, which leaves 10 on each side.
  struct Case {
    const char* name;
    glm::vec2 anchorMin, anchorMax, pivot, pos, size;
    glm::vec2 min, max;
  } cases[] = {
      {"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {590, 335}, {690, 385}},
      {"offset", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {10, -20}, {100, 50}, {600, 315}, {700, 365}},
      {"stretched with margin", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -20}, {10, 10}, {1270, 710}},
      {"bottom left corner", {0, 0}, {0, 0}, {0, 0}, {5, 7}, {10, 10}, {5, 7}, {15, 17}},
      {"top right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 100}, {1170, 610}, {1270, 710}},
      {"top strip", {0, 1}, {1, 1}, {.5f, 1}, {0, 0}, {0, 80}, {0, 640}, {1280, 720}},
      {"pivot at left", {.5f, .5f}, {.5f, .5f}, {0, .5f}, {0, 0}, {100, 50}, {640, 335}, {740, 385}},
  };
  auto& canvas = makeCanvas();
  // The elements are kept in the order of the cases so that a single layout pass serves them all
  // and each rectangle can be matched by index.
  std::vector<RectTransform*> rts;
  for (const Case& k : cases)
    rts.push_back(&element(canvas, k.name, k.pos, k.size, k.anchorMin, k.anchorMax, k.pivot));
  ui().layout();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    expectRect(rts[i]->screenRect(), cases[i].min, cases[i].max, cases[i].name);
}

TEST_F(UiTest, NestingRotationScaleAndCanvasScaleCompose) {
  eng().screenWidth = 2560;
  eng().screenHeight = 1440;  // scale factor 2
  auto& canvas = makeCanvas();
  auto& panel = element(canvas, "panel", {100, 0}, {400, 200});
  // Child in the panel's top left corner.
  auto& child = element(panel.gameObject(), "child", {10, -10}, {50, 20}, {0, 1}, {0, 1}, {0, 1});
  auto& turned = element(canvas, "turned", {0, 0}, {100, 50});
  turned.transform().setLocalEulerAngles({0, 0, 90});
  auto& grown = element(canvas, "grown", {0, 0}, {100, 50});
  grown.transform().setLocalScale({2, 1, 1});
  ui().layout();

  // Panel centre at 1280 + 200 px; 800 x 400 px.
  expectRect(panel.screenRect(), {1080, 520}, {1880, 920}, "panel");
  // The panel's top left corner is at (1080, 920). The offset (10, -10) doubles to (20, -20), and
  // the child's top left pivot puts it there, so its 100 x 40 px hang down from (1100, 900).
  expectRect(child.screenRect(), {1100, 860}, {1200, 900}, "child");
  // At scale 2 the element is 200 x 100 px around (1280, 720). The quarter turn swaps the sides,
  // giving 100 wide and 200 high.
  expectRect(turned.screenRect(), {1230, 620}, {1330, 820}, "rotated a quarter turn");
  auto c = turned.screenCorners();
  EXPECT_NEAR(c[0].x, 1330, 1e-3);  // the bottom-left corner turned to the bottom right
  EXPECT_NEAR(c[0].y, 620, 1e-3);
  // The element's own scale multiplies the canvas scale, but only along x: 100 x 2 x 2 = 400 px
  // wide, and 50 x 2 = 100 px high.
  expectRect(grown.screenRect(), {1080, 670}, {1480, 770}, "scaled");
  // The hit test follows the rotation. This point is above the unturned shape but inside the
  // turned one; the next lies on the unturned shape's left edge and well outside the turned one.
  EXPECT_TRUE(turned.containsScreenPoint({1240, 810}));
  EXPECT_FALSE(turned.containsScreenPoint({1180, 720}));
}

TEST_F(UiTest, TextWrapsAtSpacesAndAligns) {
  auto& canvas = makeCanvas();
  auto& rt = element(canvas, "label", {0, 0}, {60, 100});
  auto& t = rt.gameObject().addComponent<Text>();
  t.fontSize = 10;  // default metrics: 5.5 per letter, 3 per space, lines of 12
  t.text = "aaaa bbbb cc\nd";
  t.horizontalAlign = engine::HorizontalAlign::Right;
  ui().layout();
  ASSERT_EQ(t.lines().size(), 3u);
  EXPECT_EQ(t.lineText(t.lines()[0]), "aaaa bbbb");
  EXPECT_EQ(t.lineText(t.lines()[1]), "cc");
  EXPECT_EQ(t.lineText(t.lines()[2]), "d");
  // Eight letters and one space make 8 x 5.5 + 3 = 47. Adding " cc" would need another 14 and
  // reach 61, just over the width of 60, so the line breaks there and the space at the break is
  // dropped.
  EXPECT_NEAR(t.lines()[0].width, 47, 1e-3);
  EXPECT_NEAR(t.lines()[1].topLeft.x, 30 - 11, 1e-3);  // right aligned in [-30, 30]
  EXPECT_NEAR(t.lines()[1].topLeft.y, 50 - 12, 1e-3);

  t.wrap = false;
  t.verticalAlign = engine::VerticalAlign::Middle;
  ui().layout();
  // Without wrapping only the newline breaks the text. Two lines of 12 make a block of 24, and
  // centring it on 0 puts its top at 12.
  ASSERT_EQ(t.lines().size(), 2u);
  EXPECT_NEAR(t.lines()[0].topLeft.y, 12, 1e-3);
}

// ---------------------------------------------------------------- hits

TEST_F(UiTest, TopmostTargetWinsByHierarchyThenCanvasOrder) {
  std::vector<std::string> clicks;
  // The canvas with the higher sort order is created first on purpose, so creation order alone
  // would give the wrong winner at (300, 0).
  build([&](engine::Engine&) {
    auto& front = makeCanvas(5, "front");   // created first, drawn last
    auto& back = makeCanvas(0, "back");
    button(back, "under", {0, 0}, {200, 200}, &clicks);
    button(back, "over", {50, 0}, {200, 200}, &clicks);
    button(front, "top", {300, 0}, {100, 100}, &clicks);
    button(back, "hidden by top", {300, 0}, {100, 100}, &clicks);
  });
  frames(1);
  click(at(60, 0));    // both back buttons: the later sibling is on top
  click(at(-80, 0));   // only the first one
  click(at(300, 0));   // the higher sort order wins
  EXPECT_EQ(clicks, (std::vector<std::string>{"over", "under", "top"}));
  EXPECT_EQ(ui().raycast(at(60, 0))->gameObject().name(), "over");
  EXPECT_EQ(ui().raycast(at(600, 300)), nullptr);
  ui().layout();
  // The draw list runs from back to front, the same order that decides hits, so the last entry is
  // the topmost graphic.
  ASSERT_EQ(ui().drawList().size(), 4u);
  EXPECT_EQ(ui().drawList().back().graphic->gameObject().name(), "top");
}

TEST_F(UiTest, DisabledTargetsPassHitsOnButNonInteractableButtonsBlock) {
  std::vector<std::string> clicks;
  Button* blocker = nullptr;
  GameObject* cover = nullptr;
  build([&](engine::Engine&) {
    auto& canvas = makeCanvas();
    button(canvas, "base", {0, 0}, {400, 400}, &clicks);
    cover = &button(canvas, "cover", {0, 0}, {400, 400}, &clicks).gameObject();
    blocker = &button(canvas, "blocker", {150, 0}, {50, 50}, &clicks);
  });
  frames(1);
  // The steps build on each other: each change applies to the state the previous step left, and
  // "button component off" first undoes the two steps before it. Reordering them would change what
  // they test. The blocker spans x from 125 to 175, so clicks at the centre do not touch it.
  struct Step {
    const char* what;
    std::function<void()> change;
    glm::vec2 where;
    std::vector<std::string> expected;
  } steps[] = {
      {"all on", [] {}, at(0, 0), {"cover"}},
      {"image off", [&] { cover->getComponent<Image>()->setEnabled(false); }, at(0, 0), {"base"}},
      {"image back, not a target",
       [&] {
         cover->getComponent<Image>()->setEnabled(true);
         cover->getComponent<Image>()->raycastTarget = false;
       },
       at(0, 0), {"base"}},
      {"object inactive", [&] { cover->setActive(false); }, at(0, 0), {"base"}},
      {"button component off", [&] {
         cover->setActive(true);
         cover->getComponent<Image>()->raycastTarget = true;
         // The image stays a target while its button is off, so the click is swallowed here and
         // does not fall through to "base".
         cover->getComponent<Button>()->setEnabled(false);
       },
       at(0, 0), {}},  // its image still takes the hit, nothing handles it
      {"non-interactable blocks", [&] { blocker->interactable = false; }, at(150, 0), {}},
  };
  // The list is cleared on each turn, so an empty expectation means that this very click reached
  // nobody.
  for (auto& s : steps) {
    clicks.clear();
    s.change();
    click(s.where);
    EXPECT_EQ(clicks, s.expected) << s.what;
  }
  // The disabled tint is on the blocker's own image.
  EXPECT_EQ(blocker->gameObject().getComponent<Image>()->stateTint(), blocker->disabledColor);
}

TEST_F(UiTest, CanvasGroupsBlockAndDisableWhatIsBelowThem) {
  std::vector<std::string> clicks;
  CanvasGroup* group = nullptr;
  CanvasGroup* inner = nullptr;
  build([&](engine::Engine&) {
    auto& canvas = makeCanvas();
    button(canvas, "below", {0, 0}, {300, 300}, &clicks);
    auto& panel = element(canvas, "panel", {0, 0}, {300, 300});
    group = &panel.gameObject().addComponent<CanvasGroup>();
    auto& sub = element(panel.gameObject(), "sub", {0, 0}, {300, 300});
    inner = &sub.gameObject().addComponent<CanvasGroup>();
    button(sub.gameObject(), "inside", {0, 0}, {100, 100}, &clicks);
  });
  frames(1);
  click(at(0, 0));
  // The click passes through the whole panel, including the button nested two levels down, because
  // the inner group still obeys its parent.
  group->blocksRaycasts = false;
  click(at(0, 0));
  group->blocksRaycasts = true;
  group->interactable = false;
  click(at(0, 0));  // hit but not clickable, and it still covers "below"
  inner->ignoreParentGroups = true;
  click(at(0, 0));
  // Four clicks leave three entries: the third landed on a button that its group had disabled and
  // was dropped.
  EXPECT_EQ(clicks, (std::vector<std::string>{"inside", "below", "inside"}));

  group->alpha = 0.5f;
  // Back under its parent's influence, so the two alphas multiply: 0.5 x 0.5 = 0.25.
  inner->ignoreParentGroups = false;
  inner->alpha = 0.5f;
  ui().layout();
  const engine::DrawItem& top = ui().drawList().back();
  EXPECT_EQ(top.graphic->gameObject().name(), "inside");
  EXPECT_NEAR(top.color.a, 0.25f, 1e-6);
  group->alpha = 0;
  ui().layout();
  EXPECT_EQ(ui().drawList().size(), 1u);  // only "below" is visible
  EXPECT_EQ(ui().raycast(at(0, 0))->gameObject().name(), "inside");  // invisible still blocks
}

TEST_F(UiTest, ClickNeedsPressAndReleaseOnTheSameButtonAndArrivesOnRelease) {
  std::vector<std::string> clicks;
  std::uint64_t clickFrame = 0;
  Button* a = nullptr;
  build([&](engine::Engine&) {
    auto& canvas = makeCanvas();
    a = &button(canvas, "a", {-100, 0}, {100, 100}, &clicks);
    button(canvas, "b", {100, 0}, {100, 100}, &clicks);
  });
  // A second listener on the same button. It notes the frame of the click, so the test can tell
  // that the click arrives in the frame of the release and not one later.
  a->onClick.add([&] { clickFrame = eng().frameCount(); });
  frames(1);

  press(at(-100, 0));
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(a->gameObject().getComponent<Image>()->stateTint(), a->pressedColor);
  // Still inside the button, which spans x from -150 to -50. Moving a little between press and
  // release must not lose the click.
  drag(at(-90, 10));
  release(at(-90, 10));
  EXPECT_EQ(clicks, std::vector<std::string>{"a"});
  EXPECT_EQ(clickFrame, eng().frameCount());
  EXPECT_EQ(a->gameObject().getComponent<Image>()->stateTint(), a->normalColor);

  clicks.clear();
  press(at(-100, 0));
  // Both halves of a click have to agree: neither a press on "a" nor a press on empty space may
  // turn into a click on "b", although both are released over it.
  release(at(100, 0));  // released on the other button
  press(at(0, 200));
  release(at(100, 0));  // pressed on nothing
  EXPECT_TRUE(clicks.empty());

  // Press and release inside one frame still click.
  eng().input().queuePress(at(100, 0));
  eng().input().queueRelease(at(100, 0));
  frames(1);
  EXPECT_EQ(clicks, std::vector<std::string>{"b"});
}

// A press that lands on a raycast target belongs to the interface: the world's
// view of the pointer leaves it out, from the press to its release, while the
// interface still gets it. Anywhere else the world sees every edge.
TEST_F(UiTest, APressOnTheInterfaceIsNotTheWorlds) {
  std::vector<std::string> clicks;
  build([&](engine::Engine&) {
    auto& canvas = makeCanvas();
    button(canvas, "button", {-200, 0}, {100, 100}, &clicks);
    element(canvas, "picture", {0, 0}, {100, 100}).gameObject().addComponent<Image>();
    element(canvas, "label", {200, 0}, {100, 100}).gameObject().addComponent<Text>().raycastTarget = false;
    auto& hidden = element(canvas, "see-through", {0, 200}, {100, 100}).gameObject();
    hidden.addComponent<Image>();
    hidden.addComponent<CanvasGroup>().blocksRaycasts = false;
  });
  frames(1);
  struct Case {
    const char* what;
    glm::vec2 at;
    bool interface;
  };
  // Being drawn is not enough to claim a press. The label and the see-through picture are visible,
  // but one is no raycast target and the other sits in a group that does not block, so the world
  // gets both presses.
  const Case cases[] = {{"button", at(-200, 0), true},
                        {"picture", at(0, 0), true},
                        {"label, no raycast target", at(200, 0), false},
                        {"group that lets hits through", at(0, 200), false},
                        {"nothing", at(400, -250), false}};
  const engine::Input& in = eng().input();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // While the interface owns the press, the interface's own view reports both edges and the
    // world's view reports none. Without an owner both views report them.
    press(c.at);
    EXPECT_TRUE(in.uiPointerPressed());
    EXPECT_EQ(in.pointerPressed(), !c.interface);
    EXPECT_EQ(in.pointerOnInterface(), c.interface);
    drag(at(400, -250));  // wherever the press goes, it stays the interface's
    EXPECT_EQ(in.pointerHeld(), !c.interface);
    release(at(400, -250));
    EXPECT_TRUE(in.uiPointerReleased());
    EXPECT_EQ(in.pointerReleased(), !c.interface);
    // The claim is looked at one frame after the release, because during the release frame it
    // still has to keep that edge from the world.
    frames(1);
    EXPECT_FALSE(in.pointerOnInterface()) << "ends with its release";
  }
  // A click within one frame, and the button still clicks.
  eng().input().queuePress(at(-200, 0));
  eng().input().queueRelease(at(-200, 0));
  frames(1);
  EXPECT_FALSE(in.pointerPressed());
  EXPECT_FALSE(in.pointerReleased());
  EXPECT_EQ(clicks, std::vector<std::string>{"button"});
  // A press elsewhere right after is the world's again.
  press(at(400, -250));
  EXPECT_TRUE(in.pointerPressed());
}

// A 200 x 200 viewport (screen y 260..460) with a mask, showing the top of
// 600 units of content. Items are 150 high, centred 100, 240 and 500 units
// below the content's top: item0 shows whole, item1 only its top 35 units,
// item2 not at all.
class ScrollViewTest : public UiTest {
 protected:
  // The large button behind catches whatever the view lets through, which makes a miss visible as
  // a click on "behind" instead of as silence.
  void SetUp() override {
    build([&](engine::Engine&) {
      auto& canvas = makeCanvas();
      button(canvas, "behind", {0, 0}, {1000, 700}, &clicks);
      auto& view = element(canvas, "scroll", {0, 0}, {200, 200});
      view.gameObject().addComponent<Image>();
      view.gameObject().addComponent<engine::Mask>();
      scroll = &view.gameObject().addComponent<ScrollRect>();
      // Anchored along the top edge and stretched across, so a width of 0 means as wide as the
      // view. With the pivot at the top the 600 units hang down from it, and 600 - 200 = 400 of
      // them are hidden.
      auto& content = element(view.gameObject(), "content", {0, 0}, {0, 600}, {0, 1}, {1, 1}, {0.5f, 1});
      scroll->content = content.handle<RectTransform>();
      const float below[] = {100, 240, 500};
      for (int i = 0; i < 3; ++i) {
        auto name = "item" + std::to_string(i);
        auto& item = element(content.gameObject(), name, {0, -below[i]}, {180, 150}, {0.5f, 1}, {0.5f, 1});
        item.gameObject().addComponent<Image>();
        item.gameObject().addComponent<Button>().onClick.add([this, name] { clicks.push_back(name); });
      }
    });
    frames(1);
  }
  std::vector<std::string> clicks;
  ScrollRect* scroll = nullptr;
};

TEST_F(ScrollViewTest, ButtonsClickOnlyWhereTheViewShowsThem) {
  click(at(0, 0));     // item0
  click(at(0, -80));   // the visible top of item1
  click(at(0, -120));  // item1 again, but below the view: the button behind gets it
  EXPECT_EQ(clicks, (std::vector<std::string>{"item0", "item1", "behind"}));
  ui().layout();
  // The loop checks only what it finds in the list. Without this flag a list that lacked item1
  // altogether would pass.
  bool item1Drawn = false;
  for (auto& d : ui().drawList()) {
    const std::string& name = d.graphic->gameObject().name();
    if (name == "item2") ADD_FAILURE() << "item2 is fully clipped";
    if (name == "item1") {
      item1Drawn = true;
      EXPECT_TRUE(d.hasClip);
      expectRect(d.clip, {540, 260}, {740, 460}, "clipped to the viewport");
    }
    if (name == "behind") {
      EXPECT_FALSE(d.hasClip);
    }
  }
  EXPECT_TRUE(item1Drawn);

  // Scroll to the bottom: item2 comes into view where item0 was.
  clicks.clear();
  // 1 is the top and 0 the bottom, so this moves the content up by 400. item2, centred 500 below
  // the content's top, lands in the middle of the view, and item1 now starts at 185, above the
  // view's edge at 100.
  scroll->setVerticalNormalizedPosition(0);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-4);
  click(at(0, 0));
  click(at(0, 190));  // item1 now sits above the view
  EXPECT_EQ(clicks, (std::vector<std::string>{"item2", "behind"}));
}

TEST_F(ScrollViewTest, DraggingScrollsClampedAndCancelsTheClick) {
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-4);
  press(at(0, 0));  // on item0
  drag(at(0, 5));   // under the drag threshold: still a press
  // The distance is counted from the point where the drag starts. From 20 to 220 the content moves
  // 200 of its 400 hidden units, and the position falls from 1 to 0.5.
  drag(at(0, 20));  // the drag starts here
  drag(at(0, 220));
  release(at(0, 220));
  EXPECT_TRUE(clicks.empty());
  ui().layout();
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.5f, 1e-3);  // 200 of 400 hidden units

  press(at(0, 0));
  drag(at(0, 20));
  // Only 200 units are left to scroll and the pointer moves 980, so the position has to stop at 0.
  drag(at(0, 1000));  // far past the end
  release(at(0, 1000));
  ui().layout();
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-4);
  // After the drags a plain click must work again. item2 is centred in the view by now and reaches
  // down to -75.
  click(at(0, -40));
  EXPECT_EQ(clicks, std::vector<std::string>{"item2"});
}

TEST_F(UiTest, InputFieldTakesTypingAfterAClick) {
  InputField* field = nullptr;
  Text* label = nullptr;
  GameObject* placeholder = nullptr;
  std::vector<std::string> changes, ends;
  build([&](engine::Engine&) {
    auto& canvas = makeCanvas();
    auto& rt = element(canvas, "field", {0, 0}, {300, 40});
    rt.gameObject().addComponent<Image>();
    field = &rt.gameObject().addComponent<InputField>();
    auto& text = element(rt.gameObject(), "text", {0, 0}, {300, 40});
    label = &text.gameObject().addComponent<Text>();
    placeholder = &element(rt.gameObject(), "placeholder", {0, 0}, {300, 40}).gameObject();
    placeholder->addComponent<Text>().text = "Name...";
    field->textComponent = label->handle<Text>();
    field->placeholder = placeholder->handle();
    field->onValueChanged.add([&](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.add([&](const std::string& s) { ends.push_back(s); });
  });
  frames(1);
  // Typing without focus is dropped and not kept for later: nothing of it turns up once the field
  // is clicked.
  eng().input().queueText("ignored");
  frames(1);
  EXPECT_EQ(field->text(), "");
  EXPECT_TRUE(placeholder->activeSelf());

  click(at(0, 0));  // a click on the label bubbles up to the field
  EXPECT_TRUE(field->isFocused());
  eng().input().queueText("h\xC3\xA9y");  // "héy"
  frames(1);
  EXPECT_EQ(field->text(), "h\xC3\xA9y");
  // The caret counts characters and not bytes. The text is four bytes long, since the accented
  // letter takes two, yet the caret stands at 3. For the same reason one backspace removes that
  // letter whole.
  EXPECT_EQ(field->caretPosition(), 3);
  EXPECT_FALSE(placeholder->activeSelf());
  eng().input().queueKey(engine::Key::Backspace);
  frames(1);
  eng().input().queueKey(engine::Key::Backspace);
  frames(1);
  EXPECT_EQ(field->text(), "h");
  // Moves the caret in front of "h", so the next letter goes before it. Moving the caret is no
  // change of value, hence no entry for it in the list of changes.
  eng().input().queueKey(engine::Key::Left);
  frames(1);
  eng().input().queueText("o");
  frames(1);
  EXPECT_EQ(field->text(), "oh");
  EXPECT_EQ(label->text, "oh");
  EXPECT_EQ(changes, (std::vector<std::string>{"h\xC3\xA9y", "h\xC3\xA9", "h", "oh"}));

  // The mask affects only what the label shows. The field keeps the real text, one star stands for
  // each character, and "!" goes in at the caret between "o" and "h".
  field->contentType = InputField::ContentType::Password;
  eng().input().queueText("!");
  frames(1);
  EXPECT_EQ(field->text(), "o!h");
  EXPECT_EQ(label->text, "***");

  eng().input().queueKey(engine::Key::Enter);
  frames(1);
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ends, std::vector<std::string>{"o!h"});

  // A press elsewhere also ends the edit.
  click(at(0, 0));
  click(at(400, 300));
  EXPECT_FALSE(field->isFocused());
  // The second edit ends with a callback too, although nothing was typed in it.
  EXPECT_EQ(ends.size(), 2u);
  eng().input().queueText("x");
  frames(1);
  EXPECT_EQ(field->text(), "o!h");
}

// ---------------------------------------------------------------- tweens

class TweenTest : public UiTest {
 protected:
  void SetUp() override {
    auto& canvas = makeCanvas();
    rt = &element(canvas, "moving", {0, 0}, {10, 10});
  }
  engine::Tweens& tweens() { return engine::Tweens::get(eng()); }
  RectTransform* rt = nullptr;
};

TEST_F(TweenTest, OnePassEndsExactlyAndCallsBackOnce) {
  int done = 0;
  auto t = tweens().anchorPosTo(*rt, {100, 50}, 1.0f);
  t.onComplete([&] { ++done; });
  // Thirty frames are half a second here, so a linear tween of one second stands at half its way.
  frames(30);
  EXPECT_NEAR(rt->anchoredPosition.x, 50, 1e-3);
  EXPECT_NEAR(rt->anchoredPosition.y, 25, 1e-3);
  frames(30);
  EXPECT_EQ(done, 1);
  // Compared exactly and not within a tolerance: the last step has to set the target itself, not
  // whatever the summed frame times lead to.
  EXPECT_EQ(rt->anchoredPosition, glm::vec2(100, 50));
  EXPECT_FALSE(t.isActive());
  frames(60);
  EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, LoopModes) {
  // One pass takes a second and covers 0 to 100. Yoyo at 1.25 s is a quarter into its way back, so
  // 75. Incremental at 1.5 s starts its second pass from 100 and is half through it, so 150.
  // Restart with three passes is over after 3 s and rests on 100.
  struct Case {
    engine::LoopType type;
    int loops;
    float seconds;
    float expectedX;
    bool active;
  } cases[] = {
      {engine::LoopType::Restart, -1, 2.25f, 25, true},
      {engine::LoopType::Yoyo, -1, 1.25f, 75, true},     // on its way back
      {engine::LoopType::Yoyo, 2, 2.5f, 0, false},       // back where it started
      {engine::LoopType::Incremental, -1, 1.5f, 150, true},
      {engine::LoopType::Restart, 3, 3.5f, 100, false},
  };
  for (const Case& k : cases) {
    // A tween starts from where the element is, so every case has to begin at 0 again.
    rt->anchoredPosition = {0, 0};
    int done = 0;
    auto t = tweens().anchorPosTo(*rt, {100, 0}, 1.0f);
    t.setLoops(k.loops, k.type).onComplete([&] { ++done; });
    seconds(k.seconds);
    EXPECT_NEAR(rt->anchoredPosition.x, k.expectedX, 1e-2) << int(k.type) << " loops " << k.loops;
    EXPECT_EQ(t.isActive(), k.active);
    EXPECT_EQ(done, k.active ? 0 : 1);
    seconds(10);
    EXPECT_EQ(done, k.active ? 0 : 1) << "an endless loop never completes";
    // The endless cases are still running here and would fight with the next case's tween over the
    // same position.
    t.stop();
  }
}

TEST_F(TweenTest, StopAndKillEndWithoutCompleting) {
  int done = 0;
  auto t = tweens().scaleTo(rt->transform(), {3, 3, 3}, 1.0f);
  t.onComplete([&] { ++done; });
  seconds(0.5);
  t.stop();
  // Halfway from scale 1 to 3 is 2. The value is kept so that the later check can demand that it
  // has not moved at all.
  glm::vec3 held = rt->transform().localScale();
  EXPECT_NEAR(held.x, 2, 1e-3);
  seconds(1);
  EXPECT_EQ(rt->transform().localScale(), held);
  EXPECT_EQ(done, 0);

  auto a = tweens().anchorPosTo(*rt, {10, 0}, 1.0f);
  auto r = tweens().localRotateTo(rt->transform(), {0, 0, 90}, 1.0f);
  a.onComplete([&] { ++done; });
  // Killing goes by object, so it catches the move and the rotation together although they change
  // different properties. The final count of 1 shows that neither of the stopped tweens called
  // back.
  EXPECT_EQ(tweens().kill(rt->gameObject()), 2);
  EXPECT_FALSE(a.isActive());
  EXPECT_FALSE(r.isActive());
  auto c = tweens().anchorPosTo(*rt, {10, 0}, 1.0f);
  c.onComplete([&] { ++done; });
  // Asked to complete, the tween jumps to its target and calls back at once, with no frame in
  // between.
  EXPECT_EQ(tweens().kill(rt->gameObject(), true), 1);  // completing on request
  EXPECT_EQ(done, 1);
  EXPECT_EQ(rt->anchoredPosition, glm::vec2(10, 0));
}

TEST_F(TweenTest, DelayEaseRotationAndUnscaledTime) {
  auto t = tweens().anchorPosTo(*rt, {100, 0}, 1.0f);
  t.setDelay(0.5f).setEase(engine::Ease::InQuad);
  seconds(0.5);
  EXPECT_NEAR(rt->anchoredPosition.x, 0, 1e-3);
  seconds(0.5);
  // Half of the tween's own second has passed after the delay, and InQuad squares it: 0.5 x 0.5 =
  // 0.25 of 100. Had the delay counted as running time, the tween would be finished by now.
  EXPECT_NEAR(rt->anchoredPosition.x, 25, 1e-2);  // half way in time, a quarter in value

  // The short way from 350 to 10 degrees goes through 0.
  rt->transform().setLocalEulerAngles({0, 0, 350});
  // A plain blend of the two numbers would pass through 180 at half time.
  tweens().localRotateTo(rt->transform(), {0, 0, 10}, 1.0f);
  seconds(0.5);
  EXPECT_NEAR(rt->transform().localEulerAngles().z, 0, 1e-2);

  // With game time stopped, the scale tween serves as the comparison: both run through the same
  // frames, and only the one marked unscaled may move.
  eng().setTimeScale(0);
  rt->transform().setLocalScale({1, 1, 1});
  tweens().scaleTo(rt->transform(), {2, 2, 2}, 1.0f);
  auto unscaled = tweens().anchorPosTo(*rt, {0, 100}, 1.0f);
  unscaled.setUnscaled();
  seconds(0.5);
  EXPECT_EQ(rt->transform().localScale().x, 1.0f);  // game time stands still
  EXPECT_NEAR(rt->anchoredPosition.y, 50, 1e-2);
}

TEST_F(TweenTest, EndsSilentlyWithItsTarget) {
  int done = 0;
  tweens().anchorPosTo(*rt, {100, 0}, 0.5f).onComplete([&] { ++done; });
  // The tween is dropped together with its target. It neither calls back nor stays behind in the
  // active list.
  eng().destroy(rt->gameObject());
  seconds(1);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(tweens().activeCount(), 0);
}

// ---------------------------------------------------------------- components

class RectTweenerTest : public UiTest {
 protected:
  // The values and listeners are set after the component is added, yet the tween uses them and the
  // first "enable" is logged. The component is therefore enabled only once the build function has
  // returned, and a listener added later would miss that first event.
  void SetUp() override {
    build([&](engine::Engine&) {
      auto& canvas = makeCanvas();
      rt = &element(canvas, "panel", {0, 0}, {100, 100});
      tweener = &rt->gameObject().addComponent<Brindleowl::Core::RectTweener>();
      tweener->initialVector = {0, -300, 0};
      tweener->targetVector = {0, 0, 0};
      tweener->duration = 0.5f;
      tweener->onEnableEvent.add([&] { log.push_back("enable"); });
      tweener->onComplete.add([&] { log.push_back("complete"); });
      tweener->onDisableEvent.add([&] { log.push_back("disable"); });
    });
  }
  RectTransform* rt = nullptr;
  Brindleowl::Core::RectTweener* tweener = nullptr;
  std::vector<std::string> log;
};

TEST_F(RectTweenerTest, ReEnableRestartsFromTheInitialValue) {
  EXPECT_EQ(rt->anchoredPosition, glm::vec2(0, -300));
  seconds(0.25);
  EXPECT_NEAR(rt->anchoredPosition.y, -150, 1e-2);
  // Switched off and on halfway through the first pass. The start value must be back at once,
  // without waiting for a frame.
  rt->gameObject().setActive(false);
  rt->gameObject().setActive(true);
  EXPECT_EQ(rt->anchoredPosition, glm::vec2(0, -300));
  seconds(0.25);
  // Had the first tween gone on, its remaining quarter second would have brought the panel to 0 by
  // now.
  EXPECT_NEAR(rt->anchoredPosition.y, -150, 1e-2);  // the first tween was stopped
  seconds(0.5);
  EXPECT_EQ(rt->anchoredPosition, glm::vec2(0, 0));
  // Two passes were started but only the second one finished, so there is a single "complete".
  EXPECT_EQ(log, (std::vector<std::string>{"enable", "disable", "enable", "complete"}));
}

TEST_F(RectTweenerTest, LoopingNeverCompletesAndOtherTypesTween) {
  struct Case {
    Brindleowl::Core::TweenType type;
    glm::vec3 from, to;
  } cases[] = {
      {Brindleowl::Core::TweenType::Scale, {0, 0, 1}, {1, 1, 1}},
      {Brindleowl::Core::TweenType::Rotation, {0, 0, 0}, {0, 0, 90}},
  };
  for (const Case& k : cases) {
    // The settings are read on enabling, so the object is switched off before they change. The log
    // is cleared after that, which keeps the "disable" event out of the expected list.
    rt->gameObject().setActive(false);
    log.clear();
    tweener->tweenType = k.type;
    tweener->initialVector = k.from;
    tweener->targetVector = k.to;
    tweener->loop = true;
    tweener->loopType = engine::LoopType::Yoyo;
    tweener->delay = 0.25f;
    rt->gameObject().setActive(true);
    seconds(0.5);  // a quarter delay, then half a pass
    glm::vec3 mid = (k.from + k.to) * 0.5f;
    glm::vec3 now = k.type == Brindleowl::Core::TweenType::Scale ? rt->transform().localScale()
                                                                  : rt->transform().localEulerAngles();
    EXPECT_NEAR(now.x, mid.x, 1e-2);
    EXPECT_NEAR(now.z, mid.z, 1e-2);
    // Five more seconds hold many half-second passes, and none of them may report completion.
    seconds(5);
    EXPECT_EQ(log, std::vector<std::string>{"enable"});
  }
}

TEST_F(UiTest, AlphaThresholdLetsTouchesThroughTransparentCorners) {
  // A disc: opaque inside radius 0.5, transparent corners.
  engine::Sprite disc;
  disc.width = disc.height = 16;
  disc.rgba.assign(16 * 16 * 4, 255);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Measured at the centre of each pixel, which keeps the disc symmetrical. The sprite is 1
      // wide in these units, so 0.25 is the square of its radius.
      float dx = (float(x) + 0.5f) / 16 - 0.5f, dy = (float(y) + 0.5f) / 16 - 0.5f;
      // The fourth byte of each pixel is its alpha. 10 of 255 is above zero but below the
      // threshold of 0.1, so the corners are not fully empty and still must let touches through.
      if (dx * dx + dy * dy > 0.25f) disc.rgba[std::size_t(y * 16 + x) * 4 + 3] = 10;  // alpha ~0.04
    }
  engine::SpriteRegistry::get(eng()).add("disc", std::move(disc));
  std::vector<std::string> clicks;
  build([&](engine::Engine&) {
    auto& canvas = makeCanvas();
    button(canvas, "behind", {0, 0}, {400, 400}, &clicks);
    auto& round = button(canvas, "round", {0, 0}, {160, 160}, &clicks);
    round.gameObject().getComponent<Image>()->sprite = "disc";
    round.gameObject().addComponent<ButtonAlphaThreshold>();
  });
  frames(1);
  EXPECT_FLOAT_EQ(eng().find("round")->getComponent<Image>()->alphaHitTestMinimumThreshold, 0.1f);
  // The button is 160 wide, 10 units per pixel of the sprite, so this is the corner pixel. It lies
  // about 106 units from the centre, and the disc ends at 80.
  click(at(-75, 75));  // transparent top-left corner
  click(at(0, 0));
  click(at(75, -75));
  EXPECT_EQ(clicks, (std::vector<std::string>{"behind", "round", "behind"}));
}

class FpsTest : public UiTest {
 protected:
  void SetUp() override {
    build([&](engine::Engine&) {
      auto& canvas = makeCanvas();
      auto& rt = element(canvas, "fps", {0, 0}, {100, 30});
      label = &rt.gameObject().addComponent<Text>();
      rt.gameObject().addComponent<FPS>().uiText = label->handle<Text>();
    });
  }
  Text* label = nullptr;
};

// The label shows 50 divided by the total time of the last 50 frames, with frames that have not
// happened yet counting as no time. That is why the early readings are too high.
TEST_F(FpsTest, AveragesTheLastFiftyFrames) {
  frameDelta = 1.0 / 30.0;
  frames(10);
  EXPECT_EQ(label->text, "150 FPS");  // 50 / (10 frames' time): high until the window fills
  // Fifty frames in all now fill the window: 50 / (50/30) = 30.
  frames(40);
  EXPECT_EQ(label->text, "30 FPS");
  frames(100);
  EXPECT_EQ(label->text, "30 FPS");
  frameDelta = 1.0 / 60.0;
  frames(25);
  EXPECT_EQ(label->text, "40 FPS");  // half at 30, half at 60: 50 / (25/30 + 25/60)
  // Another 25 push out the last of the slower frames, so the reading has fully settled on the new
  // rate.
  frames(25);
  EXPECT_EQ(label->text, "60 FPS");
}

TEST_F(FpsTest, StoppedTimeShowsNoRate) {
  // With no game time the sum is 0 and there is nothing to divide by, so dashes stand in for a
  // number.
  eng().setTimeScale(0);
  frames(1);
  EXPECT_EQ(label->text, "-- FPS");
  eng().setTimeScale(1);
  frames(1);
  // One frame of 1/60 s is all the time in the window: 50 x 60 = 3000. The stopped frame before it
  // takes a place but adds nothing.
  EXPECT_EQ(label->text, "3000 FPS");
  eng().setTimeScale(0);
  // It takes exactly fifty stopped frames to push out the single one that had a duration.
  frames(50);  // the whole window is frames of zero game time
  EXPECT_EQ(label->text, "-- FPS");
}

}  // namespace
