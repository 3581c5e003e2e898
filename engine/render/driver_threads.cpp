/*
 * Pins threads to CPUs through Linux's scheduler calls. It lists the CPUs the caller may use,
 * gathers this process's threads by name from /proc/self/task, sorts them by number and deals the
 * CPUs out in turn. Elsewhere it does nothing.
 */
#include "engine/render/driver_threads.h"

#if defined(__linux__)
#include <sched.h>
#include <sys/types.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace engine {

#if defined(__linux__)

namespace {

struct Named {
  pid_t tid;
  std::string name;
};

// Threads named with a number after the prefix sort by the number ("pool-10" after "pool-9").
bool byNumber(const Named& a, const Named& b) {
  // A shorter name goes first, so "pool-9" (6 characters) precedes "pool-10" (7), which plain text
  // order would reverse.
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

}  // namespace

int spreadThreadsOverCores(std::string_view namePrefix, int maxCpus) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  std::vector<Named> threads;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(t.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name.compare(0, namePrefix.size(), namePrefix) != 0) continue;
    threads.push_back({pid_t(std::stol(t.path().filename().string())), name});
  }
  // Checked before the first pinning call, so a refusal leaves the threads as they were.
  if (cpus.size() < 2 || cpus.size() > std::size_t(maxCpus) || threads.size() < 2) return 0;
  std::sort(threads.begin(), threads.end(), byNumber);
  int pinned = 0;
  for (std::size_t i = 0; i < threads.size(); ++i) {
    cpu_set_t one;
    CPU_ZERO(&one);
    // With 6 threads and 4 CPUs the list positions are 0, 1, 2, 3, 0, 1.
    CPU_SET(cpus[i % cpus.size()], &one);
    if (sched_setaffinity(threads[i].tid, sizeof one, &one) == 0) ++pinned;
  }
  return pinned;
}

#else

int spreadThreadsOverCores(std::string_view, int) {
  return 0;
}

#endif

}  // namespace engine
