#pragma once
// Small secrets in the desktop keyring: the Secret Service on the session bus. An
// entry is found by the application, the installation (its data folder) and a name,
// so two installations on one account never share one.
//
// Every call is bounded: a session bus or keyring that does not answer within
// timeout(), a missing keyring, or a locked one (unlocking would need a prompt, and
// the game never asks for one) is reported as NoKeyring with a reason that holds no
// secret. Once that happens for a bus (or for no bus), later calls answer NoKeyring
// at once, so one process waits at most once.

#include <chrono>
#include <string>
#include <string_view>

namespace engine {

class Keyring {
 public:
  enum class Status { Ok, Missing, NoKeyring };
  struct Answer {
    Status status = Status::NoKeyring;
    std::string secret;  // the value read by lookup()
    std::string why;     // for NoKeyring: what did not answer (no secret in it)
    // NoKeyring found out by this call; later ones answer from memory.
    bool firstTime = false;
  };

  explicit Keyring(std::string installation);

  // Creates or replaces the entry.
  Answer store(std::string_view name, std::string_view label, std::string_view secret) const;
  Answer lookup(std::string_view name) const;
  // Removes the entry; Missing when there was none.
  Answer remove(std::string_view name) const;

  static std::chrono::milliseconds timeout();
  // For tests on a loaded machine; the default is 1.5 s.
  static void setTimeout(std::chrono::milliseconds limit);
  // For tests: forgets which buses did not answer, and the service opened.
  static void forgetBuses();

 private:
  std::string installation_;
};

}  // namespace engine
