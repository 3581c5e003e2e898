/*
 * Lays out canvases, finds what lies under the pointer, and turns input into clicks, scrolling and
 * text edits. A layout walks each root canvas depth first into a flat node list and a draw list,
 * parents before children; hit tests read the nodes backwards, so what is drawn last is hit first.
 * The next layout rebuilds both lists, so a node index is good only until then. Each frame presses
 * are claimed first; later, pointer events, keys and tints follow in that order, and the layout is
 * marked stale. Screen and local coordinates both have y pointing up.
 */
#include "engine/ui.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/utf8.h"

namespace engine {

namespace {

glm::vec2 apply(const glm::mat3& m, glm::vec2 p) {
  glm::vec3 r = m * glm::vec3(p, 1.0f);
  return {r.x, r.y};
}

std::array<glm::vec2, 4> cornersOf(const glm::mat3& m, const Rect& r) {
  return {apply(m, r.min), apply(m, {r.min.x, r.max.y}), apply(m, r.max),
          apply(m, {r.max.x, r.min.y})};
}

// The smallest upright rectangle around the four corners, which is larger than the shape itself
// when that is rotated.
Rect boundsOf(const std::array<glm::vec2, 4>& c) {
  Rect b{c[0], c[0]};
  for (auto& p : c) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

bool inverseOf(const glm::mat3& m, glm::mat3& out) {
  float det = glm::determinant(m);
  // An object scaled to zero or turned edge-on has no inverse. Callers must check the result,
  // since out is left unwritten in that case.
  if (std::abs(det) < 1e-12f) return false;
  out = glm::inverse(m);
  return true;
}

template <class T>
T* enabledOn(const GameObject& g) {
  for (auto& c : g.components())
    if (auto* t = dynamic_cast<T*>(c.get()); t && !t->isDestroyed() && t->enabled()) return t;
  return nullptr;
}

}  // namespace

Rect Rect::intersect(const Rect& a, const Rect& b) {
  Rect r{glm::max(a.min, b.min), glm::min(a.max, b.max)};
  // Rectangles that do not overlap would give a max below min. Raising max to min yields zero size
  // on that axis instead of a negative one.
  r.max = glm::max(r.max, r.min);
  return r;
}

// ---------------------------------------------------------------- Canvas

float Canvas::scaleFactor() const {
  if (scaleMode == ScaleMode::ConstantPixelSize)
    return constantScaleFactor > 0 ? constantScaleFactor : 1.0f;
  const Engine& e = engine();
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || e.screenWidth <= 0 ||
      e.screenHeight <= 0)
    return 1.0f;
  // The two ratios are blended as logarithms, so doubling and halving cancel out: with a width
  // ratio of 2, a height ratio of 0.5 and a match of 0.5, the factor is 1, where a plain average
  // would give 1.25.
  float lw = std::log2(float(e.screenWidth) / referenceResolution.x);
  float lh = std::log2(float(e.screenHeight) / referenceResolution.y);
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::exp2(lw + (lh - lw) * m);
}

glm::vec2 Canvas::size() const {
  return glm::vec2(float(engine().screenWidth), float(engine().screenHeight)) / scaleFactor();
}

bool Canvas::isRoot() const {
  // Only an enabled canvas further up makes this one nested. A nested canvas is laid out as part
  // of the outer one, and layout() does not start from it.
  for (GameObject* g = gameObject().parent(); g; g = g->parent())
    if (enabledOn<Canvas>(*g)) return false;
  return true;
}

void Canvas::onEnable() {
  UISystem::get(engine()).addCanvas(*this);
}

void Canvas::onDisable() {
  // Looks the service up without creating it, so disabling a canvas never brings a new interface
  // system into being. Other readers here do the same.
  if (auto* ui = engine().service<UISystem>()) ui->removeCanvas(*this);
}

// ---------------------------------------------------------------- RectTransform

void RectTransform::fresh() const {
  if (isDestroyed()) return;
  if (auto* ui = engine().service<UISystem>()) ui->ensureLaidOut();
}

glm::vec2 RectTransform::localToScreenPoint(glm::vec2 local) const {
  fresh();
  return apply(toScreen_, local);
}

glm::vec2 RectTransform::screenToLocalPoint(glm::vec2 screen) const {
  fresh();
  glm::mat3 inv;
  if (!inverseOf(toScreen_, inv)) return glm::vec2(0.0f);
  return apply(inv, screen);
}

std::array<glm::vec2, 4> RectTransform::screenCorners() const {
  fresh();
  return cornersOf(toScreen_, rect_);
}

Rect RectTransform::screenRect() const {
  return boundsOf(screenCorners());
}

bool RectTransform::containsScreenPoint(glm::vec2 screen) const {
  fresh();
  glm::mat3 inv;
  return inverseOf(toScreen_, inv) && rect_.contains(apply(inv, screen));
}

// ---------------------------------------------------------------- sprites

float Sprite::alphaAt(glm::vec2 uv) const {
  // Missing or short pixel data counts as fully opaque, which also keeps the index below inside
  // the buffer.
  if (width <= 0 || height <= 0 || rgba.size() < std::size_t(width) * std::size_t(height) * 4)
    return 1.0f;
  int x = std::clamp(int(std::floor(uv.x * float(width))), 0, width - 1);
  // Rows are stored from the top while uv.y grows upwards. In a 4 by 4 sprite, uv (0.5, 1) gives x
  // 2 and y 0, so the alpha is byte 11; uv.y 0 gives 4, which the clamp brings back to row 3.
  int y = std::clamp(int(std::floor((1.0f - uv.y) * float(height))), 0, height - 1);
  return float(rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + 3]) / 255.0f;
}

