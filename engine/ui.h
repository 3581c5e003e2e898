#pragma once
// The user-interface model, headless: canvases, rectangle transforms, graphics
// (images, raw images, text labels), buttons, canvas groups, masks, scroll views
// and input fields, laid out and hit-tested by the UISystem service.
//
// Coordinates. Screen points are pixels with the origin at the bottom left, as
// engine::Input reports them. A root Canvas covers the screen; below it sizes
// and positions are in canvas units (screen pixels divided by the canvas's scale
// factor). A RectTransform places its element in the parent element's rectangle
// the usual way: the anchors pick a region of the parent (0..1 per axis), the
// pivot is the element's own reference point (0..1 of its size), and
// anchoredPosition is the pivot's offset from the anchor reference point (the
// anchors interpolated by the pivot). The object's Transform supplies local
// rotation and scale about the pivot; its local position is not used for UI
// elements (RectTransform owns where the element is). An object under a canvas
// without a RectTransform passes its parent's rectangle through unchanged.
//
// Draw order: root canvases by sortOrder (ties: the order they were enabled),
// then each canvas's hierarchy depth first, parent before children, earlier
// siblings before later ones. Later is on top, for drawing and for hits.
//
// Rendering (done elsewhere): once per frame, in its render() hook, the renderer
// calls UISystem::layout() and then walks UISystem::drawList(). Each DrawItem is
// one visible graphic: its kind and component, the transform from the element's
// local rectangle to screen pixels, its four screen corners, its final colour
// (graphic colour x button state tint, alpha x canvas-group alpha), and the
// axis-aligned screen clip rectangle from enclosing masks (hasClip false: no
// clipping). Items come in draw order; items that are fully transparent or fully
// clipped away are left out. For text, Text::lines() gives the laid-out lines in
// the element's local coordinates; measure glyphs with the same FontMetrics the
// UISystem uses (set the renderer's real metrics with setFontMetrics).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/scene_event.h"
#include "engine/service.h"

namespace engine {

using Color = glm::vec4;  // RGBA, 0..1, straight alpha

struct Rect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  glm::vec2 size() const { return max - min; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  bool contains(glm::vec2 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
  }
  bool empty() const { return max.x <= min.x || max.y <= min.y; }
  static Rect intersect(const Rect& a, const Rect& b);
  bool operator==(const Rect&) const = default;
};

// Common base of the interface components: the layout pass tells them apart
// with one cast and a kind mask.
class UIComponent : public Component {
 public:
  enum Kind : unsigned {
    kRect = 1u << 0,
    kCanvas = 1u << 1,
    kGraphic = 1u << 2,
    kImage = 1u << 3,
    kRawImage = 1u << 4,
    kText = 1u << 5,
    kSelectable = 1u << 6,
    kScroll = 1u << 7,
    kMask = 1u << 8,
    kGroup = 1u << 9,
  };
  virtual unsigned uiKind() const = 0;
};

// ---------------------------------------------------------------- layout

// The root of an interface: covers the screen. With ScaleWithScreenSize the
// scale factor matches the reference resolution to the screen's width
// (matchWidthOrHeight 0), height (1) or a blend between (geometric mean).
class Canvas : public UIComponent {
 public:
  unsigned uiKind() const override { return kCanvas; }
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
  ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
  glm::vec2 referenceResolution{1280.0f, 720.0f};
  float matchWidthOrHeight = 0.0f;
  float constantScaleFactor = 1.0f;  // ConstantPixelSize
  int sortOrder = 0;

  float scaleFactor() const;
  // Screen size in canvas units.
  glm::vec2 size() const;
  // A canvas below another canvas is laid out as an ordinary element of it.
  bool isRoot() const;

  void onEnable() override;
  void onDisable() override;
};

class RectTransform : public UIComponent {
 public:
  unsigned uiKind() const override { return kRect; }
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 anchoredPosition{0.0f};
  glm::vec2 sizeDelta{100.0f, 100.0f};

