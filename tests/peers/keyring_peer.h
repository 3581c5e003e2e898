#pragma once
// A real desktop keyring for tests: a private session bus (dbus-daemon with a
// configuration of its own, no service activation) and on it gnome-keyring-daemon,
// its Secret Service only, with a login keyring unlocked by a password on its
// standard input, all in a folder of its own. Never the user's bus or keyring.
// Also a bus on which nothing answers at all.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/runner.h"

namespace peers {

class KeyringPeer {
 public:
  // withKeyring false: the bus alone, with no Secret Service on it.
  explicit KeyringPeer(bool withKeyring = true);
  ~KeyringPeer();
  KeyringPeer(const KeyringPeer&) = delete;
  KeyringPeer& operator=(const KeyringPeer&) = delete;

  const std::string& address() const { return address_; }
  // Points this process's session bus here. Call before the process's first keyring
  // call: GLib keeps the session bus it found first.
  void use() const;

  void stopKeyring();    // ends the keyring daemon; the bus stays
  void pauseKeyring();   // SIGSTOP: on the bus, owning its name, answering nothing
  void resumeKeyring();  // SIGCONT
  void lockKeyring();    // locks the login keyring, as a screen lock would

  // The values of the unlocked entries of this application for an installation, read
  // by secret-tool (libsecret's own command), not through the engine.
  std::vector<std::string> secretsOf(const std::string& installation) const;

 private:
  std::string run(const std::vector<std::string>& args) const;

  testing_support::TempDir dir_;
  std::string address_;
  pid_t bus_ = -1, keyring_ = -1;
};

// A Unix socket that takes connections and never says a word: a session bus that
// hangs. use() points this process's session bus at it.
class SilentBus {
 public:
  SilentBus();
  ~SilentBus();
  SilentBus(const SilentBus&) = delete;
  SilentBus& operator=(const SilentBus&) = delete;
  void use() const;

 private:
  testing_support::TempDir dir_;
  int fd_ = -1;
};

// The ways of there being no keyring that answers, as a case table arranges them;
// what they return is held for as long as the case runs.
// No bus address, and an empty runtime folder where GLib finds no bus socket.
std::shared_ptr<void> useNoSessionBus(const testing_support::TempDir& emptyRuntime);
// This process's session bus points at a SilentBus.
std::shared_ptr<void> useSilentBus();

}  // namespace peers