SpriteRegistry& SpriteRegistry::get(Engine& e) {
  if (auto* s = e.service<SpriteRegistry>()) return *s;
  return e.addService(std::make_unique<SpriteRegistry>());
}

void SpriteRegistry::add(std::string name, Sprite sprite) {
  // The counter is shared by all registries, so replacing a sprite under the same name still gives
  // it a new revision that a cache can compare.
  static std::atomic<std::uint64_t> revisions{0};
  sprite.revision = ++revisions;
  sprites_.insert_or_assign(std::move(name), std::move(sprite));
}

void SpriteRegistry::remove(std::string_view name) {
  if (auto it = sprites_.find(name); it != sprites_.end()) sprites_.erase(it);
}

const Sprite* SpriteRegistry::find(std::string_view name) const {
  auto it = sprites_.find(name);
  return it == sprites_.end() ? nullptr : &it->second;
}

bool Image::hitAt(glm::vec2 local, const Rect& rect) const {
  if (alphaHitTestMinimumThreshold <= 0.0f) return true;
  auto* registry = engine().service<SpriteRegistry>();
  const Sprite* s = registry ? registry->find(sprite) : nullptr;
  // Without pixels to test, the whole rectangle takes the hit. The empty check also keeps the
  // division below from dividing by zero.
  if (!s || s->rgba.empty() || rect.empty()) return true;
  return s->alphaAt((local - rect.min) / rect.size()) >= alphaHitTestMinimumThreshold;
}

// ---------------------------------------------------------------- Text

float Text::preferredWidth(const FontMetrics& metrics) const {
  // The width of the widest line when only newlines break the text; wrapping is ignored.
  float best = 0, line = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = utf8::next(text, i);
    if (c == U'\n') {
      best = std::max(best, line);
      line = 0;
    } else {
      line += metrics.advance(c, fontSize);
    }
  }
  return std::max(best, line);
}

