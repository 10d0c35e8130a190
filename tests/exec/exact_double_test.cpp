#include "engine/exec/exact_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "tests/exec/real_cases.h"

namespace qova::test {
namespace {

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// Runs a test body once with the FMA route and once without, where the CPU has FMA; restores it.
class BothRoutes : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !CpuHasFma()) GTEST_SKIP() << "no FMA on this CPU";
    ASSERT_EQ(SetFmaRoute(GetParam()), GetParam());
  }
  void TearDown() override { SetFmaRoute(true); }
};

struct HandCase {
  const char* what;
  std::uint8_t operation;
  double a;
  double b;
  double expected;  // NaN: compare with the x87 unit only
};

// Where rounding to Extended first and then to Double differs from rounding once, the language's
// answer is the twice-rounded one.
const HandCase kHandCases[] = {
    {"sum lands on a tie below, ties to even", calcAdd, 1.0, 0x1p-53 + 0x1p-70, 1.0},
    {"sum lands on a tie above, ties to even", calcAdd, 1.0 + 0x1p-52, 0x1p-53 - 0x1p-70, 1.0 + 0x1p-51},
    {"exact tie", calcAdd, 1.0, 0x1p-53, 1.0},
    {"tie just past a power of two", calcSub, 1.0, 0x1p-54 + 0x1p-72, 1.0},
    {"product needing 66 bits", calcMul, 0x1.0000001p0 + 0x1p-40, 0x1.0000001p0 - 0x1p-40, kNaN},
    {"quotient near a tie", calcDiv, 1.0, 3.0, kNaN},
    {"overflow by double rounding", calcAdd, kMax, 0x1p970 - 0x1p950, kInf},
    {"overflow", calcMul, kMax, 2.0, kInf},
    {"just no overflow", calcAdd, kMax, 0x1p969, kMax},
    {"negative overflow", calcSub, -kMax, kMax, -kInf},
    {"subnormal tie to zero", calcMul, 0x1p-1074, 0.5, 0.0},
    {"subnormal result", calcMul, 0x1.8p-1000, 0x1.0000000000001p-70, kNaN},
    {"subnormal quotient", calcDiv, 0x1p-1000, 3.0e30, kNaN},
    {"subnormal difference", calcSub, 0x1.0000000000001p-1022, 0x1p-1022, 0x1p-1074},
    {"underflow to zero", calcMul, 0x1p-600, -0x1p-600, -0.0},
    {"negative zero sum", calcAdd, -0.0, -0.0, -0.0},
    {"cancellation gives +0", calcAdd, -1.5, 1.5, 0.0},
    {"cancellation gives +0 too", calcSub, 2.25, 2.25, 0.0},
    {"signed zero product", calcMul, 0.0, -5.0, -0.0},
    {"signed zero quotient", calcDiv, -0.0, 3.0, -0.0},
    {"zero over infinity", calcDiv, 0.0, -kInf, -0.0},
    {"infinity minus infinity", calcSub, kInf, kInf, kNaN},
    {"NaN operand", calcMul, kNaN, 2.0, kNaN},
    {"NaN divisor of zero", calcDiv, 0.0, kNaN, kNaN},
};

