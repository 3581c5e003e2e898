#include "engine/render/driver_threads.h"

#include <dirent.h>
#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace engine {
namespace {

// N from "llvmpipe-N"; -1 for any other name.
int rasterIndex(const std::string& name) {
  const std::string prefix = "llvmpipe-";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  int n = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > 100000) return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// With more cores the scheduler has room to move a thread off a core that other
// work holds; a pinned one would wait there and hold up the whole frame (seen on
// 15 loaded cores: the frame took twice as long).
constexpr std::size_t kMostCores = 4;

}  // namespace

int spreadRasterThreads() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  if (cpus.size() < 2 || cpus.size() > kMostCores) return 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  int pinned = 0;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long tid = std::strtol(entry->d_name, &end, 10);
    if (tid <= 0 || *end != '\0') continue;
    std::string name;
    std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"), name);
    int n = rasterIndex(name);
    if (n < 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus[std::size_t(n) % cpus.size()], &one);
    if (sched_setaffinity(pid_t(tid), sizeof one, &one) == 0) ++pinned;
  }
  closedir(dir);
  return pinned;
}

}  // namespace engine
