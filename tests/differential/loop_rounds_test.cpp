// RoundsToLeave against the rounds a `for` loop's count and test take one by one, at the ends of the
// signed and unsigned ranges where the counter wraps.
#include <gtest/gtest.h>

#include <vector>

#include "engine/exec/loop_rounds.h"

namespace qova {
namespace {

// The first round whose test leaves, counted one by one up to `most` rounds; 0 where none does.
std::uint64_t RoundsOneByOne(std::uint32_t counter, std::uint32_t step, std::uint32_t limit,
                             const LoopComparison& comparison, bool leaving, std::uint64_t most) {
  for (std::uint64_t k = 1; k <= most; ++k) {
    counter += step;
    if (comparison(counter, limit) == leaving) return k;
  }
  return 0;
}

TEST(LoopRounds, RoundsToLeaveMatchesTheRoundsOneByOne) {
  const std::vector<std::uint32_t> values = {0,          1,          2,          700,        0x7FFFFD00u,
                                             0x7FFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFD00u,
                                             0xFFFFFFFEu, 0xFFFFFFFFu};
  constexpr std::uint64_t kMost = 2000;
  int checked = 0;
  for (std::uint8_t op : {cmpGreaterEqual, cmpLessEqual, cmpGreater, cmpLess, cmpNotEqual, cmpEqual}) {
    for (bool isUnsigned : {false, true}) {
      const LoopComparison comparison(op, isUnsigned);
      for (std::uint32_t step : {1u, 0xFFFFFFFFu}) {
        for (bool leaving : {false, true}) {
          for (std::uint32_t counter : values) {
            for (std::uint32_t offset : {0u, 1u, 2u, 3u, 0xFFFFFFFFu, 0xFFFFFFFEu, 500u, 0u - 500u}) {
              for (std::uint32_t limit : {counter + offset, values[checked % values.size()] + offset}) {
                const std::uint64_t expected =
                    RoundsOneByOne(counter, step, limit, comparison, leaving, kMost);
                const std::uint64_t rounds = RoundsToLeave(counter, step, limit, comparison, leaving);
                if (expected != 0) {
                  EXPECT_EQ(rounds, expected) << int(op) << " " << isUnsigned << " " << step << " " << leaving
                                              << " " << counter << " " << limit;
                } else {
                  EXPECT_GT(rounds, kMost) << int(op) << " " << isUnsigned << " " << step << " " << leaving
                                           << " " << counter << " " << limit;
                }
                ++checked;
              }
            }
          }
        }
      }
    }
  }
}

TEST(LoopRounds, LongLoopsAndOtherSteps) {
  const LoopComparison lessEqual(cmpLessEqual, false);
  // for I := 1 to 3000000: the test after the count leaves once I passes the limit.
  EXPECT_EQ(RoundsToLeave(1, 1, 3000000, lessEqual, false), 3000000u);
  EXPECT_EQ(RoundsOneByOne(1, 1, 3000000, lessEqual, false, 4000000), 3000000u);
  // Up to the top of the range the counter wraps below the limit and never passes it.
  EXPECT_EQ(RoundsToLeave(5, 1, 0x7FFFFFFF, lessEqual, false), kNeverLeaves);
  // An equality a counter at the limit meets again only after going round the whole range.
  EXPECT_EQ(RoundsToLeave(9, 1, 9, LoopComparison(cmpEqual, true), true), std::uint64_t(1) << 32);
  // Steps other than 1 and -1 are tested every round.
  EXPECT_EQ(RoundsToLeave(1, 2, 100, lessEqual, false), 0u);
}

}  // namespace
}  // namespace qova
