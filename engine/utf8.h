#pragma once
// Minimal UTF-8 walking for text entry and layout: code points, counts and
// byte offsets. Malformed bytes read as U+FFFD, one byte each.

#include <cstddef>
#include <string_view>

namespace engine::utf8 {

// The code point at byte i; advances i past it.
inline char32_t next(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
  if (extra < 0 || i + std::size_t(extra) >= s.size()) {
    ++i;
    return extra == 0 ? char32_t(b) : U'\uFFFD';
  }
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cont = byte(i + std::size_t(k));
    if ((cont & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    c = (c << 6) | (cont & 0x3F);
  }
  i += std::size_t(extra) + 1;
  return c;
}

inline std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) next(s, i);
  return n;
}

// Byte offset of code point index n (the end when n is past it).
inline std::size_t offsetOf(std::string_view s, int n) {
  std::size_t i = 0;
  for (int k = 0; k < n && i < s.size(); ++k) next(s, i);
  return i;
}

}  // namespace engine::utf8
