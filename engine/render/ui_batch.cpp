/*
 * Turns rectangles, nine-sliced images, text and the UI model's draw items into quads, gathers
 * them on the CPU, and draws them together at the end of the frame. A frame goes begin, then
 * painting calls, then end; every painting path arrives at emit, which appends four vertices and
 * extends the last run or opens a new one. Runs keep the painting order, so later quads cover
 * earlier ones. Glyph lookups may enlarge the font's atlas in mid-frame, which emit and end both
 * allow for.
 */
#include "engine/render/ui_batch.h"

#include <algorithm>
#include <cmath>

#include "engine/render/shaders.h"
#include "engine/ui.h"

namespace engine {

// Needs a current GL context. The font is kept by reference, so it must outlive the batch.
UiBatch::UiBatch(gl::Dialect dialect, bool floorShader, const FontAtlas& font, TextureLookup lookup)
    : font_(font), lookup_(std::move(lookup)) {
  pictureProgram_ = gl::buildProgram(dialect, "interface picture", shaders::kUiVertex,
                                     floorShader ? shaders::kFloorFragment : shaders::kUiPictureFragment);
  // Plain-colour quads (panel shades, bars, backgrounds) cover much of the
  // screen; a software rasteriser pays for a texture lookup on every pixel.
  solidProgram_ = gl::buildProgram(dialect, "interface solid", shaders::kUiVertex,
                                   floorShader ? shaders::kFloorFragment : shaders::kUiSolidFragment);
  // Samplers read texture unit 0, the one end() makes active. Where a program has no uTex the
  // location is -1, which glUniform1i ignores.
  for (const gl::Program* program : {&pictureProgram_, &solidProgram_}) {
    glUseProgram(program->id());
    glUniform1i(glGetUniformLocation(program->id(), "uTex"), 0);
  }
  pictureScreen_ = glGetUniformLocation(pictureProgram_.id(), "uScreen");
  solidScreen_ = glGetUniformLocation(solidProgram_.id(), "uScreen");
  vao_ = gl::makeVertexArray();
  vertices_ = gl::makeBuffer();
  indices_ = gl::makeBuffer();
  // The vertex array records the buffer bound at each glVertexAttribPointer call, and the element
  // buffer binding as well. So both buffers are bound while it is, and it is unbound before the
  // array buffer is.
  glBindVertexArray(vao_.id());
  glBindBuffer(GL_ARRAY_BUFFER, vertices_.id());
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, color)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.id());
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  // The glyph atlas, with mipmaps so small text stays smooth; uploaded again
  // whenever glyphs are added.
  atlas_ = gl::makeTexture();
  glBindTexture(GL_TEXTURE_2D, atlas_.id());
  gl::uploadMipmapped(GL_R8, GL_RED, 1, font.atlasWidth(), font.atlasHeight(), font.atlasPixels().data());
  atlasRevision_ = font.revision();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Coverage is kept in the red channel; sampled, it is white with that alpha,
  // so text and pictures share one program (each program costs the driver
  // about a megabyte).
  const GLint coverage[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, coverage);
  glBindTexture(GL_TEXTURE_2D, 0);
  verts_.reserve(4096);
  runs_.reserve(256);
}

// The size is kept at 1 or more because the vertex shader divides by it. The clears keep the
// vectors' memory for the next frame.
void UiBatch::begin(glm::ivec2 screen) {
  screen_ = glm::max(screen, glm::ivec2(1));
  verts_.clear();
  runs_.clear();
  clips_.clear();
  clipStack_.clear();
  quads_ = drawCalls_ = 0;
  atlasHeight_ = font_.atlasHeight();
}

