/*
 * Walks the value byte by byte, copying unreserved characters and whole escapes and writing the
 * rest as % and two uppercase hex digits.
 */
#include "Utils/UrlEscape.h"

namespace Utils {

std::string EscapeQueryValue(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  auto isHex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    // Both digits must be present: "%2F" passes whole, while "%2" becomes "%252".
    if (c == '%' && i + 2 < value.size() && isHex(value[i + 1]) && isHex(value[i + 2])) {
      out.append(value.substr(i, 3));
      i += 2;
      continue;
    }
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // A space is 0x20, so hex[2] and hex[0] give %20.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace Utils
