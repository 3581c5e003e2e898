#pragma once
// Digests, Base64 and a cryptographically secure random source (OpenSSL stays
// inside crypto.cpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::crypto {

// Raw digests: 20 and 32 bytes.
std::string sha1(std::string_view bytes);
std::string sha256(std::string_view bytes);

// n bytes from the operating system's secure source; throws std::runtime_error
// when it can't deliver (never falls back to a weaker source).
std::string randomBytes(std::size_t n);

// Standard Base64 (RFC 4648) with "=" padding.
std::string base64(std::string_view bytes);
// None when the text is not padded standard Base64.
std::optional<std::string> base64Decode(std::string_view text);

// A random (version 4) GUID: 36 characters, lowercase hexadecimal 8-4-4-4-12.
std::string randomGuid();

}  // namespace engine::crypto