  // Results of the last UISystem::layout() (made first when the interface may
  // have changed since).
  // The element's rectangle in its own local space (origin at the pivot).
  const Rect& rect() const {
    fresh();
    return rect_;
  }
  // Local space -> screen pixels (affine 2D).
  const glm::mat3& localToScreen() const {
    fresh();
    return toScreen_;
  }
  glm::vec2 localToScreenPoint(glm::vec2 local) const;
  glm::vec2 screenToLocalPoint(glm::vec2 screen) const;
  // Bottom left, top left, top right, bottom right, in screen pixels.
  std::array<glm::vec2, 4> screenCorners() const;
  // Axis-aligned bounds of the corners.
  Rect screenRect() const;
  bool containsScreenPoint(glm::vec2 screen) const;
  bool laidOut() const {
    fresh();
    return laidOut_;
  }

 private:
  friend class UISystem;
  friend class ScrollRect;
  void fresh() const;
  Rect rect_;
  glm::mat3 toScreen_{1.0f};
  glm::mat3 parentToScreen_{1.0f};
  bool laidOut_ = false;
};

// ---------------------------------------------------------------- graphics

// Something drawn in an element's rectangle; the raycast targets of hit tests.
class Graphic : public UIComponent {
 public:
  unsigned uiKind() const override { return kGraphic; }
  Color color{1.0f};
  bool raycastTarget = true;

  // Whether a point inside the element's local rectangle counts as a hit.
  virtual bool hitAt(glm::vec2 /*local*/, const Rect& /*rect*/) const { return true; }

  // Set by the selectable (button, input field) that uses this graphic.
  const Color& stateTint() const;
  void setStateTint(const Color& c) { stateTint_ = c; }

 private:
  Color stateTint_{1.0f};
};

// Pixels of a picture, for per-pixel hit tests. RGBA8, straight alpha, row 0 at
// the top (the asset library's layout).
struct Sprite {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  // Set by the registry, new on every add: tells a replaced picture from the
  // one before even when its pixels land in the same memory.
  std::uint64_t revision = 0;
  // Alpha 0..1 at a texture coordinate (0,0 bottom left), nearest pixel.
  float alphaAt(glm::vec2 uv) const;
};

// Pictures by name: the asset library registers them, images name them.
class SpriteRegistry : public Service {
 public:
  static SpriteRegistry& get(Engine& e = Engine::current());
  void add(std::string name, Sprite sprite);
  void remove(std::string_view name);
  const Sprite* find(std::string_view name) const;

 private:
  std::map<std::string, Sprite, std::less<>> sprites_;
};

class Image : public Graphic {
 public:
  unsigned uiKind() const override { return kGraphic | kImage; }
  std::string sprite;  // a name in the SpriteRegistry; empty: plain colour
  // A hit needs the sprite's alpha at the point to be at least this; 0 turns
  // the per-pixel test off. A sprite without registered pixels always hits.
  float alphaHitTestMinimumThreshold = 0.0f;

  bool hitAt(glm::vec2 local, const Rect& rect) const override;
};

class RawImage : public Graphic {
 public:
  unsigned uiKind() const override { return kGraphic | kRawImage; }
  std::string texture;              // texture by name, or
  std::uint32_t textureHandle = 0;  // a texture the renderer made (0: none)
  Rect uvRect{{0.0f, 0.0f}, {1.0f, 1.0f}};
};

// Glyph measures for text layout. The default is a fixed-pitch estimate; the
// renderer installs its font's real advances.
class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  virtual float advance(char32_t codePoint, float fontSize) const = 0;
  virtual float lineHeight(float fontSize) const = 0;
};

class DefaultFontMetrics : public FontMetrics {
 public:
  float advance(char32_t c, float fontSize) const override {
    return (c == U' ' ? 0.3f : 0.55f) * fontSize;
  }
  float lineHeight(float fontSize) const override { return 1.2f * fontSize; }
};

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

class Text : public Graphic {
 public:
  unsigned uiKind() const override { return kGraphic | kText; }
  std::string text;
  float fontSize = 14.0f;
  HorizontalAlign horizontalAlign = HorizontalAlign::Left;
  VerticalAlign verticalAlign = VerticalAlign::Top;
  bool wrap = true;  // break lines at spaces to fit the width

