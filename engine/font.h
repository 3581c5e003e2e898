#pragma once
// Text metrics and a glyph atlas for DejaVu Sans (regular and bold), baked with
// stb_truetype. No GL here: the atlas is a one-channel bitmap that the renderer
// uploads, and the metrics serve layout in headless runs too.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class FontMetrics;

// Decodes one UTF-8 sequence at text[i], advancing i; U+FFFD for bad bytes.
char32_t nextCodepoint(std::string_view text, std::size_t& i);

struct TextLine {
  std::size_t begin = 0, end = 0;  // byte range of the line's text (no break characters)
  float width = 0;                 // pixels at the size asked for
};

// The glyphs' bitmaps go into the atlas the first time they are drawn, so it
// holds the glyphs the game shows, not every one it could; it starts small and
// grows taller when full. Metrics never need a bitmap.
class FontAtlas {
 public:
  static constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  static constexpr float kBakeSize = 56.0f;  // glyph pixels per em in the atlas

  // Throws std::runtime_error naming the font file when one is missing or unreadable.
  explicit FontAtlas(const std::string& regularPath = kRegularPath,
                     const std::string& boldPath = kBoldPath);
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // The process-wide atlas, loaded on first use (throws like the constructor).
  static FontAtlas& shared();

  struct Glyph {
    float x0, y0, x1, y1;  // quad relative to the pen at the baseline, y up, at kBakeSize
    float u0, v0, u1, v1;  // atlas coordinates (v = 0 at the atlas's first row)
    float advance;
  };
  // The glyph for drawing, or '?' for characters the font set lacks; its
  // bitmap is put into the atlas now if it is not there yet.
  const Glyph& glyph(char32_t c, bool bold) const;
  float advance(char32_t c, bool bold) const;              // at kBakeSize
  float kerning(char32_t a, char32_t b, bool bold) const;  // at kBakeSize

  // Metrics at `size` pixels (the font's em height).
  float ascent(float size, bool bold = false) const;
  float descent(float size, bool bold = false) const;  // negative, below the baseline
  float lineHeight(float size, bool bold = false) const;
  float measure(std::string_view utf8, float size, bool bold = false) const;  // widest line
  // Splits at newlines and, when maxWidth > 0, wraps at spaces (or anywhere in
  // a word longer than the width). Reuses `out`.
  void breakLines(std::string_view utf8, float size, bool bold, float maxWidth,
                  std::vector<TextLine>& out) const;

  int atlasWidth() const { return atlasW_; }
  int atlasHeight() const { return atlasH_; }
  const std::vector<std::uint8_t>& atlasPixels() const { return atlas_; }
  // Rises whenever the atlas's pixels change, so a texture made from it can
  // tell that it is behind.
  std::uint64_t revision() const { return revision_; }
  // The centre of a solid block of full coverage in the atlas, so plain quads
  // can be drawn with the glyphs' texture (one batch for a whole interface).
  float solidU() const { return 4.0f / float(atlasW_); }
  float solidV() const { return 4.0f / float(atlasH_); }

 private:
  struct Face;
  struct Entry;
  float lineWidth(std::string_view utf8, float size, bool bold) const;
  const Entry& entry(char32_t c, bool bold) const;
  void place(Face& face, Entry& e) const;
  std::unique_ptr<Face> faces_[2];
  // Filled as glyphs are drawn (hence mutable): shelves from the top left.
  mutable int atlasW_ = 512, atlasH_ = 256;
  mutable std::vector<std::uint8_t> atlas_;
  mutable int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
  mutable std::uint64_t revision_ = 1;
};

// The UI model's glyph measures from the atlas: the regular face without
// kerning, exactly as the renderer draws interface text.
std::shared_ptr<const FontMetrics> makeFontMetrics(const FontAtlas& atlas = FontAtlas::shared());

}  // namespace engine
