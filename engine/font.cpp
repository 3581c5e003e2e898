/*
 * Measures and wraps UTF-8 text and supplies glyph boxes from a regular and a bold face that share
 * one atlas of single-byte texels. The constructor records the metrics of a fixed character set; a
 * bitmap is drawn only when glyph() first asks for it, through place(). Measuring and line
 * breaking work from the metrics alone and draw nothing. Metrics are kept in pixels at kBakeSize,
 * and the functions that take a size scale them by size / kBakeSize.
 */
#include "engine/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "engine/mapped_file.h"
#include "engine/ui.h"

namespace engine {

// Needs i < s.size(). Moves i past at least one byte whatever the input, so decoding loops end;
// malformed input yields U+FFFD. Example: E2 82 AC has two extra bytes, the lead gives 2, then
// 0x82, then 0x20AC.
char32_t nextCodepoint(std::string_view s, std::size_t& i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra == 0) {
    ++i;
    return c;
  }
  if (extra < 0 || i + std::size_t(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = b(i + std::size_t(k));
    // Stops before the byte that doesn't continue the sequence, so the next call decodes it as a
    // character of its own.
    if ((cc >> 6) != 2) {
      i += std::size_t(k);
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += std::size_t(extra) + 1;
  return cp;
}

namespace {

// Must include '?', which the constructor looks up as the fallback for every character outside
// this set.
std::vector<int> atlasCodepoints() {
  std::vector<int> cps;
  for (int c = 32; c < 127; ++c) cps.push_back(c);
  for (int c = 160; c < 256; ++c) cps.push_back(c);
  for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190,
                0x2192, 0x2605, 0x2606, 0x2713, 0xFFFD})
    cps.push_back(c);
  return cps;
}

}  // namespace

struct FontAtlas::Entry {
  Glyph g{};
  int index = 0;           // the font's glyph index
  int w = 0, h = 0;        // bitmap size
  int x = -1, y = -1;      // where the bitmap is in the atlas; -1 until drawn
};

struct FontAtlas::Face {
  // Mapped, not read: only the pages of the tables and glyphs used get resident.
  MappedFile ttf;
  // Points into the bytes of ttf, so the mapping has to live as long as this does.
  stbtt_fontinfo info{};
  float scale = 1;  // font units to kBakeSize pixels
  float ascent = 0, descent = 0, lineGap = 0;
  std::unordered_map<char32_t, Entry> glyphs;
  // Points into glyphs; unordered_map keeps its elements in place when it rehashes.
  Entry* fallback = nullptr;
};

namespace {
constexpr int kPadding = 4;  // free texels round each bitmap, so mipmaps don't mix neighbours
constexpr int kSolid = 8;    // the solid block's side, at the top left
}  // namespace

FontAtlas::FontAtlas(const std::string& regularPath, const std::string& boldPath) {
  atlas_.assign(std::size_t(atlasW_) * std::size_t(atlasH_), 0);
  for (int y = 0; y < kSolid; ++y)
    for (int x = 0; x < kSolid; ++x) atlas_[std::size_t(y) * std::size_t(atlasW_) + std::size_t(x)] = 255;
  shelfX_ = kSolid + kPadding;
  shelfH_ = kSolid;
  const std::vector<int> cps = atlasCodepoints();
  const std::string* paths[2] = {&regularPath, &boldPath};
  for (int f = 0; f < 2; ++f) {
    auto face = std::make_unique<Face>();
    face->ttf = MappedFile(*paths[f]);
    // An empty file also fails ok(), so it has to be picked out before the general check below.
    if (!face->ttf.ok() && face->ttf.error() == "empty file")
      throw std::runtime_error("font file unreadable: " + *paths[f]);
    if (!face->ttf.ok())
      throw std::runtime_error("font file missing: " + *paths[f] +
                               " (install fonts-dejavu-core; scripts/setup does)");
    const unsigned char* bytes = face->ttf.data();
    const int offset = stbtt_GetFontOffsetForIndex(bytes, 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, bytes, offset))
      throw std::runtime_error("font file unreadable: " + *paths[f]);
    // Sizes are em sizes: one em, not ascent to descent, spans kBakeSize pixels.
    face->scale = stbtt_ScaleForMappingEmToPixels(&face->info, kBakeSize);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&face->info, &asc, &desc, &gap);
    face->ascent = float(asc) * face->scale;
    face->descent = float(desc) * face->scale;
    face->lineGap = float(gap) * face->scale;
    for (int cp : cps) {
      Entry e;
      // A character the font lacks gets index 0, the font's missing-glyph shape, not the '?'
      // fallback.
      e.index = stbtt_FindGlyphIndex(&face->info, cp);
      int adv = 0, lsb = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      stbtt_GetGlyphHMetrics(&face->info, e.index, &adv, &lsb);
      stbtt_GetGlyphBitmapBox(&face->info, e.index, face->scale, face->scale, &x0, &y0, &x1, &y1);
      e.w = x1 - x0;
      e.h = y1 - y0;
      // stb's box has y pointing down, so it is negated and swapped: y0 = -30, y1 = 8 becomes
      // bottom -8, top 30. The texture coordinates stay 0 until place() sets them.
      e.g = {float(x0), float(-y1), float(x1), float(-y0), 0, 0, 0, 0, float(adv) * face->scale};
      face->glyphs.emplace(char32_t(cp), e);
    }
    face->fallback = &face->glyphs.at(U'?');
    faces_[f] = std::move(face);
  }
}

