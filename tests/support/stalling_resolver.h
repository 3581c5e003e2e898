#pragma once
// A name lookup that hangs, for tests: this binary's getaddrinfo answers every
// name through the C library's, except the one name below, whose lookup blocks
// until the test lets it go (or a minute passes). curl's threaded resolver calls
// it from its own thread, as it would a slow DNS server. Every name's lookups are
// counted.

#include <chrono>
#include <string>

namespace testing_support {

class StallingResolver {
 public:
  static constexpr const char* kName = "slow-lookup.bad-network.test";

  // Lookups of kName block from now on, until release().
  static void hold();
  // Ends the blocked lookups (they fail: the name is unknown) and stops holding.
  static void release();
  // How many lookups of kName have started, and how many of them have returned.
  static int started();
  static int returned();
  // How many lookups of this name (any name) this process has made.
  static int lookupsOf(const std::string& name);
};

}  // namespace testing_support
