// The desktop keyring's cost to the main thread: how long a call takes to give up
// when no keyring answers (no session bus, a bus that never answers, a keyring that
// stopped answering; the game's 1.5 s limit), and the first store and the median
// store, lookup and removal against a real keyring (gnome-keyring-daemon on a private bus).
// Prints "name: value unit".
//
// One process keeps the session bus GLib found first, so the cases that fail run
// before the one that succeeds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/keyring.h"
#include "tests/peers/keyring_peer.h"
#include "tests/support/runner.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(const std::function<void()>& body) {
  auto start = Clock::now();
  body();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  testing_support::TempDir install, noRuntime;
  engine::Keyring keyring(install.path());
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", noRuntime.path().c_str(), 1);
  std::printf("keyring_fallback_no_bus: %.2f ms\n", ms([&] { keyring.lookup("TessraTokenInfo"); }));
  {
    peers::SilentBus bus;
    bus.use();
    std::printf("keyring_fallback_silent_bus: %.0f ms\n",
                ms([&] { keyring.lookup("TessraTokenInfo"); }));
    std::printf("keyring_fallback_silent_bus_asked_again: %.3f ms\n",
                ms([&] { keyring.lookup("TessraTokenInfo"); }));
  }
  {
    peers::KeyringPeer peer;
    peer.use();
    peer.pauseKeyring();
    std::printf("keyring_fallback_stopped_keyring: %.0f ms\n",
                ms([&] { keyring.lookup("TessraTokenInfo"); }));
  }
  peers::KeyringPeer peer;
  peer.use();
  const std::string set(1800, 'x');  // about the size of a token set
  std::vector<double> store, lookup, remove;
  for (int i = 0; i < 21; ++i) {
    store.push_back(ms([&] { keyring.store("TessraTokenInfo", "login", set); }));
    lookup.push_back(ms([&] { keyring.lookup("TessraTokenInfo"); }));
    remove.push_back(ms([&] { keyring.remove("TessraTokenInfo"); }));
  }
  // The first call also opens the service and its session (a key exchange).
  std::printf("keyring_first_store: %.2f ms\n", store.front());
  std::printf("keyring_store_median: %.2f ms\n", median(store));
  std::printf("keyring_lookup_median: %.2f ms\n", median(lookup));
  std::printf("keyring_remove_median: %.2f ms\n", median(remove));
}
