#pragma once
// Standard Base64 (RFC 4648, "+/" alphabet, "=" padding): the event bytes inside
// the backend's JSON bodies, and the reference backend's controls and records.

#include <optional>
#include <string>
#include <string_view>

namespace rinkshot {

std::string base64Encode(std::string_view bytes);
// Strict: whole groups of four, padding only at the end; none for anything else.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace rinkshot