// Defined here because destroying the faces needs the complete Face type.
FontAtlas::~FontAtlas() = default;

// Built on the first call; if the constructor throws, the next call tries again.
FontAtlas& FontAtlas::shared() {
  static FontAtlas atlas;
  return atlas;
}

const FontAtlas::Entry& FontAtlas::entry(char32_t c, bool bold) const {
  const Face& f = *faces_[bold ? 1 : 0];
  auto it = f.glyphs.find(c);
  return it != f.glyphs.end() ? it->second : *f.fallback;
}

float FontAtlas::advance(char32_t c, bool bold) const { return entry(c, bold).g.advance; }

// Const for callers, yet the first request for a glyph changes the atlas. A later call may grow it
// and rewrite v0 and v1, so copied coordinates go stale while the returned reference keeps up.
// Blank glyphs such as the space are never placed.
const FontAtlas::Glyph& FontAtlas::glyph(char32_t c, bool bold) const {
  auto& e = const_cast<Entry&>(entry(c, bold));
  if (e.x < 0 && e.w > 0 && e.h > 0) place(*faces_[bold ? 1 : 0], e);
  return e.g;
}

// Next along the shelf, or on a new shelf below; the atlas doubles in height
// when it has no room left (the placed glyphs keep their texels).
void FontAtlas::place(Face& face, Entry& e) const {
  if (shelfX_ + e.w + kPadding > atlasW_) {
    shelfY_ += shelfH_ + kPadding;
    shelfX_ = 0;
    shelfH_ = 0;
  }
  while (shelfY_ + e.h + kPadding > atlasH_) {
    atlasH_ *= 2;
    // The width is fixed, so the added rows go at the end and existing texels keep their offsets.
    // Only v, a fraction of the height, needs redoing: row 100 of 512 becomes row 100 of 1024.
    atlas_.resize(std::size_t(atlasW_) * std::size_t(atlasH_), 0);
    for (auto& fc : faces_)
      for (auto& [cp, other] : fc->glyphs)
        if (other.x >= 0) {
          other.g.v0 = float(other.y + other.h) / float(atlasH_);
          other.g.v1 = float(other.y) / float(atlasH_);
        }
  }
  e.x = shelfX_;
  e.y = shelfY_;
  shelfX_ += e.w + kPadding;
  shelfH_ = std::max(shelfH_, e.h);
  // The address is taken after any growth, since resize may move the texels.
  stbtt_MakeGlyphBitmap(&face.info, &atlas_[std::size_t(e.y) * std::size_t(atlasW_) + std::size_t(e.x)],
                        e.w, e.h, atlasW_, face.scale, face.scale, e.index);
  e.g.u0 = float(e.x) / float(atlasW_);
  e.g.u1 = float(e.x + e.w) / float(atlasW_);
  // Atlas rows run downwards, so v0, the glyph's bottom edge, comes from the larger row.
  e.g.v0 = float(e.y + e.h) / float(atlasH_);
  e.g.v1 = float(e.y) / float(atlasH_);
  ++revision_;
}