void Text::layoutIn(const Rect& rect, const FontMetrics& metrics) {
  // Layout runs often, so the lines are kept while every input is unchanged. Metrics are compared
  // by address: an object whose answers change in place is not noticed. A new input to the line
  // breaking has to be added both here and to the copies below.
  if (laidMetrics_ == &metrics && laidFontSize_ == fontSize && laidRect_ == rect &&
      laidH_ == horizontalAlign && laidV_ == verticalAlign && laidWrap_ == wrap &&
      laidText_ == text)
    return;
  laidMetrics_ = &metrics;
  laidFontSize_ = fontSize;
  laidRect_ = rect;
  laidH_ = horizontalAlign;
  laidV_ = verticalAlign;
  laidWrap_ = wrap;
  laidText_ = text;
  laidWidth_ = rect.width();

  lines_.clear();
  lineHeight_ = metrics.lineHeight(fontSize);
  const float limit = laidWidth_;
  auto emit = [&](std::size_t b, std::size_t e, float w) { lines_.push_back({b, e, w, {}}); };

  std::size_t pos = 0;
  for (;;) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // Greedy wrap at spaces; a word longer than the width breaks inside.
    std::size_t lineStart = pos, breakAt = std::string::npos;
    // lineWidth covers the current line, widthBeforeBreak the part before its last space, and
    // widthSinceBreak the part after it. With glyphs 10 wide and a limit of 50, "aaa bbb"
    // overflows at the second b: "aaa" is emitted with width 30 and the new line starts with the
    // first b at width 10.
    float lineWidth = 0, widthBeforeBreak = 0, widthSinceBreak = 0;
    std::size_t i = pos;
    while (i < end) {
      std::size_t at = i;
      char32_t c = utf8::next(text, i);
      float adv = metrics.advance(c, fontSize);
      // A space never starts a wrap itself, so spaces may run past the limit at the end of a line.
      // Of several spaces in a row the last becomes the break point.
      if (c == U' ') {
        breakAt = at;
        widthBeforeBreak = lineWidth;
        widthSinceBreak = 0;
        lineWidth += adv;
        continue;
      }
      // The test against lineStart puts at least one character on each line. Without it, a glyph
      // wider than the rectangle would emit empty lines.
      if (wrap && lineWidth + adv > limit && at > lineStart) {
        if (breakAt != std::string::npos && breakAt > lineStart) {
          emit(lineStart, breakAt, widthBeforeBreak);
          // The space at the break is dropped: it belongs to neither line and its width is not
          // counted.
          lineStart = breakAt + 1;
          lineWidth = widthSinceBreak;
        } else {
          emit(lineStart, at, lineWidth);
          lineStart = at;
          lineWidth = 0;
        }
        breakAt = std::string::npos;
        widthSinceBreak = 0;
      }
      lineWidth += adv;
      widthSinceBreak += adv;
    }
    // Emitted even when nothing is left, so an empty text has one line and a closing newline adds
    // an empty one.
    emit(lineStart, end, lineWidth);
    if (end >= text.size()) break;
    pos = end + 1;
  }

  const float total = lineHeight_ * float(lines_.size());
  // Lines run downwards from top. Three lines of height 20 in a rectangle from 0 to 100 start at
  // 100 for Top, at 50 + 30 = 80 for Middle and at 60 for Bottom. Text taller than the rectangle
  // spills over it.
  float top = rect.max.y;
  if (verticalAlign == VerticalAlign::Middle) top = rect.center().y + total * 0.5f;
  if (verticalAlign == VerticalAlign::Bottom) top = rect.min.y + total;
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    Line& l = lines_[k];
    float x = rect.min.x;
    if (horizontalAlign == HorizontalAlign::Center) x = rect.center().x - l.width * 0.5f;
    if (horizontalAlign == HorizontalAlign::Right) x = rect.max.x - l.width;
    l.topLeft = {x, top - lineHeight_ * float(k)};
  }
}

// ---------------------------------------------------------------- Selectable

bool Selectable::isInteractable() const {
  if (!interactable) return false;
  // Starts at the object itself, so a group on the same object counts. A group that ignores its
  // parents ends the climb, the same rule visit() applies when it passes the state downwards.
  for (const GameObject* g = &gameObject(); g; g = g->parent()) {
    if (auto* cg = enabledOn<CanvasGroup>(*g)) {
      if (!cg->interactable) return false;
      if (cg->ignoreParentGroups) return true;
    }
  }
  return true;
}

// ---------------------------------------------------------------- ScrollRect

RectTransform* ScrollRect::viewRect() const {
  if (auto* v = viewport.get()) return v;
  return gameObject().getComponent<RectTransform>();
}

glm::vec2 ScrollRect::normalizedPosition() const {
  RectTransform* c = content.get();
  RectTransform* v = viewRect();
  if (!c || !v) return {0.0f, 1.0f};
  Rect cr = c->screenRect(), vr = v->screenRect();
  // How much of the content does not fit. With content 300 high in a viewport of 100, hidden is
  // 200; content whose bottom lies 200 below the viewport's bottom gives 1, the top, and aligned
  // bottoms give 0.
  glm::vec2 hidden = cr.size() - vr.size();
  glm::vec2 n{0.0f, 1.0f};  // content that fits sits at the top left
  if (hidden.x > 0) n.x = (vr.min.x - cr.min.x) / hidden.x;
  if (hidden.y > 0) n.y = (vr.min.y - cr.min.y) / hidden.y;
  return n;
}

void ScrollRect::setNormalizedPosition(glm::vec2 n) {
  RectTransform* c = content.get();
  RectTransform* v = viewRect();
  if (!c || !v) return;
  Rect cr = c->screenRect(), vr = v->screenRect();
  glm::vec2 hidden = glm::max(cr.size() - vr.size(), glm::vec2(0.0f));
  // The inverse of the formula in normalizedPosition(): a position of 1 puts the content's lower
  // edge a full hidden length below the viewport's. The move then goes through dragBy(), which
  // clamps it and raises the event.
  glm::vec2 desired = vr.min - glm::clamp(n, 0.0f, 1.0f) * hidden;
  glm::vec2 shift = desired - cr.min;
  if (!horizontal) shift.x = 0;
  if (!vertical) shift.y = 0;
  dragBy(shift);
}

