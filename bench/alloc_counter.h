#pragma once
// Counts heap allocations made through operator new, so a benchmark can report
// how many a frame makes in steady state.

namespace bench {
long allocations();
}
