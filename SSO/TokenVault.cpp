#include "SSO/TokenVault.h"

#include "engine/credentials.h"
#include "engine/engine.h"

namespace Tessra::SSO {

namespace {

engine::CredentialVault vaultOf(engine::Engine& e) {
  const std::string& dir = e.application().persistentDataPath;
  return engine::CredentialVault(dir.empty() ? std::string() : dir + "/" + TokenVault::kKeyFile);
}

}  // namespace

bool TokenVault::Store(engine::Engine& e, const std::string& tokenSetJson) {
  auto sealed = vaultOf(e).seal(tokenSetJson, kPrefKey);
  if (!sealed) {
    engine::Log::warning("TokenVault: the login cannot be kept sealed; it is not stored");
    e.prefs().deleteKey(kPrefKey);
    return false;
  }
  e.prefs().setString(kPrefKey, *sealed);
  return true;
}

std::optional<std::string> TokenVault::Load(engine::Engine& e) {
  if (!e.prefs().hasKey(kPrefKey)) return std::nullopt;
  std::string stored = e.prefs().getString(kPrefKey);
  if (engine::CredentialVault::isSealed(stored)) {
    auto plain = vaultOf(e).open(stored, kPrefKey);
    if (!plain) engine::Log::warning("TokenVault: the stored login cannot be opened with this installation's key");
    return plain;
  }
  // Written in the clear by an earlier version: seal it now.
  if (!stored.empty() && stored.front() == '{') {
    Store(e, stored);
    e.prefs().scrub();
    return stored;
  }
  return std::nullopt;
}

bool TokenVault::Has(engine::Engine& e) { return e.prefs().hasKey(kPrefKey); }

void TokenVault::Delete(engine::Engine& e) { e.prefs().deleteKey(kPrefKey); }

}  // namespace Tessra::SSO