void ScrollRect::setVerticalNormalizedPosition(float value) {
  setNormalizedPosition({normalizedPosition().x, value});
}

void ScrollRect::dragBy(glm::vec2 delta) {
  RectTransform* c = content.get();
  RectTransform* v = viewRect();
  if (!c || !v) return;
  if (!horizontal) delta.x = 0;
  if (!vertical) delta.y = 0;
  // Clamp in screen space: the content may not uncover the viewport.
  Rect cr = c->screenRect(), vr = v->screenRect();
  glm::vec2 hidden = cr.size() - vr.size();
  glm::vec2 moved = cr.min + delta;
  glm::vec2 target = moved;
  // Content larger than the viewport may slide between its two edges; with hidden 200 and the
  // viewport at 0, its lower edge stays within -200 and 0. Content that fits is pinned to the left
  // and to the top instead.
  if (hidden.x > 0)
    target.x = std::clamp(moved.x, vr.min.x - hidden.x, vr.min.x);
  else
    target.x = vr.min.x;
  if (hidden.y > 0)
    target.y = std::clamp(moved.y, vr.min.y - hidden.y, vr.min.y);
  else
    target.y = vr.max.y - cr.height();
  glm::vec2 shift = target - cr.min;
  // Cleared a second time because the pinning above can produce a shift on an axis that must not
  // scroll.
  if (!horizontal) shift.x = 0;
  if (!vertical) shift.y = 0;
  // A move that the clamp cancels ends here, so no layout is done and no event is raised.
  if (std::abs(shift.x) < 1e-4f && std::abs(shift.y) < 1e-4f) return;
  // Screen pixels -> the content's parent units.
  glm::mat2 linear(glm::vec2(c->parentToScreen_[0]), glm::vec2(c->parentToScreen_[1]));
  if (std::abs(glm::determinant(linear)) < 1e-12f) return;
  // The anchored position is in the parent's units, so the shift goes back through the parent's
  // scale and rotation without its translation. On a canvas scaled by 2, a shift of 40 pixels adds
  // 20 units.
  c->anchoredPosition += glm::inverse(linear) * shift;
  // The event handler must see the new position, so the layout is redone before the normalized
  // position is read. This rebuilds the node list, and node indexes taken before the call no
  // longer hold.
  UISystem::get(engine()).layout();
  onValueChanged.invoke(normalizedPosition());
}

// ---------------------------------------------------------------- InputField

void InputField::setText(std::string_view t) {
  std::string cut(t);
  // The limit and the caret count characters while the string holds UTF-8 bytes, so each edit
  // converts through a byte offset. Cutting at the plain number would split a character such as é,
  // which takes two bytes.
  if (characterLimit > 0) cut.resize(utf8::offsetOf(cut, characterLimit));
  bool differs = cut != text_;
  text_ = std::move(cut);
  caret_ = int(utf8::length(text_));
  refreshDisplay();
  if (differs) onValueChanged.invoke(text_);
}

void InputField::setCaretPosition(int p) {
  caret_ = std::clamp(p, 0, int(utf8::length(text_)));
}

void InputField::activate() {
  if (focused_) return;
  focused_ = true;
  caret_ = int(utf8::length(text_));
  UISystem::get(engine()).setFocused(this);
}

void InputField::deactivate() {
  if (!focused_) return;
  // Cleared before the system is told, because setFocused() calls back into deactivate() on the
  // old field. The second call returns at once, and onEndEdit is raised a single time.
  focused_ = false;
  if (auto* ui = engine().service<UISystem>(); ui && ui->focused() == this) ui->setFocused(nullptr);
  onEndEdit.invoke(text_);
}

void InputField::start() {
  refreshDisplay();
}

void InputField::onDisable() {
  deactivate();
}