TEST_P(BothRoutes, HandMadeCasesMatchTheX87Unit) {
  for (const HandCase& c : kHandCases) {
    SCOPED_TRACE(c.what);
    const double x87 = c.operation == calcAdd   ? RoundedByX87<calcAdd>(c.a, c.b)
                       : c.operation == calcSub ? RoundedByX87<calcSub>(c.a, c.b)
                       : c.operation == calcMul ? RoundedByX87<calcMul>(c.a, c.b)
                                                : RoundedByX87<calcDiv>(c.a, c.b);
    const double got = RoundedDouble(c.operation, c.a, c.b);
    if (std::isnan(x87)) {
      EXPECT_TRUE(std::isnan(got));
      continue;
    }
    EXPECT_EQ(Bits(got), Bits(x87)) << std::hexfloat << got << " against " << x87;
    if (!std::isnan(c.expected)) {
      EXPECT_EQ(Bits(x87), Bits(c.expected)) << std::hexfloat << x87;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, BothRoutes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fma" : "X87"; });

TEST(ExactDouble, ConstantsSplitIntoTwoDoubles) {
  for (const Extended c : {0.999999L, 1.0000001L, 0.1L, -2.5L, 1e100L, 3.0L}) {
    const SplitReal s(c);
    ASSERT_TRUE(s.split);
    EXPECT_EQ(static_cast<Extended>(s.hi) + s.lo, c);
    EXPECT_EQ(s.hi, static_cast<double>(c));
    // The reciprocal within 2^-100: checked against Extended's 64 bits as far as they reach.
    EXPECT_NEAR(static_cast<double>((static_cast<Extended>(s.inverseHi) + s.inverseLo) * c - 1), 0.0, 0x1p-62);
  }
  EXPECT_EQ(SplitReal(3.0L).lo, 0.0);
  EXPECT_FALSE(SplitReal(0.0L).split);  // the sign of a zero sum: the x87 unit takes it
  EXPECT_FALSE(SplitReal(1e-200L * 1e-200L).split);  // beyond Double: the x87 unit takes it
  EXPECT_FALSE(SplitReal(std::numeric_limits<Extended>::infinity()).split);
}

// Signed zeros, sums that cancel to zero and constants that are Doubles already, where a sum's last
// step could flip the sign of a zero or a constant's missing low part could slip through.
TEST(ExactDouble, FmaRouteAgreesOnZerosAndExactConstants) {
  if (!CpuHasFma()) GTEST_SKIP() << "no FMA on this CPU";
  RealTally tally;
  for (const Extended c : {0.0L, -0.0L, 0.25L, -0.25L, 3.0L, 0.1L, -1e-300L, 0x1p-1074L, 1e300L}) {
    const SplitReal split(c);
    const auto hi = static_cast<double>(c);
    for (const double a : {0.0, -0.0, hi, -hi, 2 * hi, 1.0, -0x1p-1074}) {
      CheckAllOperations(tally, a, split, c != 0);
      CheckAllOperations(tally, a, hi, hi != 0);
    }
  }
  EXPECT_EQ(tally.mismatches, 0u) << tally.firstMismatch;
}

// The real ops store what the FMA route accepts without testing it again: it must leave every
// infinite or NaN result to the x87 unit, whatever the operands.
template <class Operand>
int AcceptedNonFinite(double a, const Operand& b) {
  double r[4];
  const bool accepted[4] = {RoundedByFma<calcAdd>(a, b, r[0]), RoundedByFma<calcSub>(a, b, r[1]),
                            RoundedByFma<calcMul>(a, b, r[2]), RoundedByFma<calcDiv>(a, b, r[3])};
  int count = 0;
  for (int i = 0; i < 4; ++i) count += accepted[i] && !std::isfinite(r[i]);
  return count;
}

TEST(ExactDouble, FmaRouteLeavesInfinitiesAndNaNsToTheX87Unit) {
  if (!CpuHasFma()) GTEST_SKIP() << "no FMA on this CPU";
  const double operands[] = {kInf, -kInf, kNaN, kMax, -kMax, 0x1p1000, 2.0, 0.0, 0x1p-1074};
  for (const double a : operands) {
    for (const double b : operands) {
      EXPECT_EQ(AcceptedNonFinite(a, b), 0) << std::hexfloat << a << ", " << b;
      EXPECT_EQ(AcceptedNonFinite(a, SplitReal(b)), 0) << std::hexfloat << a << ", constant " << b;
    }
  }
}

TEST(ExactDouble, FmaRouteAgreesOnRandomAndNearTieOperations) {
  if (!CpuHasFma()) GTEST_SKIP() << "no FMA on this CPU";
  RealTally ordinary, edges;
  RealCaseGenerator generator(20261213);
  while (ordinary.checked + edges.checked < 400000) generator.CheckNext(ordinary, edges);
  EXPECT_EQ(ordinary.mismatches, 0u) << ordinary.firstMismatch;
  EXPECT_EQ(edges.mismatches, 0u) << edges.firstMismatch;
  // Ordinary operations must stay off the x87 unit, or the route gains nothing.
  EXPECT_LT(ordinary.declined * 100, ordinary.checked) << ordinary.declined << " of " << ordinary.checked;
  EXPECT_LT(edges.declined, edges.checked);
}

TEST(ExactDouble, RouteFollowsTheCpu) {
  EXPECT_FALSE(SetFmaRoute(false));
  EXPECT_FALSE(FmaRouteActive());
  EXPECT_EQ(SetFmaRoute(true), CpuHasFma());
}

}  // namespace
}  // namespace qova::test
