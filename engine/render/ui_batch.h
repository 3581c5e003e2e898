#pragma once
// The interface painter behind UiPainter: collects quads into one vertex array
// per frame and draws them in runs that share a texture and a clip rectangle.

#include <functional>
#include <glm/glm.hpp>
#include <vector>

#include "engine/font.h"
#include "engine/render/gl.h"
#include "engine/render/ui_painter.h"

namespace engine {

struct DrawItem;
class Text;

class UiBatch : public UiPainter {
 public:
  struct TextureRef {
    GLuint id;
  };
  using TextureLookup = std::function<TextureRef(std::string_view)>;

  UiBatch(gl::Dialect dialect, bool floorShader, const FontAtlas& font, TextureLookup lookup);

  void begin(glm::ivec2 screen);
  void end();  // draws everything and leaves GL state as it found it
  int quadCount() const { return quads_; }
  int drawCalls() const { return drawCalls_; }

  void image(const ScreenRect& r, std::string_view texture, glm::vec4 color, glm::vec4 uv) override;
  void sliced(const ScreenRect& r, std::string_view texture, glm::vec4 color, float border,
              float screenBorder) override;
  void quad(const glm::vec2 corners[4], std::string_view texture, glm::vec4 color, glm::vec4 uv) override;
  void text(std::string_view utf8, const ScreenRect& box, const TextStyle& style) override;
  void pushClip(const ScreenRect& r) override;
  void popClip() override;

  // The UI model's draw list for this frame (see engine/ui.h).
  void drawList(const std::vector<DrawItem>& items);

 private:
  struct UiVertex {
    glm::vec2 pos;
    glm::vec2 uv;
    glm::vec4 color;
  };
  struct Run {
    GLuint texture;  // 0: plain colour, drawn without a texture lookup; the atlas: text
    int clip;  // index into clips_, -1 = none
    int firstQuad, quads;
  };
  void emit(GLuint texture, const glm::vec2 p[4], const glm::vec2 uv[4], glm::vec4 color);
  void solid(const glm::vec2 p[4], glm::vec4 color);  // plain colour
  void modelText(const Text& text, const DrawItem& item);
  void setClip(bool on, const glm::vec2& min, const glm::vec2& max);
  void rect(GLuint texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
            float v1, glm::vec4 color);

  const FontAtlas& font_;
  TextureLookup lookup_;
  gl::Program pictureProgram_;  // pictures and text
  gl::Program solidProgram_;  // for plain-colour runs
  GLint pictureScreen_ = -1, solidScreen_ = -1;
  glm::ivec2 programScreen_{0, 0};  // what the programs' uScreen holds
  gl::VertexArray vao_;
  gl::Buffer vertices_, indices_;
  gl::Texture atlas_;
  std::uint64_t atlasRevision_ = 0;  // of the font's atlas as last uploaded
  int atlasHeight_ = 0;              // what this frame's glyph coordinates are for
  std::size_t vertexCapacity_ = 0, indexQuads_ = 0;
  std::vector<UiVertex> verts_;
  std::vector<Run> runs_;
  std::vector<glm::ivec4> clips_;  // x, y, w, h in pixels
  std::vector<int> clipStack_;
  std::vector<TextLine> lines_;
  glm::ivec2 screen_{1, 1};
  int quads_ = 0, drawCalls_ = 0;
};

}  // namespace engine
