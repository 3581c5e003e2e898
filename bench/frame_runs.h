#pragma once
// The settings the windowed frame benchmarks share: which levels, which two
// cores, whether the software driver's threads are spread.

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scenes/levels/levels.h"

namespace bench {

// FRAME_LEVELS=2,5 (build indices); every level when unset.
inline std::vector<int> frameLevels() {
  std::vector<int> levels;
  if (const char* l = std::getenv("FRAME_LEVELS")) {
    for (std::string s = l; !s.empty();) {
      auto comma = s.find(',');
      levels.push_back(std::atoi(s.substr(0, comma).c_str()));
      s = comma == std::string::npos ? "" : s.substr(comma + 1);
    }
  } else {
    for (int k = 0; k < 4; ++k) levels.push_back(scenes::levels::kFirstLevelScene + k);
  }
  return levels;
}

// Pins this process to the two cores of FRAME_CORES=A,B (0,1 when unset).
// Answers as sched_setaffinity does.
inline int pinToFrameCores() {
  int cores[2] = {0, 1};
  if (const char* list = std::getenv("FRAME_CORES")) std::sscanf(list, "%d,%d", &cores[0], &cores[1]);
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cores[0], &set);
  CPU_SET(cores[1], &set);
  return sched_setaffinity(0, sizeof set, &set);
}

// FRAME_SPREAD=0 leaves the driver's threads to the scheduler.
inline bool spreadDriverThreads() {
  const char* spread = std::getenv("FRAME_SPREAD");
  return !(spread && std::string(spread) == "0");
}

}  // namespace bench