  // One laid-out line: bytes [begin, end) of text, its width, and the local
  // position (element space) of its top-left corner.
  struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    float width = 0.0f;
    glm::vec2 topLeft{0.0f};
  };
  // As of the last layout; redone only when the text, size or rectangle change.
  const std::vector<Line>& lines() const { return lines_; }
  std::string_view lineText(const Line& l) const {
    return std::string_view(text).substr(l.begin, l.end - l.begin);
  }
  float lineHeight() const { return lineHeight_; }
  // Width of the text on one line, unwrapped.
  float preferredWidth(const FontMetrics& metrics) const;

  // Lays the text out in rect now (the UISystem does this during layout).
  void layoutIn(const Rect& rect, const FontMetrics& metrics);

 private:
  std::vector<Line> lines_;
  float lineHeight_ = 0.0f;
  // What the current lines were made from.
  std::string laidText_;
  float laidFontSize_ = -1.0f, laidWidth_ = -1.0f;
  Rect laidRect_;
  HorizontalAlign laidH_ = HorizontalAlign::Left;
  VerticalAlign laidV_ = VerticalAlign::Top;
  bool laidWrap_ = false;
  const FontMetrics* laidMetrics_ = nullptr;
};

// ---------------------------------------------------------------- behaviour

// Multiplies alpha down the hierarchy; interactable and blocksRaycasts switch
// every element below off for clicks and hits respectively.
class CanvasGroup : public UIComponent {
 public:
  unsigned uiKind() const override { return kGroup; }
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

// Clips the element's descendants (drawing and hits) to its screen bounds.
class Mask : public UIComponent {
 public:
  unsigned uiKind() const override { return kMask; }
  bool showMaskGraphic = true;
};

// Base of what reacts to the pointer: buttons and input fields. The target
// graphic (default: the graphic on the same object) is tinted by state.
class Selectable : public UIComponent {
 public:
  unsigned uiKind() const override { return kSelectable; }
  bool interactable = true;
  Handle<Graphic> targetGraphic;
  Color normalColor{1.0f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  // Own flag and every enclosing canvas group's.
  bool isInteractable() const;

  virtual void pointerDown() {}
  virtual void pointerClick() {}
};

class Button : public Selectable {
 public:
  SceneEvent<> onClick;
  void pointerClick() override { onClick.invoke(); }
};

// Scrolls its content inside the viewport by pointer drags. Give the viewport a
// Mask so the content is clipped to it. Normalized position per axis: 0 = the
// content's bottom (left) edge at the viewport's, 1 = its top (right) edge.
// Movement is clamped to the content's extent.
class ScrollRect : public UIComponent {
 public:
  unsigned uiKind() const override { return kScroll; }
  Handle<RectTransform> content;
  Handle<RectTransform> viewport;  // empty: this object's own rectangle
  bool horizontal = false;
  bool vertical = true;
  SceneEvent<glm::vec2> onValueChanged;

  // Lay out first (UISystem::layout) when the rectangles may be stale.
  glm::vec2 normalizedPosition() const;
  void setNormalizedPosition(glm::vec2 n);
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void setVerticalNormalizedPosition(float v);

  // Moves the content by a pointer movement in screen pixels.
  void dragBy(glm::vec2 screenDelta);

 private:
  RectTransform* viewRect() const;
};

// A one-line text entry. A click focuses it; while focused it takes the typed
// text and Backspace, Delete, Left, Right and Enter (Enter or a press elsewhere
// ends the edit). The text label shows the text (as '*' per character with
// Password); the placeholder shows while the text is empty.
class InputField : public Selectable {
 public:
  enum class ContentType { Standard, Password };

  Handle<Text> textComponent;
  Handle<GameObject> placeholder;
  ContentType contentType = ContentType::Standard;
  int characterLimit = 0;  // in characters; 0: none
  SceneEvent<const std::string&> onValueChanged;
  SceneEvent<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  // Sets the text (cut to the limit), moves the caret to its end, shows it.
  void setText(std::string_view t);
  bool isFocused() const { return focused_; }
  int caretPosition() const { return caret_; }  // characters before the caret
  void setCaretPosition(int p);
  void activate();    // focus
  void deactivate();  // end the edit

  void start() override;
  void onDisable() override;
  void pointerClick() override { activate(); }

  // One frame of keyboard input while focused (the UISystem calls it).
  void processKeys(const Input& input);

