#pragma once
// The persisted token set ("TessraTokenInfo" in the preference store), kept
// sealed: its refresh token logs the player in for weeks. The key is a file of
// this installation in the persistent data folder, readable by the user alone.

#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace Tessra::SSO {

class TokenVault {
 public:
  static constexpr const char* kPrefKey = "TessraTokenInfo";
  static constexpr const char* kKeyFile = "credentials.key";

  // Stores the token set's JSON sealed. Without a usable key nothing is stored
  // (one warning): never the clear text.
  static bool Store(engine::Engine& e, const std::string& tokenSetJson);
  // The stored JSON; none when absent or unreadable. A value written unsealed by
  // an earlier version is accepted and stored again sealed.
  static std::optional<std::string> Load(engine::Engine& e);
  static bool Has(engine::Engine& e);
  static void Delete(engine::Engine& e);
};

}  // namespace Tessra::SSO
