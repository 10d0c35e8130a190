// Counts what the process allocates through operator new, so that benchmarks can report the memory a
// run takes. Linking allocation_counter.cpp into a benchmark replaces the global operator new/delete.
#pragma once

#include <cstddef>

namespace qova::bench {

struct AllocationCounts {
  std::size_t allocations = 0;  // calls of operator new since the reset
  std::size_t bytes = 0;        // bytes requested since the reset
  std::size_t peakLive = 0;     // highest live total since the reset, over the live total at the reset
};

void ResetAllocationCounts();
AllocationCounts ReadAllocationCounts();

}  // namespace qova::bench