void InputField::processKeys(const Input& input) {
  if (!focused_) return;
  bool edited = false;
  const std::string& typed = input.typedText();
  std::size_t i = 0;
  while (i < typed.size()) {
    std::size_t from = i;
    char32_t c = utf8::next(typed, i);
    // Control characters such as tab, newline and backspace do not enter the text; editing keys
    // are handled separately below.
    if (c < 0x20 || c == 0x7f) continue;
    if (characterLimit > 0 && int(utf8::length(text_)) >= characterLimit) break;
    text_.insert(utf8::offsetOf(text_, caret_), typed, from, i - from);
    ++caret_;
    edited = true;
  }
  if (input.keyPressed(Key::Backspace) && caret_ > 0) {
    // The two offsets bound one whole character. With "aé" and the caret at 2 they are 1 and 3, so
    // both bytes of é go.
    std::size_t b = utf8::offsetOf(text_, caret_ - 1), e = utf8::offsetOf(text_, caret_);
    text_.erase(b, e - b);
    --caret_;
    edited = true;
  }
  if (input.keyPressed(Key::Delete) && caret_ < int(utf8::length(text_))) {
    std::size_t b = utf8::offsetOf(text_, caret_), e = utf8::offsetOf(text_, caret_ + 1);
    text_.erase(b, e - b);
    edited = true;
  }
  if (input.keyPressed(Key::Left)) setCaretPosition(caret_ - 1);
  if (input.keyPressed(Key::Right)) setCaretPosition(caret_ + 1);
  // All edits of a frame raise one change event, and it comes before Enter ends the edit, so
  // listeners hear the final text first and the end of the edit after it.
  if (edited) changed();
  if (input.keyPressed(Key::Enter)) deactivate();
}

void InputField::changed() {
  refreshDisplay();
  onValueChanged.invoke(text_);
}

void InputField::refreshDisplay() {
  if (Text* label = textComponent.get()) {
    // Only the label receives asterisks, one per character; events and the stored text keep what
    // was typed.
    if (contentType == ContentType::Password)
      display_.assign(utf8::length(text_), '*');
    else
      display_ = text_;
    label->text = display_;
  }
  if (GameObject* p = placeholder.get(); p && p->activeSelf() != text_.empty())
    p->setActive(text_.empty());
}

// ---------------------------------------------------------------- UISystem

UISystem& UISystem::get(Engine& e) {
  if (auto* s = e.service<UISystem>()) return *s;
  return e.addService(std::make_unique<UISystem>(e));
}

UISystem::UISystem(Engine& e) : engine_(&e), metrics_(std::make_shared<DefaultFontMetrics>()) {}

void UISystem::setFontMetrics(std::shared_ptr<const FontMetrics> metrics) {
  metrics_ = metrics ? std::move(metrics) : std::make_shared<DefaultFontMetrics>();
}

void UISystem::addCanvas(Canvas& c) {
  for (auto& h : canvases_)
    if (h.get() == &c) return;
  canvases_.push_back(c.handle<Canvas>());
}

void UISystem::removeCanvas(Canvas& c) {
  // Entries whose canvas no longer exists are dropped in the same pass.
  std::erase_if(canvases_, [&](const Handle<Canvas>& h) {
    auto p = h.weak().lock();
    return !p || p.get() == &c;
  });
}

void UISystem::setFocused(InputField* field) {
  InputField* old = focused_.get();
  if (old == field) return;
  // The new field is recorded before the old one is deactivated. The old field then sees that it
  // no longer has the focus and leaves the new one alone.
  focused_ = field ? field->handle<InputField>() : Handle<InputField>();
  if (old) old->deactivate();
}

const Color& Graphic::stateTint() const {
  if (!isDestroyed())
    if (auto* ui = engine().service<UISystem>()) ui->ensureTinted();
  return stateTint_;
}

void UISystem::sceneUnloading() {
  // The nodes and draw items hold plain pointers into objects that are about to go, so both lists
  // are emptied here along with any press, drag or focus in progress.
  stale_ = true;
  pressed_.reset();
  dragTarget_.reset();
  focused_.reset();
  dragging_ = false;
  nodes_.clear();
  drawList_.clear();
}

void UISystem::layoutAndTint() {
  layout();
  tint();
}