// Appends one quad, corners anticlockwise from the bottom left. Only neighbours in painting order
// can share a run: picture, text, picture makes three runs even if both pictures use one texture,
// since merging them would change what covers what.
void UiBatch::emit(GLuint texture, const glm::vec2 p[4], const glm::vec2 uv[4], glm::vec4 color) {
  if (color.a <= 0.0f) return;
  // The incoming quad already has coordinates for the new height, so the older ones are corrected
  // before it is added. From 512 to 1024 rows k is 0.5, and a v of 0.8 becomes 0.4, the same texel
  // row.
  if (texture == atlas_.id() && font_.atlasHeight() != atlasHeight_) {
    // The atlas grew taller for a new glyph: what was put down before it
    // points at the old height.
    float k = float(atlasHeight_) / float(font_.atlasHeight());
    // Vertices don't record their texture, so the runs tell which of them belong to glyphs.
    for (const Run& r : runs_)
      if (r.texture == texture)
        for (int q = r.firstQuad * 4; q < (r.firstQuad + r.quads) * 4; ++q) verts_[std::size_t(q)].uv.y *= k;
    atlasHeight_ = font_.atlasHeight();
  }
  int clip = clipStack_.empty() ? -1 : clipStack_.back();
  // Under an empty clip nothing could show, so no quad or run is spent on it.
  if (clip >= 0 && (clips_[std::size_t(clip)].z <= 0 || clips_[std::size_t(clip)].w <= 0)) return;
  if (runs_.empty() || runs_.back().texture != texture || runs_.back().clip != clip)
    runs_.push_back({texture, clip, quads_, 0});
  // Always four vertices, so quad q starts at vertex 4q; the index buffer and the rescaling above
  // both count on this.
  for (int i = 0; i < 4; ++i) verts_.push_back({p[i], uv[i], color});
  ++runs_.back().quads;
  ++quads_;
}

// (x0, y0) is the bottom-left corner and takes (u0, v0); (x1, y1) is the top right and takes (u1,
// v1).
void UiBatch::rect(GLuint texture, float x0, float y0, float x1, float y1, float u0, float v0,
                   float u1, float v1, glm::vec4 color) {
  const glm::vec2 p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const glm::vec2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  emit(texture, p, uv, color);
}

// Texture 0 makes end() pick the solid program, which never reads the uv.
void UiBatch::solid(const glm::vec2 p[4], glm::vec4 color) {
  const glm::vec2 uv[4] = {};
  emit(0, p, uv, color);
}