 private:
  void refreshDisplay();
  void changed();
  std::string text_;
  std::string display_;
  int caret_ = 0;
  bool focused_ = false;
};

// ---------------------------------------------------------------- service

struct DrawItem {
  enum class Kind { Image, RawImage, Text };
  Kind kind = Kind::Image;
  const Graphic* graphic = nullptr;  // an Image, RawImage or Text, per kind
  const RectTransform* rectTransform = nullptr;
  Rect localRect;  // in the element's local space
  glm::mat3 toScreen{1.0f};
  std::array<glm::vec2, 4> corners{};  // screen: bottom left, top left, top right, bottom right
  Color color{1.0f};
  Rect clip;
  bool hasClip = false;
  int canvasSortOrder = 0;
};

class UISystem : public Service {
 public:
  static UISystem& get(Engine& e = Engine::current());
  explicit UISystem(Engine& e);

  // Lays out every canvas and rebuilds the draw list (no allocation once the
  // element count is steady).
  void layout();
  // Lays out (and tints) when something may have changed since the last
  // layout. The frame lays out only when the pointer needs hit tests; readers
  // of rectangles and tints call these, so a frame nobody looks at costs nothing.
  void ensureLaidOut() {
    if (stale_) layout();
  }
  void ensureTinted() {
    ensureLaidOut();
    if (!tinted_) tint();
  }
  // For drawing: lays out, tints the selectables, and the draw list is fresh.
  void layoutAndTint();
  // Valid until the end of the frame it was laid out in.
  const std::vector<DrawItem>& drawList() const { return drawList_; }

  // The topmost raycast target at a screen point (nullptr: none); lays out
  // first.
  Graphic* raycast(glm::vec2 screen);

  void setFontMetrics(std::shared_ptr<const FontMetrics> metrics);
  const FontMetrics& fontMetrics() const { return *metrics_; }

  InputField* focused() const { return focused_.get(); }
  void setFocused(InputField* field);

  // Pointer travel (screen pixels) after which a press turns into a drag of
  // the enclosing scroll view and no longer clicks.
  float dragThreshold = 10.0f;

  // A press on a raycast target belongs to the interface: the world's view of
  // the pointer (Input::pointerHeld and its edges) leaves it and its release out.
  void inputSampled() override;
  // After the per-frame callbacks: layout, then the pointer (so a click arrives
  // in the frame of its release), then the focused input field.
  void afterUpdate() override;
  void sceneUnloading() override;

  // Canvases register themselves while enabled.
  void addCanvas(Canvas& c);
  void removeCanvas(Canvas& c);

 private:
  // What the layout pass hands down from a parent to its children.
  struct Frame {
    glm::mat3 toScreen{1.0f};
    Rect rect;
    Rect clip;
    bool hasClip = false;
    float alpha = 1.0f;
    bool interactable = true;
    bool blocks = true;
    int parent = -1;
    int sortOrder = 0;
  };
  // One laid-out object: its own frame, and what hit tests and clicks need.
  struct Node : Frame {
    GameObject* object = nullptr;
    RectTransform* rectTransform = nullptr;
    Graphic* graphic = nullptr;
    Selectable* selectable = nullptr;
    ScrollRect* scroll = nullptr;
    Mask* mask = nullptr;
    Rect bounds;  // screen AABB of the corners
  };
  void visit(GameObject& object, const Frame& parent);
  UIComponent* asUI(Component* c);
  int hitNode(glm::vec2 screen) const;
  Selectable* selectableAbove(int node) const;
  ScrollRect* scrollAbove(int node) const;
  bool pointer();  // true when it called a selectable
  void tint();

  Engine* engine_;
  // dynamic_cast dominated layout: remember, per dynamic type, where its
  // UIComponent base sits (-1: not an interface component).
  struct TypeEntry {
    const std::type_info* type;
    std::ptrdiff_t offset;
  };
  std::vector<TypeEntry> typeCache_;
  std::vector<Handle<Canvas>> canvases_;
  std::vector<Node> nodes_;
  std::vector<DrawItem> drawList_;
  std::shared_ptr<const FontMetrics> metrics_;

  bool stale_ = true;
  bool tinted_ = false;  // since the last layout
  Handle<Selectable> pressed_;
  Handle<ScrollRect> dragTarget_;
  Handle<InputField> focused_;
  glm::vec2 pressAt_{0.0f}, lastAt_{0.0f};
  bool dragging_ = false;
};

}  // namespace engine
