#pragma once
// The persisted token set ("TessraTokenInfo"): its refresh token logs the player in
// for weeks, so it is never kept readable. It lives in the desktop keyring when one
// answers, and the preference store then holds only a marker saying so; otherwise it
// is sealed in the preference store under a key file of this installation in the
// persistent data folder, readable by the user alone.
//
// A marker whose keyring is gone on a later start (no keyring answers, or the entry
// was removed from it) reads as no login: the player logs in again, and one line
// says why. The marker is kept while the keyring does not answer, so the login
// comes back with the keyring; the next login stored replaces it.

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
  // What the preference store holds while the keyring has the token set.
  static constexpr const char* kInKeyring = "keyring:";

  // Stores the token set's JSON in the keyring, or else sealed. Without either
  // nothing is stored (one warning): never the clear text.
  static bool Store(engine::Engine& e, const std::string& tokenSetJson);
  // The stored JSON; none when absent or unreadable. A value written in the clear
  // by an earlier version, or sealed while no keyring answered, is moved into the
  // keyring when one answers (a clear one is sealed otherwise).
  static std::optional<std::string> Load(engine::Engine& e);
  static bool Has(engine::Engine& e);
  // Forgets the token set, in the keyring too.
  static void Delete(engine::Engine& e);
};

}  // namespace Tessra::SSO
