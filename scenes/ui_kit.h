#pragma once
// Small builders for interface elements, shared by the menu scenes and the
// store: a rectangle, a picture, a label and a button with its caption.

#include <functional>
#include <initializer_list>
#include <string>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/ui.h"

namespace scenes::ui {

struct Place {
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 position{0.0f};
  glm::vec2 size{100.0f};
  glm::vec2 pivot{0.5f};
};
// Anchored at one point of the parent.
inline Place at(glm::vec2 anchor, glm::vec2 position, glm::vec2 size, glm::vec2 pivot = glm::vec2(0.5f)) {
  return {anchor, anchor, position, size, pivot};
}
// Stretched over the parent, inset by `inset` on every side.
inline Place fill(float inset = 0.0f) { return {{0, 0}, {1, 1}, {0, 0}, {-2 * inset, -2 * inset}, {0.5f, 0.5f}}; }

engine::RectTransform& element(engine::GameObject& parent, const std::string& name, const Place& place);
engine::Image& image(engine::GameObject& parent, const std::string& name, const Place& place,
                     const std::string& sprite, engine::Color color = engine::Color(1.0f));
engine::Text& label(engine::GameObject& parent, const std::string& name, const Place& place,
                    const std::string& text, float size, engine::Color color = engine::Color(1.0f),
                    engine::HorizontalAlign align = engine::HorizontalAlign::Center);
// A picture that clicks, with an optional caption over it.
engine::Button& button(engine::GameObject& parent, const std::string& name, const Place& place,
                       const std::string& sprite, const std::string& caption, float captionSize,
                       std::function<void()> onClick);
// A dialog card: a light face with a coloured title strip along its top.
// Returns the face; children go on it.
engine::Image& card(engine::GameObject& parent, const std::string& name, const Place& place,
                    const std::string& title);

// Keeps the whole reference rectangle on screen at any aspect ratio: the canvas
// scales by the width on screens narrower than the reference and by the height
// on wider ones, so the extra room goes to the long side.
class CanvasExpand : public engine::Component {
 public:
  void awake() override { fit(); }
  void update() override { fit(); }

 private:
  void fit();
};

// A full-screen root canvas scaled from a 1280x720 reference.
// With `expand`, a CanvasExpand keeps the reference rectangle in view.
engine::Canvas& canvas(engine::Engine& e, const std::string& name, int sortOrder = 0, bool expand = false);

// Generated pictures the renderer's texture names don't cover, handed to it
// as sprites, once per engine (the registry keeps their pixels; the asset
// cache does not keep a second copy).
void registerAssetSprites(engine::Engine& e, std::initializer_list<const char*> names);

// Dark blue of the menus' panels and the gold of their highlights.
inline constexpr engine::Color kNavy{0.06f, 0.1f, 0.2f, 1.0f};
inline constexpr engine::Color kInk{0.1f, 0.14f, 0.25f, 1.0f};
inline constexpr engine::Color kGold{1.0f, 0.82f, 0.25f, 1.0f};

}  // namespace scenes::ui