void UISystem::layout() {
  stale_ = false;
  tinted_ = false;
  nodes_.clear();
  drawList_.clear();
  // Stable insertion sort by sort order (no allocation, few canvases).
  for (std::size_t i = 1; i < canvases_.size(); ++i) {
    auto key = canvases_[i].get() ? canvases_[i]->sortOrder : 0;
    std::size_t j = i;
    while (j > 0) {
      auto prev = canvases_[j - 1].get() ? canvases_[j - 1]->sortOrder : 0;
      // Stopping at equal orders keeps canvases of the same sort order in the order they were
      // enabled. Later canvases are drawn over earlier ones and are hit first.
      if (prev <= key) break;
      std::swap(canvases_[j], canvases_[j - 1]);
      --j;
    }
  }
  const glm::vec2 screen(float(engine_->screenWidth), float(engine_->screenHeight));
  for (auto& h : canvases_) {
    Canvas* c = h.get();
    if (!c || !c->isActiveAndEnabled() || !c->isRoot()) continue;
    float s = c->scaleFactor();
    glm::vec2 half = screen / s * 0.5f;
    Frame f;
    // The canvas origin sits at the middle of the screen. At 1920 by 1080 with a scale of 2, the
    // half size is (480, 270), and the local corner (480, 270) lands on 960 + 960 = 1920 and 540 +
    // 540 = 1080.
    f.toScreen = glm::mat3(glm::vec3(s, 0, 0), glm::vec3(0, s, 0), glm::vec3(screen * 0.5f, 1));
    f.rect = {-half, half};
    f.sortOrder = c->sortOrder;
    if (auto* rt = c->gameObject().getComponent<RectTransform>()) {
      rt->rect_ = f.rect;
      rt->toScreen_ = f.toScreen;
      rt->parentToScreen_ = f.toScreen;
      rt->laidOut_ = true;
    }
    visit(c->gameObject(), f);
  }
}

// Replaces a dynamic cast per component and layout with a lookup by concrete type. The distance
// between the two base parts is the same for every object of one type, so it is measured once; -1
// records a type that is no interface component.
UIComponent* UISystem::asUI(Component* c) {
  const std::type_info* type = &typeid(*c);
  for (const TypeEntry& e : typeCache_)
    if (e.type == type)
      return e.offset < 0 ? nullptr
                          : reinterpret_cast<UIComponent*>(reinterpret_cast<char*>(c) + e.offset);
  auto* u = dynamic_cast<UIComponent*>(c);
  typeCache_.push_back({type, u ? reinterpret_cast<char*>(u) - reinterpret_cast<char*>(c) : -1});
  return u;
}

