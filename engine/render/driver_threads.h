#pragma once
// The software GL driver renders on a pool of its own threads and waits for the
// slowest at the end of every frame. Left to the scheduler, two of them often
// share one core for whole frames while another core idles, and such a frame
// takes about twice as long. Giving each thread a core of its own stops that.

#include <string_view>

namespace engine {

// Pins every thread of this process whose name starts with namePrefix to one
// CPU of those the calling thread may run on, taking the CPUs in turn in the
// order of the threads' names ("pool-0" first; after the last CPU the first
// again). Nothing changes with fewer than two such threads, fewer than two
// CPUs or more than maxCpus. Returns how many threads were pinned (Linux only;
// 0 elsewhere).
int spreadThreadsOverCores(std::string_view namePrefix, int maxCpus = 4);

}  // namespace engine
