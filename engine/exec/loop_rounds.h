// The test of a loop the fast path runs round after round on registers (a block loop, fast_path.cpp):
// the comparison as a table of its answers, and for a `for` loop, how many rounds it has left.
#pragma once

#include <cstdint>

#include "engine/format/operations.h"

namespace qova {

// A comparison of 32-bit values as a table of its answers: bit 0 where a > b, bit 1 where a == b,
// bit 2 where a < b, as CompareValues answers them (whichever comparison it is, it answers by the
// order of a and b alone). Signed values are compared as unsigned ones with their sign bits flipped.
struct LoopComparison {
  static constexpr unsigned kGreater = 0, kEqual = 1, kLess = 2;

  std::uint32_t bias = 0;
  std::uint8_t answers = 0;

  LoopComparison() = default;
  LoopComparison(std::uint8_t comparison, bool isUnsigned)
      : bias(isUnsigned ? 0 : 0x80000000u),
        answers(static_cast<std::uint8_t>(CompareValues(comparison, 1u, 0u) << kGreater |
                                          CompareValues(comparison, 0u, 0u) << kEqual |
                                          CompareValues(comparison, 0u, 1u) << kLess)) {}
  bool Answer(unsigned order) const { return (answers >> order & 1) != 0; }
  bool operator()(std::uint32_t a, std::uint32_t b) const {
    a ^= bias;
    b ^= bias;
    return Answer(a < b ? kLess : (a == b ? kEqual : kGreater));
  }
};

inline constexpr std::uint64_t kNeverLeaves = UINT64_MAX;

// A `for` loop's counter starts at `counter` and changes by `step` (modulo 2^32) before each test,
// which compares it with `limit` and leaves the loop where the comparison answers `leaving`: the round
// k >= 1 whose test leaves, kNeverLeaves where none below 2^32 + 1 does, or 0 where the step is not 1
// or -1 (then the loop tests every round).
//
// With the sign bits flipped as the comparison does, a step of 1 or -1 walks the unsigned values in
// order, wrapping at the ends; the test then answers alike on each run of values below, at and above
// the limit, and the first round of each run is found directly.
inline std::uint64_t RoundsToLeave(std::uint32_t counter, std::uint32_t step, std::uint32_t limit,
                                   const LoopComparison& comparison, bool leaving) {
  constexpr std::uint64_t kValues = std::uint64_t(1) << 32;
  if (step != 1 && step != 0xFFFFFFFFu) return 0;
  std::uint64_t u = counter ^ comparison.bias;
  std::uint64_t limitU = limit ^ comparison.bias;
  unsigned below = LoopComparison::kLess, above = LoopComparison::kGreater;
  if (step != 1) {
    // Counting down is counting up on the values mirrored, where below and above change places.
    u = kValues - 1 - u;
    limitU = kValues - 1 - limitU;
    below = LoopComparison::kGreater;
    above = LoopComparison::kLess;
  }
  // The first round at which the counter is below, at, and above the limit.
  const std::uint64_t atLimit = limitU > u ? limitU - u : kValues - u + limitU;  // kValues where u == limit
  std::uint64_t firstBelow, firstAbove;
  if (u < limitU) {
    firstBelow = limitU - u > 1 ? 1 : kValues - u;  // else after wrapping to 0 (below a limit above 0)
    firstAbove = limitU < kValues - 1 ? atLimit + 1 : kNeverLeaves;
  } else {
    firstAbove = u < kValues - 1 ? 1 : (limitU < kValues - 1 ? limitU + 2 : kNeverLeaves);
    firstBelow = limitU > 0 ? kValues - u : kNeverLeaves;
  }
  std::uint64_t rounds = kNeverLeaves;
  const auto consider = [&](unsigned order, std::uint64_t first) {
    if (comparison.Answer(order) == leaving && first < rounds) rounds = first;
  };
  consider(below, firstBelow);
  consider(LoopComparison::kEqual, atLimit);
  consider(above, firstAbove);
  return rounds;
}

}  // namespace qova
