/*
 * Converts bytes to Base64 text and back by passing each group through one 24-bit number: three
 * bytes on one side, four 6-bit digits on the other.
 */
#include "Utils/Base64.h"

namespace rinkshot {

namespace {
// A character's position is its digit value, and valueOf must stay its exact inverse.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t left = bytes.size() - i;
    // The cast keeps a byte above 127 from being sign-extended over the higher bits.
    unsigned triple = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) triple |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) triple |= unsigned(static_cast<unsigned char>(bytes[i + 2]));
    out += kAlphabet[(triple >> 18) & 63];
    out += kAlphabet[(triple >> 12) & 63];
    // "M" (77) alone gives digits 19 and 16, then two pads: "TQ==".
    out += left > 1 ? kAlphabet[(triple >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[triple & 63] : '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // Empty text passes and decodes to an empty string, not to none.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      char c = text[i + std::size_t(j)];
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        v[j] = 0;
        // Once a pad is seen, only pads may follow, so "TQ=A" is refused.
        ++pad;
      } else if (pad == 0 && (v[j] = valueOf(c)) >= 0) {
      } else {
        return std::nullopt;
      }
    }
    unsigned triple = unsigned(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
    out += char(triple >> 16);
    // One pad leaves two bytes, two pads leave one.
    if (pad < 2) out += char((triple >> 8) & 255);
    if (pad < 1) out += char(triple & 255);
  }
  return out;
}

}  // namespace rinkshot
