#pragma once
// The software GL driver's raster threads, one core each.

namespace engine {

// Mesa's software rasteriser starts one raster thread ("llvmpipe-N") per core
// the process may use. On two cores the scheduler was seen to keep both on one
// core for several milliseconds at a time while the other stood idle (about
// half of a frame's drawing ran on one core). With two to four cores, pins
// thread N to the N-th of the calling thread's cores, so they can't stack;
// other threads are left alone. Returns how many threads were pinned (0 on
// more or fewer cores, or with no such threads, as with a hardware driver).
int spreadRasterThreads();

}  // namespace engine
