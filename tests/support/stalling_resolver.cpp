/*
 * Defines getaddrinfo for the binary, counts lookups by name and parks those of kName on a
 * condition variable. Tests and resolver threads share the counters, so one mutex guards them all.
 */
#include "tests/support/stalling_resolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

namespace testing_support {
namespace {

std::mutex mutex;
std::condition_variable changed;
bool holding = false;
int startedCount = 0;
int returnedCount = 0;
std::map<std::string, int> lookups;

}  // namespace

void StallingResolver::hold() {
  std::lock_guard lock(mutex);
  holding = true;
}

void StallingResolver::release() {
  {
    std::lock_guard lock(mutex);
    holding = false;
  }
  changed.notify_all();
}

int StallingResolver::started() {
  std::lock_guard lock(mutex);
  return startedCount;
}

int StallingResolver::returned() {
  std::lock_guard lock(mutex);
  return returnedCount;
}

int StallingResolver::lookupsOf(const std::string& name) {
  std::lock_guard lock(mutex);
  auto it = lookups.find(name);
  return it == lookups.end() ? 0 : it->second;
}

}  // namespace testing_support

// Takes the place of the C library's for the whole process (curl included).
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
  using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  // RTLD_NEXT skips this definition and finds the next one in the search order.
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  using namespace testing_support;
  if (node) {
    // The lock ends with this block: the mutex is not recursive and is taken again below.
    std::lock_guard lock(mutex);
    ++lookups[node];
  }
  if (node && std::strcmp(node, StallingResolver::kName) == 0) {
    std::unique_lock lock(mutex);
    ++startedCount;
    // Waiting gives the mutex up, so started() and release() work meanwhile. Without hold() the
    // wait ends at once and the lookup still fails.
    changed.wait_for(lock, std::chrono::minutes(1), [] { return !holding; });
    ++returnedCount;
    return EAI_NONAME;
  }
  return real(node, service, hints, res);
}