void UiBatch::image(const ScreenRect& r, std::string_view texture, glm::vec4 color, glm::vec4 uv) {
  if (texture.empty()) {
    const glm::vec2 p[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    solid(p, color);
    return;
  }
  // uv's v counts from the image's top row, which sits at the rectangle's top.
  rect(lookup_(texture).id, r.x, r.y, r.x + r.w, r.y + r.h, uv.x, uv.w, uv.z, uv.y, color);
}

// The first two corners are the lower edge, so they take uv.w, the lower edge of the picture.
void UiBatch::quad(const glm::vec2 corners[4], std::string_view texture, glm::vec4 color, glm::vec4 uv) {
  const glm::vec2 t[4] = {{uv.x, uv.w}, {uv.z, uv.w}, {uv.z, uv.y}, {uv.x, uv.y}};
  emit(lookup_(texture).id, corners, t, color);
}

// Cuts the rectangle and the image into three columns and three rows at the border. All the pieces
// share one texture, so they fall into one run.
void UiBatch::sliced(const ScreenRect& r, std::string_view texture, glm::vec4 color, float border,
                     float screenBorder) {
  GLuint tex = lookup_(texture).id;
  GLint tw = 1, th = 1;
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The border gives way in a small rectangle so that opposite corners never overlap: with a
  // screenBorder of 24 and a width of 40, b is 20 and the middle column vanishes. The image side
  // is not reduced, so the corners shrink whole; 16 border pixels of a 64-pixel image always span
  // 0.25 in u.
  float b = std::min({screenBorder, r.w / 2, r.h / 2});
  float bu = border / float(std::max(tw, 1)), bv = border / float(std::max(th, 1));
  const float xs[4] = {r.x, r.x + b, r.x + r.w - b, r.x + r.w};
  const float ys[4] = {r.y, r.y + b, r.y + r.h - b, r.y + r.h};
  const float us[4] = {0, bu, 1 - bu, 1};
  const float vs[4] = {1, 1 - bv, bv, 0};  // bottom of the screen rectangle = last image row
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      if (xs[i + 1] > xs[i] && ys[j + 1] > ys[j])
        rect(tex, xs[i], ys[j], xs[i + 1], ys[j + 1], us[i], vs[j], us[i + 1], vs[j + 1], color);
}

// Breaks the text into lines, places the block in the box, then walks each line glyph by glyph.
// Nothing is cut to the box: a centred line wider than it hangs over both sides.
void UiBatch::text(std::string_view s, const ScreenRect& box, const TextStyle& st) {
  if (s.empty() || st.size <= 0) return;
  font_.breakLines(s, st.size, st.bold, st.wrap ? box.w : 0, lines_);
  const float k = st.size / FontAtlas::kBakeSize;
  const float lh = font_.lineHeight(st.size, st.bold), asc = font_.ascent(st.size, st.bold);
  const float desc = font_.descent(st.size, st.bold);
  const float total = lh * float(lines_.size() - 1) + (asc - desc);
  float top = st.valign == TextVAlign::Top      ? box.y + box.h
              : st.valign == TextVAlign::Bottom ? box.y + total
                                                : box.y + (box.h + total) / 2;
  float baseline = top - asc;
  for (const TextLine& line : lines_) {
    float x = st.align == TextAlign::Left    ? box.x
              : st.align == TextAlign::Right ? box.x + box.w - line.width
                                             : box.x + (box.w - line.width) / 2;
    // Whole pixels keep small text crisp.
    x = std::round(x);
    float y = std::round(baseline);
    // Zero means no previous glyph, so kerning never reaches across a line break.
    char32_t prev = 0;
    std::string_view part = s.substr(line.begin, line.end - line.begin);
    for (std::size_t i = 0; i < part.size();) {
      // Moves i past the bytes it reads; the loop has no step of its own.
      char32_t c = nextCodepoint(part, i);
      if (prev) x += font_.kerning(prev, c, st.bold) * k;
      const FontAtlas::Glyph& g = font_.glyph(c, st.bold);
      // A glyph without ink, such as a space, adds no quad but still moves the pen.
      if (g.x1 > g.x0)
        rect(atlas_.id(), x + g.x0 * k, y + g.y0 * k, x + g.x1 * k, y + g.y1 * k, g.u0, g.v0, g.u1, g.v1,
             st.color);
      x += g.advance * k;
      prev = c;
    }
    baseline -= lh;
  }
}

// Rounds outward so that partly covered pixels stay: x = 10.4 with width 20.2 becomes 10 to 31, 21
// wide. c holds edges until it is stored as corner and size. A clip wholly outside its parent ends
// with a size of zero, and emit then drops what is painted in it.
void UiBatch::pushClip(const ScreenRect& r) {
  glm::ivec4 c(int(std::floor(r.x)), int(std::floor(r.y)), int(std::ceil(r.x + r.w)), int(std::ceil(r.y + r.h)));
  if (!clipStack_.empty()) {
    glm::ivec4 o = clips_[std::size_t(clipStack_.back())];
    c = {std::max(c.x, o.x), std::max(c.y, o.y), std::min(c.z, o.x + o.z), std::min(c.w, o.y + o.w)};
  }
  // Entries stay in clips_ until the next begin, because runs refer to them by index; popping
  // removes only the stack's index.
  clips_.push_back({c.x, c.y, std::max(0, c.z - c.x), std::max(0, c.w - c.y)});
  clipStack_.push_back(int(clips_.size()) - 1);
}

// A pop with nothing pushed is ignored.
void UiBatch::popClip() {
  if (!clipStack_.empty()) clipStack_.pop_back();
}

// Replaces the whole stack instead of nesting: the rectangle is used as given, not cut to an outer
// one.
void UiBatch::setClip(bool on, const glm::vec2& min, const glm::vec2& max) {
  if (!on) {
    clipStack_.clear();
    return;
  }
  glm::ivec4 c(int(std::floor(min.x)), int(std::floor(min.y)), 0, 0);
  c.z = std::max(0, int(std::ceil(max.x)) - c.x);
  c.w = std::max(0, int(std::ceil(max.y)) - c.y);
  // Reusing the index of an equal clip lets consecutive items stay in one run; emit compares
  // indices, not rectangles.
  if (!clipStack_.empty() && clips_[std::size_t(clipStack_.back())] == c) return;
  clipStack_.clear();
  clips_.push_back(c);
  clipStack_.push_back(int(clips_.size()) - 1);
}

// Paints the items in list order. Each sets its own clip and the stack is emptied at the end, so
// clips from pushClip neither apply here nor survive the call.
void UiBatch::drawList(const std::vector<DrawItem>& items) {
  for (const DrawItem& d : items) {
    setClip(d.hasClip, d.clip.min, d.clip.max);
    // Corners come bottom left, top left, top right, bottom right.
    const glm::vec2 p[4] = {d.corners[0], d.corners[3], d.corners[2], d.corners[1]};
    switch (d.kind) {
      case DrawItem::Kind::Image: {
        // The casts are unchecked: an item's kind must match the real type of its graphic.
        const auto& img = static_cast<const Image&>(*d.graphic);
        if (img.sprite.empty()) {
          solid(p, d.color);
          break;
        }
        const glm::vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        emit(lookup_(img.sprite).id, p, uv, d.color);
        break;
      }
      case DrawItem::Kind::RawImage: {
        const auto& raw = static_cast<const RawImage&>(*d.graphic);
        // A texture handle other than zero wins over the name.
        GLuint tex = raw.textureHandle ? GLuint(raw.textureHandle) : lookup_(raw.texture).id;
        // uvRect counts v from the bottom; pictures are stored top row first.
        const Rect& r = raw.uvRect;
        const glm::vec2 uv[4] = {{r.min.x, 1 - r.min.y}, {r.max.x, 1 - r.min.y}, {r.max.x, 1 - r.max.y},
                                 {r.min.x, 1 - r.max.y}};
        emit(tex, p, uv, d.color);
        break;
      }
      case DrawItem::Kind::Text: modelText(static_cast<const Text&>(*d.graphic), d); break;
    }
  }
  clipStack_.clear();
}

// Lays glyphs out in the element's own units and puts every corner through the item's matrix, so
// text turns and scales with its element. The pen moves by advances alone, without kerning.
void UiBatch::modelText(const Text& t, const DrawItem& d) {
  const float size = t.fontSize;
  if (size <= 0) return;
  const float k = size / FontAtlas::kBakeSize;
  const float asc = font_.ascent(size), desc = font_.descent(size);
  // Half the spare line height goes above the text: line height 30, ascent 20 and descent -5 leave
  // 5 over, so the baseline lies 22.5 below the line's top.
  const float lead = (t.lineHeight() - (asc - desc)) * 0.5f;
  const glm::mat3& m = d.toScreen;
  auto toScreen = [&](glm::vec2 local) { return glm::vec2(m * glm::vec3(local, 1)); };
  for (const Text::Line& line : t.lines()) {
    glm::vec2 pen(line.topLeft.x, line.topLeft.y - lead - asc);
    // Whole screen pixels for the baseline keep text crisp.
    glm::vec2 origin = toScreen(pen);
    // One shift for the whole line keeps the spacing between glyphs even: an origin of (100.3,
    // 50.7) gives (-0.3, 0.3). It is in screen pixels, so it is added after the matrix.
    glm::vec2 snap = glm::round(origin) - origin;
    std::string_view s = t.lineText(line);
    for (std::size_t i = 0; i < s.size();) {
      char32_t c = nextCodepoint(s, i);
      const FontAtlas::Glyph& g = font_.glyph(c, false);
      if (g.x1 > g.x0) {
        const glm::vec2 q[4] = {toScreen(pen + glm::vec2(g.x0, g.y0) * k) + snap,
                                toScreen(pen + glm::vec2(g.x1, g.y0) * k) + snap,
                                toScreen(pen + glm::vec2(g.x1, g.y1) * k) + snap,
                                toScreen(pen + glm::vec2(g.x0, g.y1) * k) + snap};
        const glm::vec2 uv[4] = {{g.u0, g.v0}, {g.u1, g.v0}, {g.u1, g.v1}, {g.u0, g.v1}};
        emit(atlas_.id(), q, uv, d.color);
      }
      pen.x += g.advance * k;
    }
  }
}

void UiBatch::end() {
  if (runs_.empty()) return;
  // Done here and not while painting, so one upload covers all glyphs added during the frame,
  // before any of them is drawn.
  if (font_.revision() != atlasRevision_) {
    glBindTexture(GL_TEXTURE_2D, atlas_.id());
    gl::uploadMipmapped(GL_R8, GL_RED, 1, font_.atlasWidth(), font_.atlasHeight(),
                        font_.atlasPixels().data());
    glBindTexture(GL_TEXTURE_2D, 0);
    atlasRevision_ = font_.revision();
  }
  // Has to be bound before the index upload below, which goes to the element buffer recorded in
  // it.
  glBindVertexArray(vao_.id());
  glBindBuffer(GL_ARRAY_BUFFER, vertices_.id());
  gl::streamUpload(GL_ARRAY_BUFFER, vertexCapacity_, verts_.data(),
                   verts_.size() * sizeof(UiVertex));
  // Quad indices follow one pattern, so the buffer is rebuilt only to grow, at least doubling:
  // with room for 100, a frame of 101 quads makes room for 200. Quad 1 gets 4, 5, 6 and 4, 6, 7.
  if (std::size_t(quads_) > indexQuads_) {
    ++gl::counters().bufferGrows;
    indexQuads_ = std::max<std::size_t>(std::size_t(quads_), indexQuads_ * 2);
    std::vector<std::uint32_t> idx(indexQuads_ * 6);
    for (std::uint32_t q = 0; q < indexQuads_; ++q) {
      std::uint32_t b = q * 4;
      const std::uint32_t v[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
      std::copy(v, v + 6, idx.begin() + std::ptrdiff_t(q) * 6);
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(std::uint32_t)), idx.data(), GL_STATIC_DRAW);
  }
  // Uniforms stay with their program, so they are set only when the size changes. programScreen_
  // starts at zero and screen_ is at least 1, so the first draw sets them.
  if (screen_ != programScreen_) {
    programScreen_ = screen_;
    glUseProgram(solidProgram_.id());
    glUniform2f(solidScreen_, float(screen_.x), float(screen_.y));
    glUseProgram(pictureProgram_.id());
    glUniform2f(pictureScreen_, float(screen_.x), float(screen_.y));
  }
  GLuint bound = 0;
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // Transformed items may be mirrored, which reverses their winding.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that the target's coverage adds up: 0.5 over an opaque pixel
  // stays 1, where source alpha for both would leave 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (const Run& r : runs_) {
    if (r.clip >= 0) {
      const glm::ivec4& c = clips_[std::size_t(r.clip)];
      glEnable(GL_SCISSOR_TEST);
      glScissor(c.x, c.y, c.z, c.w);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    const gl::Program& p = r.texture == 0 ? solidProgram_ : pictureProgram_;
    if (p.id() != bound) {
      bound = p.id();
      glUseProgram(bound);
    }
    if (r.texture != 0) glBindTexture(GL_TEXTURE_2D, r.texture);
    // The offset is in bytes: a run starting at quad 10 begins at index 60, byte 240.
    glDrawElements(GL_TRIANGLES, r.quads * 6, GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(std::size_t(r.firstQuad) * 6 * sizeof(std::uint32_t)));
    ++drawCalls_;
  }
  // These are fixed values, not ones saved on entry.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glUseProgram(0);
}

}  // namespace engine