// In kBakeSize pixels, like advance(). A character outside the set has no kerning, though it shows
// as '?'.
float FontAtlas::kerning(char32_t a, char32_t b, bool bold) const {
  const Face& f = *faces_[bold ? 1 : 0];
  auto ia = f.glyphs.find(a), ib = f.glyphs.find(b);
  if (ia == f.glyphs.end() || ib == f.glyphs.end()) return 0;
  return float(stbtt_GetGlyphKernAdvance(&f.info, ia->second.index, ib->second.index)) * f.scale;
}

float FontAtlas::ascent(float size, bool bold) const {
  return faces_[bold ? 1 : 0]->ascent * size / kBakeSize;
}
float FontAtlas::descent(float size, bool bold) const {
  return faces_[bold ? 1 : 0]->descent * size / kBakeSize;
}
float FontAtlas::lineHeight(float size, bool bold) const {
  const Face& f = *faces_[bold ? 1 : 0];
  // Descent is normally negative, so subtracting it adds: 30, -8 and a gap of 2 make 40.
  return (f.ascent - f.descent + f.lineGap) * size / kBakeSize;
}

// Expects a single line: a newline here would be measured as the '?' fallback.
float FontAtlas::lineWidth(std::string_view s, float size, bool bold) const {
  float w = 0;
  char32_t prev = 0;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = nextCodepoint(s, i);
    if (prev) w += kerning(prev, c, bold);
    w += advance(c, bold);
    prev = c;
  }
  return w * size / kBakeSize;
}

float FontAtlas::measure(std::string_view s, float size, bool bold) const {
  float widest = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = s.find('\n', start);
    widest = std::max(widest, lineWidth(s.substr(start, nl == std::string_view::npos ? nl : nl - start), size, bold));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return widest;
}

// Lines are byte ranges of s, and there is at least one, even for empty text. A maxWidth of 0 or
// less breaks at newlines only. Example: "aa bb", 10 per character without kerning, maxWidth 35:
// the second word's first b would reach 40, so the line ends at the space with width 20 and the
// next starts at byte 3.
void FontAtlas::breakLines(std::string_view s, float size, bool bold, float maxWidth,
                           std::vector<TextLine>& out) const {
  out.clear();
  const float k = size / kBakeSize;
  std::size_t lineStart = 0;
  std::size_t i = 0;
  float width = 0;
  // The last space seen on this line: where to break, and the width before it.
  std::size_t breakAt = std::string_view::npos;
  float widthAtBreak = 0;
  char32_t prev = 0;
  // Also rewinds i to the new line's start, so characters already read past the break are measured
  // again there.
  auto push = [&](std::size_t end, float w, std::size_t next) {
    out.push_back({lineStart, end, w});
    lineStart = next;
    i = next;
    width = 0;
    breakAt = std::string_view::npos;
    prev = 0;
  };
  while (i < s.size()) {
    std::size_t at = i;
    char32_t c = nextCodepoint(s, i);
    if (c == '\n') {
      push(at, width, i);
      continue;
    }
    float adv = (advance(c, bold) + (prev ? kerning(prev, c, bold) : 0)) * k;
    if (c == ' ') {
      breakAt = at;
      widthAtBreak = width;
    }
    // Spaces may overhang the limit. Requiring at > lineStart gives each line at least one
    // character, so a box narrower than a glyph can't loop forever.
    if (maxWidth > 0 && c != ' ' && width + adv > maxWidth && at > lineStart) {
      if (breakAt != std::string_view::npos) {
        push(breakAt, widthAtBreak, breakAt + 1);
      } else {
        push(at, width, at);  // a word wider than the box breaks where it must
      }
      continue;
    }
    width += adv;
    prev = c;
  }
  // The rest of the text, which is an empty line after a final newline.
  out.push_back({lineStart, s.size(), width});
}

namespace {

// Regular face only. Holds a reference, so the atlas must outlive every object makeFontMetrics()
// returns for it.
class AtlasMetrics : public FontMetrics {
 public:
  explicit AtlasMetrics(const FontAtlas& f) : font_(f) {}
  float advance(char32_t c, float size) const override {
    return font_.advance(c, false) * size / FontAtlas::kBakeSize;
  }
  float lineHeight(float size) const override { return font_.lineHeight(size); }

 private:
  const FontAtlas& font_;
};

}  // namespace

std::shared_ptr<const FontMetrics> makeFontMetrics(const FontAtlas& atlas) {
  return std::make_shared<AtlasMetrics>(atlas);
}

}  // namespace engine
