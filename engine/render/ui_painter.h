#pragma once
// Drawing for the interface: coloured and textured quads, nine-sliced images
// and text, batched by texture and clip. Coordinates are screen pixels with the
// origin at the bottom left, like the pointer.

#include <glm/glm.hpp>
#include <string_view>

namespace engine {

struct ScreenRect {
  float x = 0, y = 0, w = 0, h = 0;  // bottom-left corner and size
};

enum class TextAlign { Left, Center, Right };
enum class TextVAlign { Top, Middle, Bottom };

struct TextStyle {
  float size = 24;  // pixels per em
  glm::vec4 color{1.0f};
  TextAlign align = TextAlign::Left;
  TextVAlign valign = TextVAlign::Top;
  bool wrap = true;
  bool bold = false;
};

class UiPainter {
 public:
  virtual ~UiPainter() = default;
  // `texture` names a registered texture (empty = plain colour); uv is
  // (u0, v0, u1, v1) with v = 0 at the image's top row.
  virtual void image(const ScreenRect& r, std::string_view texture, glm::vec4 color,
                     glm::vec4 uv = {0, 0, 1, 1}) = 0;
  // Corners keep their size: `border` image pixels drawn `screenBorder` pixels wide.
  virtual void sliced(const ScreenRect& r, std::string_view texture, glm::vec4 color, float border,
                      float screenBorder) = 0;
  // A quad with arbitrary corners (rotated or scaled elements), bottom-left first, anticlockwise.
  virtual void quad(const glm::vec2 corners[4], std::string_view texture, glm::vec4 color,
                    glm::vec4 uv = {0, 0, 1, 1}) = 0;
  virtual void text(std::string_view utf8, const ScreenRect& box, const TextStyle& style) = 0;
  // Clip rectangles nest: each one is cut to the one outside it.
  virtual void pushClip(const ScreenRect& r) = 0;
  virtual void popClip() = 0;
};

}  // namespace engine
