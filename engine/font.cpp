#include "engine/font.h"

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

#include "engine/ui.h"

namespace engine {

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

struct FontAtlas::Face {
  std::vector<unsigned char> ttf;
  stbtt_fontinfo info{};
  float scale = 1;  // font units to kBakeSize pixels
  float ascent = 0, descent = 0, lineGap = 0;
  std::unordered_map<char32_t, Glyph> glyphs;
  std::unordered_map<char32_t, int> indices;
  const Glyph* fallback = nullptr;
};

FontAtlas::FontAtlas(const std::string& regularPath, const std::string& boldPath) {
  atlas_.assign(std::size_t(atlasW_) * std::size_t(atlasH_), 0);
  stbtt_pack_context pack;
  // Glyphs keep off the last rows, where the solid block goes.
  if (!stbtt_PackBegin(&pack, atlas_.data(), atlasW_, atlasH_ - 16, atlasW_, 4, nullptr))
    throw std::runtime_error("font atlas: cannot start packing");
  const std::vector<int> cps = atlasCodepoints();
  const std::string* paths[2] = {&regularPath, &boldPath};
  for (int f = 0; f < 2; ++f) {
    auto face = std::make_unique<Face>();
    std::ifstream in(*paths[f], std::ios::binary | std::ios::ate);
    if (!in) {
      stbtt_PackEnd(&pack);
      throw std::runtime_error("font file missing: " + *paths[f] +
                               " (install fonts-dejavu-core; scripts/setup does)");
    }
    // Read at its exact size: the faces stay for the life of the process.
    face->ttf.resize(std::size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(face->ttf.data()), std::streamsize(face->ttf.size()));
    if (!stbtt_InitFont(&face->info, face->ttf.data(), stbtt_GetFontOffsetForIndex(face->ttf.data(), 0))) {
      stbtt_PackEnd(&pack);
      throw std::runtime_error("font file unreadable: " + *paths[f]);
    }
    face->scale = stbtt_ScaleForMappingEmToPixels(&face->info, kBakeSize);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&face->info, &asc, &desc, &gap);
    face->ascent = float(asc) * face->scale;
    face->descent = float(desc) * face->scale;
    face->lineGap = float(gap) * face->scale;

    std::vector<stbtt_packedchar> packed(cps.size());
    stbtt_pack_range range{};
    range.font_size = STBTT_POINT_SIZE(kBakeSize);
    range.array_of_unicode_codepoints = const_cast<int*>(cps.data());
    range.num_chars = int(cps.size());
    range.chardata_for_range = packed.data();
    if (!stbtt_PackFontRanges(&pack, face->ttf.data(), 0, &range, 1)) {
      stbtt_PackEnd(&pack);
      throw std::runtime_error("font atlas too small for " + *paths[f]);
    }
    for (std::size_t k = 0; k < cps.size(); ++k) {
      const stbtt_packedchar& pc = packed[k];
      Glyph g{pc.xoff, -pc.yoff2, pc.xoff2, -pc.yoff,
              float(pc.x0) / float(atlasW_), float(pc.y1) / float(atlasH_),
              float(pc.x1) / float(atlasW_), float(pc.y0) / float(atlasH_), pc.xadvance};
      face->glyphs.emplace(char32_t(cps[k]), g);
      face->indices.emplace(char32_t(cps[k]), stbtt_FindGlyphIndex(&face->info, cps[k]));
    }
    face->fallback = &face->glyphs.at(U'?');
    faces_[f] = std::move(face);
  }
  stbtt_PackEnd(&pack);
  for (int y = atlasH_ - 8; y < atlasH_; ++y)
    for (int x = atlasW_ - 8; x < atlasW_; ++x) atlas_[std::size_t(y) * std::size_t(atlasW_) + std::size_t(x)] = 255;
}

FontAtlas::~FontAtlas() = default;

FontAtlas& FontAtlas::shared() {
  static FontAtlas atlas;
  return atlas;
}

const FontAtlas::Glyph& FontAtlas::glyph(char32_t c, bool bold) const {
  const Face& f = *faces_[bold ? 1 : 0];
  auto it = f.glyphs.find(c);
  return it != f.glyphs.end() ? it->second : *f.fallback;
}

float FontAtlas::kerning(char32_t a, char32_t b, bool bold) const {
  const Face& f = *faces_[bold ? 1 : 0];
  auto ia = f.indices.find(a), ib = f.indices.find(b);
  if (ia == f.indices.end() || ib == f.indices.end()) return 0;
  return float(stbtt_GetGlyphKernAdvance(&f.info, ia->second, ib->second)) * f.scale;
}

float FontAtlas::ascent(float size, bool bold) const {
  return faces_[bold ? 1 : 0]->ascent * size / kBakeSize;
}
float FontAtlas::descent(float size, bool bold) const {
  return faces_[bold ? 1 : 0]->descent * size / kBakeSize;
}
float FontAtlas::lineHeight(float size, bool bold) const {
  const Face& f = *faces_[bold ? 1 : 0];
  return (f.ascent - f.descent + f.lineGap) * size / kBakeSize;
}

float FontAtlas::lineWidth(std::string_view s, float size, bool bold) const {
  float w = 0;
  char32_t prev = 0;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = nextCodepoint(s, i);
    if (prev) w += kerning(prev, c, bold);
    w += glyph(c, bold).advance;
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
    float adv = (glyph(c, bold).advance + (prev ? kerning(prev, c, bold) : 0)) * k;
    if (c == ' ') {
      breakAt = at;
      widthAtBreak = width;
    }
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
  out.push_back({lineStart, s.size(), width});
}

namespace {

class AtlasMetrics : public FontMetrics {
 public:
  explicit AtlasMetrics(const FontAtlas& f) : font_(f) {}
  float advance(char32_t c, float size) const override {
    return font_.glyph(c, false).advance * size / FontAtlas::kBakeSize;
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