void UISystem::visit(GameObject& object, const Frame& parent) {
  if (!object.activeInHierarchy()) return;
  RectTransform* rt = nullptr;
  Graphic* graphic = nullptr;
  Selectable* selectable = nullptr;
  ScrollRect* scroll = nullptr;
  Mask* mask = nullptr;
  CanvasGroup* group = nullptr;
  Canvas* canvas = nullptr;
  unsigned graphicKind = 0;
  for (auto& comp : object.components()) {
    UIComponent* u = asUI(comp.get());
    if (!u || u->isDestroyed()) continue;
    const unsigned k = u->uiKind();
    // The rectangle is taken before the enabled test, so a disabled one still places its object
    // and children. The other roles need an enabled component, and the first of each kind wins.
    if ((k & UIComponent::kRect) && !rt) rt = static_cast<RectTransform*>(u);
    if (!u->enabled()) continue;
    if ((k & UIComponent::kGraphic) && !graphic) {
      graphic = static_cast<Graphic*>(u);
      graphicKind = k;
    }
    if ((k & UIComponent::kSelectable) && !selectable) selectable = static_cast<Selectable*>(u);
    if ((k & UIComponent::kScroll) && !scroll) scroll = static_cast<ScrollRect*>(u);
    if ((k & UIComponent::kMask) && !mask) mask = static_cast<Mask*>(u);
    if ((k & UIComponent::kGroup) && !group) group = static_cast<CanvasGroup*>(u);
    if ((k & UIComponent::kCanvas) && !canvas) canvas = static_cast<Canvas*>(u);
  }

  Frame f = parent;
  const bool canvasRoot = canvas && canvas->isRoot();
  // A root canvas already received the full screen from layout(), so its own anchors and size are
  // not applied.
  if (rt && !canvasRoot) {
    const Rect& p = parent.rect;
    glm::vec2 aMin = p.min + rt->anchorMin * p.size();
    glm::vec2 aMax = p.min + rt->anchorMax * p.size();
    // sizeDelta is added to the span between the anchors. In a parent 200 wide, anchors 0 and 1
    // with a delta of -20 give 180; equal anchors give a span of 0, so the delta is the size
    // itself.
    glm::vec2 size = (aMax - aMin) + rt->sizeDelta;
    glm::vec2 pivotAt = aMin + (aMax - aMin) * rt->pivot + rt->anchoredPosition;
    const Transform& t = object.transform();
    glm::quat q = t.localRotation();
    glm::vec3 sc = t.localScale();
    // Only the x and y parts of the rotated axes are kept, which flattens a 3D turn onto the
    // screen: 60 degrees about y halves the width. At 90 degrees the matrix has no inverse and the
    // object cannot be hit.
    glm::vec3 ax = q * glm::vec3(1, 0, 0), ay = q * glm::vec3(0, 1, 0);
    glm::mat3 local(glm::vec3(ax.x * sc.x, ax.y * sc.x, 0), glm::vec3(ay.x * sc.y, ay.y * sc.y, 0),
                    glm::vec3(pivotAt, 1));
    // Local coordinates have the pivot as their origin, so rotation and scale turn about it. A
    // width of 50 with pivot 0.5 spans -25 to 25.
    rt->rect_ = {-rt->pivot * size, (glm::vec2(1.0f) - rt->pivot) * size};
    rt->parentToScreen_ = parent.toScreen;
    rt->toScreen_ = parent.toScreen * local;
    rt->laidOut_ = true;
    f.toScreen = rt->toScreen_;
    f.rect = rt->rect_;
  }
  // Applied before the node is stored, so a group affects the graphic on its own object as well as
  // its children.
  if (group) {
    if (group->ignoreParentGroups) {
      f.alpha = group->alpha;
      f.interactable = group->interactable;
      f.blocks = group->blocksRaycasts;
    } else {
      f.alpha *= group->alpha;
      f.interactable = f.interactable && group->interactable;
      f.blocks = f.blocks && group->blocksRaycasts;
    }
  }

  const int index = int(nodes_.size());
  Node& n = nodes_.emplace_back();
  // An object without a rectangle keeps its parent's frame, including the rectangle and the
  // matrix.
  static_cast<Frame&>(n) = f;  // f.parent still names the parent node
  n.object = &object;
  n.rectTransform = rt;
  n.graphic = graphic;
  n.selectable = selectable;
  n.scroll = scroll;
  n.mask = mask;

  if (graphicKind & UIComponent::kText) static_cast<Text*>(graphic)->layoutIn(f.rect, *metrics_);

  auto corners = cornersOf(f.toScreen, f.rect);
  Rect bounds = boundsOf(corners);
  nodes_[std::size_t(index)].bounds = bounds;
  if (graphic && !(mask && !mask->showMaskGraphic)) {
    Color color = graphic->color * graphic->stateTint();
    color.a *= f.alpha;
    // Invisible graphics are left out of the draw list only. Their nodes remain, so a fully
    // transparent image can still take a press.
    bool visible = color.a > 0.0f && (!f.hasClip || !Rect::intersect(bounds, f.clip).empty());
    if (visible) {
      DrawItem& d = drawList_.emplace_back();
      d.kind = (graphicKind & UIComponent::kText)       ? DrawItem::Kind::Text
               : (graphicKind & UIComponent::kRawImage) ? DrawItem::Kind::RawImage
                                                        : DrawItem::Kind::Image;
      d.graphic = graphic;
      d.rectTransform = rt;
      d.localRect = f.rect;
      d.toScreen = f.toScreen;
      d.corners = corners;
      d.color = color;
      d.clip = f.clip;
      d.hasClip = f.hasClip;
      d.canvasSortOrder = f.sortOrder;
    }
  }

  // Done after the object's own node and draw item, so a mask clips its children but not itself.
  // The clip is the upright bounding box, and nested masks narrow it further.
  if (mask) {
    f.clip = f.hasClip ? Rect::intersect(f.clip, bounds) : bounds;
    f.hasClip = true;
  }
  f.parent = index;
  for (const auto& child : object.children()) visit(*child, f);
}

// Cheap tests on the bounds and clip come first, and only candidates pay for the matrix inverse
// and the exact test. Whether something is interactable plays no part: a disabled button still
// covers what lies behind it.
int UISystem::hitNode(glm::vec2 screen) const {
  for (int i = int(nodes_.size()) - 1; i >= 0; --i) {
    const Node& n = nodes_[std::size_t(i)];
    if (!n.graphic || !n.graphic->raycastTarget || !n.blocks) continue;
    if (!n.bounds.contains(screen) || (n.hasClip && !n.clip.contains(screen))) continue;
    glm::mat3 inv;
    if (!inverseOf(n.toScreen, inv)) continue;
    glm::vec2 local = apply(inv, screen);
    if (!n.rect.contains(local)) continue;
    if (!n.graphic->hitAt(local, n.rect)) continue;
    return i;
  }
  return -1;
}

Graphic* UISystem::raycast(glm::vec2 screen) {
  layout();
  int i = hitNode(screen);
  return i < 0 ? nullptr : nodes_[std::size_t(i)].graphic;
}

// Starts with the node itself and follows the parent indexes, so a press on a button's label
// reaches the button.
Selectable* UISystem::selectableAbove(int node) const {
  for (int i = node; i >= 0; i = nodes_[std::size_t(i)].parent)
    if (auto* s = nodes_[std::size_t(i)].selectable) return s;
  return nullptr;
}

