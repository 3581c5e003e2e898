#pragma once
// Secrets on this machine: files that hold them, and small values kept protected
// at rest under a key that belongs to this installation.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class PrivateFile { Ok, Missing, ReadableByOthers, NotRegular, Unreadable };

// Reads a file that holds secrets. A file that users other than its owner may read
// (group or other read bits) is refused unread, so a login left open is noticed.
PrivateFile readPrivateFile(const std::string& path, std::string& contents);
const char* describe(PrivateFile status);

}  // namespace engine

namespace engine {

// Small secrets at rest, sealed with AES-256-GCM under a key of this installation:
// 32 random bytes in a file created readable by its owner alone. A sealed text
// names what it seals (the context), so one cannot stand in for another.
class CredentialVault {
 public:
  explicit CredentialVault(std::string keyFile) : keyFile_(std::move(keyFile)) {}

  // "rsv1:" and the Base64 of nonce, cipher text and tag; none (and one warning)
  // when no key can be read or made.
  std::optional<std::string> seal(std::string_view plain, std::string_view context);
  // The plain text; none when the text is not sealed, or not by this key for this
  // context, or was altered.
  std::optional<std::string> open(std::string_view sealed, std::string_view context);
  static bool isSealed(std::string_view text);

  const std::string& keyFile() const { return keyFile_; }

 private:
  bool loadKey(bool create);
  std::string keyFile_;
  std::optional<std::array<std::uint8_t, 32>> key_;
};

}  // namespace engine
