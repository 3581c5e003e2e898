/*
 * Builds interface objects under a parent and returns the new component by reference, so callers
 * can adjust it further. The builders stack: an element makes the object and its rectangle,
 * pictures and labels add a component to that, and buttons and cards combine those. A root canvas
 * comes first, since the others need a parent. Sprites are registered separately by name, and
 * canvas scaling is recomputed every frame when expansion is on.
 */
#include "scenes/ui_kit.h"

#include <algorithm>

#include "scenes/assets/registry.h"

namespace scenes::ui {

engine::RectTransform& element(engine::GameObject& parent, const std::string& name, const Place& place) {
  engine::GameObject& go = engine::Engine::current().createObject(name, &parent);
  auto& rt = go.addComponent<engine::RectTransform>();
  rt.anchorMin = place.anchorMin;
  rt.anchorMax = place.anchorMax;
  rt.pivot = place.pivot;
  rt.anchoredPosition = place.position;
  rt.sizeDelta = place.size;
  return rt;
}

engine::Image& image(engine::GameObject& parent, const std::string& name, const Place& place,
                     const std::string& sprite, engine::Color color) {
  auto& img = element(parent, name, place).gameObject().addComponent<engine::Image>();
  img.sprite = sprite;
  img.color = color;
  return img;
}

engine::Text& label(engine::GameObject& parent, const std::string& name, const Place& place,
                    const std::string& text, float size, engine::Color color, engine::HorizontalAlign align) {
  auto& t = element(parent, name, place).gameObject().addComponent<engine::Text>();
  t.text = text;
  t.fontSize = size;
  t.color = color;
  t.horizontalAlign = align;
  t.verticalAlign = engine::VerticalAlign::Middle;
  // Lets the pointer through to whatever lies below, so a caption does not take the clicks of its
  // button.
  t.raycastTarget = false;
  return t;
}

engine::Button& button(engine::GameObject& parent, const std::string& name, const Place& place,
                       const std::string& sprite, const std::string& caption, float captionSize,
                       std::function<void()> onClick) {
  auto& img = image(parent, name, place, sprite);
  auto& b = img.gameObject().addComponent<engine::Button>();
  if (onClick) b.onClick.add(std::move(onClick));
  if (!caption.empty()) {
    auto& t = label(img.gameObject(), "Caption", fill(), caption, captionSize);
    t.wrap = false;
  }
  return b;
}

engine::Image& card(engine::GameObject& parent, const std::string& name, const Place& place,
                    const std::string& title) {
  Place outline = place;
  // With point anchors the frame shows 4 units of gold on each side: a 400x300 card gets a 408x308
  // frame, and the face, inset by 4, is 400x300 again.
  outline.size += glm::vec2(8.0f);
  auto& frame = image(parent, name, outline, "", kGold);
  auto& face = image(frame.gameObject(), "Face", fill(4), "", {0.94f, 0.96f, 1.0f, 1.0f});
  // Anchored to the top edge with its pivot there, so the strip hangs 84 units down at the full
  // width of the face.
  auto& strip = image(face.gameObject(), "Header", {{0, 1}, {1, 1}, {0, 0}, {0, 84}, {0.5f, 1}}, "", kNavy);
  label(strip.gameObject(), "Title", fill(), title, 38, kGold);
  return face;
}

void registerAssetSprites(engine::Engine& e, std::initializer_list<const char*> names) {
  auto& reg = engine::SpriteRegistry::get(e);
  for (const char* name : names) {
    if (reg.find(name)) continue;
    // The registry keeps the pixels (for hit tests); the asset cache need not too.
    const assets::Image* cached = assets::imageIfMade(name);
    // A copy, because the pixels are moved out of it below and the cached image must stay whole.
    assets::Image img = cached ? *cached : assets::generateImage(name);
    reg.add(name, engine::Sprite{img.width, img.height, std::move(img.rgba)});
  }
}

void CanvasExpand::fit() {
  auto* c = gameObject().getComponent<engine::Canvas>();
  if (!c) return;
  float screen = float(engine().screenWidth) / float(std::max(1, engine().screenHeight));
  float reference = c->referenceResolution.x / c->referenceResolution.y;
  // Against 1280x720 (1.78), a 1024x768 screen (1.33) scales by width and a 2560x1080 one (2.37)
  // by height.
  c->matchWidthOrHeight = screen < reference ? 0.0f : 1.0f;
}

engine::Canvas& canvas(engine::Engine& e, const std::string& name, int sortOrder, bool expand) {
  engine::GameObject& go = e.createObject(name);
  auto& c = go.addComponent<engine::Canvas>();
  c.referenceResolution = {1280.0f, 720.0f};
  c.matchWidthOrHeight = 0.5f;
  c.sortOrder = sortOrder;
  go.addComponent<engine::RectTransform>();
  if (expand) go.addComponent<CanvasExpand>();
  return c;
}

}  // namespace scenes::ui