ScrollRect* UISystem::scrollAbove(int node) const {
  for (int i = node; i >= 0; i = nodes_[std::size_t(i)].parent)
    if (auto* s = nodes_[std::size_t(i)].scroll) return s;
  return nullptr;
}

void UISystem::inputSampled() {
  Input& in = engine_->input();
  if (!in.uiPointerPressed()) return;
  // Laid out as the last frame showed it: what the player pressed on.
  layout();
  // Any graphic that takes hits claims the press, whether or not it leads to something clickable,
  // so a plain panel also shields what is behind it.
  if (hitNode(in.pointerPosition()) >= 0) in.claimPress();
}

void UISystem::afterUpdate() {
  const Input& in = engine_->input();
  // Only hit tests need this frame's layout; otherwise it waits for a reader
  // of rectangles or tints, or the renderer.
  const bool hits = in.uiPointerPressed() || (in.uiPointerReleased() && pressed_) ||
                    ((in.uiPointerHeld() || in.uiPointerReleased()) && dragTarget_);
  if (hits) layout();
  // What a click ran may have switched panels: tint the hierarchy as it is now.
  if (pointer()) layout();
  // Keys come after the pointer, so a change of focus made by this frame's press already decides
  // which field receives the typed text.
  if (InputField* f = focused_.get()) f->processKeys(in);
  if (hits) tint();
  // Whatever runs from here on may change the interface.
  stale_ = true;
}

// Reads nodes only on a press, or on a release with a pressed target, and afterUpdate() has laid
// out in both cases. Press, drag and release are handled in this order, so a press and release
// within one frame still make a click. Returns whether a handler ran.
bool UISystem::pointer() {
  const Input& in = engine_->input();
  const glm::vec2 at = in.pointerPosition();
  bool delivered = false;
  if (in.uiPointerPressed()) {
    int hit = hitNode(at);
    Selectable* s = hit >= 0 ? selectableAbove(hit) : nullptr;
    ScrollRect* sr = hit >= 0 ? scrollAbove(hit) : nullptr;
    pressed_ = s ? s->handle<Selectable>() : Handle<Selectable>();
    dragTarget_ = sr ? sr->handle<ScrollRect>() : Handle<ScrollRect>();
    pressAt_ = lastAt_ = at;
    dragging_ = false;
    // A press anywhere else ends the edit of the focused field.
    if (InputField* f = focused_.get(); f && f != s) f->deactivate();
    if (s && s->isInteractable()) {
      s->pointerDown();
      delivered = true;
    }
  }
  if ((in.uiPointerHeld() || in.uiPointerReleased()) && dragTarget_) {
    if (!dragging_ && glm::length(at - pressAt_) >= dragThreshold) {
      dragging_ = true;  // from here on the press scrolls and no longer clicks
      // Scrolling starts from the point where the threshold was crossed, so the content does not
      // jump by the distance already covered.
      lastAt_ = at;
    }
    if (dragging_) {
      if (at != lastAt_) dragTarget_->dragBy(at - lastAt_);
      lastAt_ = at;
    }
  }
  if (in.uiPointerReleased()) {
    if (!dragging_) {
      if (Selectable* s = pressed_.get()) {
        // Tested again at the release: a click needs the pointer to be over the same selectable as
        // at the press, so sliding off cancels it.
        int hit = hitNode(at);
        if (hit >= 0 && selectableAbove(hit) == s && s->isActiveAndEnabled() &&
            s->isInteractable()) {
          s->pointerClick();
          delivered = true;
        }
      }
    }
    pressed_.reset();
    dragTarget_.reset();
    dragging_ = false;
  }
  return delivered;
}

// Disabled wins over pressed, and pressed over normal. A press that has turned into a scroll shows
// the normal color, as it will not click. Group state comes from the nodes, so they must be up to
// date when this runs.
void UISystem::tint() {
  tinted_ = true;
  const bool held = engine_->input().uiPointerHeld();
  Selectable* pressed = pressed_.get();
  for (const Node& n : nodes_) {
    Selectable* s = n.selectable;
    if (!s) continue;
    Graphic* g = s->targetGraphic ? s->targetGraphic.get() : n.graphic;
    if (!g) continue;
    if (!s->interactable || !n.interactable)
      g->setStateTint(s->disabledColor);
    else if (held && s == pressed && !dragging_)
      g->setStateTint(s->pressedColor);
    else
      g->setStateTint(s->normalColor);
  }
}

}  // namespace engine
