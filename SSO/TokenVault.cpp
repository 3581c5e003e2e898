#include "SSO/TokenVault.h"

#include <filesystem>

#include "engine/credentials.h"
#include "engine/engine.h"
#include "engine/keyring.h"

namespace Tessra::SSO {

namespace {

engine::CredentialVault vaultOf(engine::Engine& e) {
  const std::string& dir = e.application().persistentDataPath;
  return engine::CredentialVault(dir.empty() ? std::string() : dir + "/" + TokenVault::kKeyFile);
}

// The data folder names the installation, as an absolute path so that every way of
// naming it finds the same entry.
std::string installationOf(engine::Engine& e) {
  const std::string& dir = e.application().persistentDataPath;
  if (dir.empty()) return {};
  std::error_code ec;
  auto full = std::filesystem::weakly_canonical(dir, ec);
  return ec ? dir : full.string();
}

// Said once a run, when the keyring is found missing: without one the sealed form is
// the normal one.
void noteNoKeyring(const engine::Keyring::Answer& answer) {
  if (answer.firstTime)
    engine::Log::info("TokenVault: no desktop keyring answers (" + answer.why +
                      "); the login is kept sealed");
}

bool intoKeyring(engine::Engine& e, const std::string& tokenSetJson) {
  const std::string installation = installationOf(e);
  auto answer =
      engine::Keyring(installation)
          .store(TokenVault::kPrefKey, "Rinkshot login (" + installation + ")", tokenSetJson);
  if (answer.status != engine::Keyring::Status::Ok) {
    noteNoKeyring(answer);
    return false;
  }
  e.prefs().setString(TokenVault::kPrefKey, TokenVault::kInKeyring);
  return true;
}

bool sealed(engine::Engine& e, const std::string& tokenSetJson) {
  auto text = vaultOf(e).seal(tokenSetJson, TokenVault::kPrefKey);
  if (!text) {
    engine::Log::warning("TokenVault: the login cannot be kept sealed; it is not stored");
    e.prefs().deleteKey(TokenVault::kPrefKey);
    return false;
  }
  e.prefs().setString(TokenVault::kPrefKey, *text);
  return true;
}

}  // namespace

bool TokenVault::Store(engine::Engine& e, const std::string& tokenSetJson) {
  return intoKeyring(e, tokenSetJson) || sealed(e, tokenSetJson);
}

std::optional<std::string> TokenVault::Load(engine::Engine& e) {
  if (!e.prefs().hasKey(kPrefKey)) return std::nullopt;
  std::string stored = e.prefs().getString(kPrefKey);
  if (stored == kInKeyring) {
    auto answer = engine::Keyring(installationOf(e)).lookup(kPrefKey);
    switch (answer.status) {
      case engine::Keyring::Status::Ok:
        return std::move(answer.secret);
      case engine::Keyring::Status::Missing:
        engine::Log::warning(
            "TokenVault: the stored login is no longer in the desktop keyring; log in again");
        e.prefs().deleteKey(kPrefKey);
        return std::nullopt;
      case engine::Keyring::Status::NoKeyring:
        // Kept: the login is back once the keyring is.
        engine::Log::warning(
            "TokenVault: the stored login is in the desktop keyring, which does not answer (" +
            answer.why + "); log in again");
        return std::nullopt;
    }
    return std::nullopt;
  }
  if (engine::CredentialVault::isSealed(stored)) {
    auto plain = vaultOf(e).open(stored, kPrefKey);
    if (!plain) {
      engine::Log::warning(
          "TokenVault: the stored login cannot be opened with this installation's key");
      return plain;
    }
    // Sealed while no keyring answered: moved there now that one does.
    intoKeyring(e, *plain);
    return plain;
  }
  // Written in the clear by an earlier version: protect it now, and leave no copy in
  // the file.
  if (!stored.empty() && stored.front() == '{') {
    Store(e, stored);
    e.prefs().scrub();
    return stored;
  }
  return std::nullopt;
}

bool TokenVault::Has(engine::Engine& e) {
  return e.prefs().hasKey(kPrefKey);
}

void TokenVault::Delete(engine::Engine& e) {
  e.prefs().deleteKey(kPrefKey);
  // Also when the store held no marker: an entry left from a run whose keyring went
  // away is removed as well.
  engine::Keyring(installationOf(e)).remove(kPrefKey);
}

}  // namespace Tessra::SSO
