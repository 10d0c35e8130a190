// Operations on Doubles for checking the FMA route against the x87 unit: random operands and operands
// built to land near the halfway points where rounding twice differs from rounding once. Shared by the
// unit test and the longer campaign (bench/engine/exact_double_campaign.cpp).
#pragma once

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>

#include "engine/exec/exact_double.h"

namespace qova::test {

struct RealTally {
  std::uint64_t checked = 0;
  std::uint64_t declined = 0;  // left to the x87 unit
  std::uint64_t mismatches = 0;
  std::string firstMismatch;
};

template <std::uint8_t kOperation, class Operand>
void CheckRealOperation(RealTally& tally, double a, const Operand& b) {
  ++tally.checked;
  double fast = 0;
  if (!RoundedByFma<kOperation>(a, b, fast)) {
    ++tally.declined;
    return;
  }
  const double expected = RoundedByX87<kOperation>(a, b);
  if (std::bit_cast<std::uint64_t>(fast) == std::bit_cast<std::uint64_t>(expected)) return;
  if (tally.mismatches++ == 0) {
    Extended bValue;
    if constexpr (std::is_same_v<Operand, SplitReal>) bValue = b.value;
    else bValue = b;
    char text[200];
    std::snprintf(text, sizeof text, "op %d: %a and %La give %a, the x87 unit %a", kOperation, a, bValue, fast,
                  expected);
    tally.firstMismatch = text;
  }
}

template <class Operand>
void CheckAllOperations(RealTally& tally, double a, const Operand& b, bool divide) {
  CheckRealOperation<calcAdd>(tally, a, b);
  CheckRealOperation<calcSub>(tally, a, b);
  CheckRealOperation<calcMul>(tally, a, b);
  if (divide) CheckRealOperation<calcDiv>(tally, a, b);
}

// Makes operand pairs of several kinds, in turn, and checks the four operations on each: ordinary ones
// (random bits, integers, constants) and edges (near ties, the whole range with its overflows and
// underflows), tallied apart, since the edges are meant to be left to the x87 unit.
class RealCaseGenerator {
 public:
  explicit RealCaseGenerator(std::uint64_t seed) : random_(seed) {}

  void CheckNext(RealTally& ordinary, RealTally& edges) {
    switch (turn_++ % 8) {
      case 0: CheckPair(ordinary, AnyDouble(40), AnyDouble(40)); break;
      case 1: CheckPair(ordinary, IntegerDouble(), IntegerDouble()); break;
      case 2: NearHalfSum(edges); break;
      case 3: NearHalfQuotient(edges); break;
      case 4: CheckConstant(ordinary, AnyDouble(40), AnyExtended()); break;
      case 5: CheckConstant(ordinary, IntegerDouble(), DecimalExtended()); break;
      case 6: Cancelling(edges); break;
      default: CheckPair(edges, AnyDouble(1100), AnyDouble(1100)); break;  // the whole range
    }
  }

 private:
  double Sign() { return (random_() & 1) ? -1.0 : 1.0; }
  int Exponent(int range) { return static_cast<int>(random_() % (2 * range + 1)) - range; }

  // Random bits at a random exponent within +-range (past Double's range: infinities and zeros).
  double AnyDouble(int range) {
    const double mantissa = 1.0 + static_cast<double>(random_() >> 12) * 0x1p-52;
    return Sign() * std::ldexp(mantissa, Exponent(range));
  }
  // An integer of 8 to 40 bits, scaled: products and quotients of these are often exact or halfway.
  double IntegerDouble() {
    const int bits = 8 + static_cast<int>(random_() % 33);
    const auto n = static_cast<double>((random_() >> (64 - bits)) | 1);
    return Sign() * std::ldexp(n, Exponent(30) - bits);
  }
  Extended AnyExtended() {
    const Extended mantissa = 1.0L + static_cast<Extended>(random_() >> 1) * 0x1p-63L;
    return (random_() & 1 ? -1 : 1) * std::ldexp(mantissa, Exponent(40));
  }
  // Literals as the compiler reads them: 0.999999, 1.0000001, 0.1, 2.5 ...
  Extended DecimalExtended() {
    static constexpr Extended kPowers[] = {1.0L, 10.0L, 100.0L, 1000.0L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L};
    const auto digits = static_cast<Extended>(random_() % 100000000);
    return digits / kPowers[random_() % 9];
  }

  void CheckPair(RealTally& tally, double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    CheckAllOperations(tally, a, b, b != 0);
  }
  void CheckConstant(RealTally& tally, double a, Extended c) {
    if (!std::isfinite(a)) return;
    CheckAllOperations(tally, a, SplitReal(c), c != 0);
  }

  // a + b where b is about half the spacing of Doubles at a: exactly half, or off it by a little.
  void NearHalfSum(RealTally& tally) {
    const double a = AnyDouble(40);
    const double spacing = std::ldexp(1.0, std::ilogb(a) - 52);
    const double offset = std::ldexp(static_cast<double>(random_() % 2048) - 1024, -static_cast<int>(random_() % 64));
    const double b = (random_() & 1 ? -0.5 : 0.5) * spacing * (1.0 + offset * 0x1p-10);
    CheckPair(tally, a, b);
    CheckPair(tally, b, a);
  }
  // a + c and a - c where a nearly cancels the constant c (or half or twice it): the sum of the
  // constant's two parts with what is left.
  void Cancelling(RealTally& tally) {
    const Extended c = AnyExtended();
    const auto hi = static_cast<double>(c);
    static constexpr double kScales[] = {1.0, 1.0, 1.0, 0.5, 2.0};
    const double near = hi * kScales[random_() % 5];
    const double a = near + std::ldexp(static_cast<double>(static_cast<int>(random_() % 9) - 4), std::ilogb(near) - 52);
    CheckConstant(tally, a, c);
    CheckConstant(tally, -a, c);
  }
  // a / b where the exact quotient lies near a halfway point: a is that point times b, rounded.
  void NearHalfQuotient(RealTally& tally) {
    const double b = random_() & 1 ? IntegerDouble() : AnyDouble(30);
    const double q = AnyDouble(30);
    const Extended half = static_cast<Extended>(q) + std::ldexp(0.5L, std::ilogb(q) - 52);
    const auto a = static_cast<double>(half * b);
    CheckPair(tally, a, b);
    CheckConstant(tally, a, half * b / q);
  }

  std::mt19937_64 random_;
  std::uint64_t turn_ = 0;
};

}  // namespace qova::test
