// Real arithmetic on Double values without the x87 unit in the common case.
//
// The language computes a real operation in Extended precision and rounds the result to the
// destination: for a Double, d := Double(Extended(a) op Extended(b)). Taken literally that moves every
// operand through the x87 unit and back. With FMA the same result comes from SSE arithmetic:
//
//   * compute p, the operation rounded once to Double, and x - p, how far the exact result x lies from
//     it (exactly for + and - by TwoSum, for * from fma(a, b, -p), for / from the remainder
//     fma(-p, b, a));
//   * rounding x first to Extended's 64 bits and then to Double's 53 gives something other than p only
//     where the first rounding lands on a point halfway between two Doubles, that is where x lies within
//     2^-12 of a Double's spacing from such a point. Away from the halfway points p is the answer; close
//     to them, and for tiny products and quotients (subnormal or zero), infinite and NaN results, the
//     x87 unit decides as before. (A tiny sum is exact.)
//
// An Extended constant (the compiler keeps real literals as Extended) is taken as the exact sum of two
// Doubles, hi + lo; the same test then runs on a remainder that has one or two more terms. A division
// by a constant is a multiplication by its reciprocal, kept as two Doubles to within 2^-100, which the
// margin of the test absorbs.
//
// Which route runs is chosen once, by the CPU: without FMA every operation goes through the x87 unit.
// Nothing here may be contracted into fused operations by the compiler (the build turns contraction
// off): TwoSum and the remainders are exact only as written.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/exec/values.h"
#include "engine/format/module_format.h"

namespace qova {

// A real constant as the fast path's real blocks take it.
struct SplitReal {
  SplitReal() = default;
  // Implicit: the decoder keeps its constants as Extended values.
  SplitReal(Extended value);  // NOLINT(google-explicit-constructor)

  Extended value = 0;
  // The Double nearest to `value`: what an Assign of it to a Double stores.
  double hi = 0;
  // `value` == hi + lo exactly, where `split`; lo is 0 for a constant that is a Double already.
  double lo = 0;
  // 1 / value as inverseHi + inverseLo, to within 2^-100 of it (split nonzero constants only): a
  // division by a constant becomes a multiplication.
  double inverseHi = 0;
  double inverseLo = 0;
  // False for a constant outside 2^-500 .. 2^500 in magnitude (and not zero): the x87 unit takes it.
  bool split = false;
};

namespace exact_double_detail {
extern bool fmaRouteActive;
}  // namespace exact_double_detail

// Whether the FMA route is taken: true where the CPU has FMA, unless switched off.
inline bool FmaRouteActive() { return exact_double_detail::fmaRouteActive; }
// Switches the FMA route on or off (tests compare the two); it stays off where the CPU lacks FMA.
// Returns whether it is on.
bool SetFmaRoute(bool on);
bool CpuHasFma();

// Double(Extended(a) op Extended(b)) through the x87 unit: the definition the FMA route must meet.
// `kOperation` is calcAdd, calcSub, calcMul or calcDiv; the caller deals with a zero divisor.
template <std::uint8_t kOperation>
[[gnu::always_inline]] inline double RoundedByX87(double a, Extended b) {
  const Extended x = a;
  if constexpr (kOperation == calcAdd) return static_cast<double>(x + b);
  else if constexpr (kOperation == calcSub) return static_cast<double>(x - b);
  else if constexpr (kOperation == calcMul) return static_cast<double>(x * b);
  else return static_cast<double>(x / b);
}
template <std::uint8_t kOperation>
[[gnu::always_inline]] inline double RoundedByX87(double a, const SplitReal& b) {
  return RoundedByX87<kOperation>(a, b.value);
}

// a op b (calcAdd to calcDiv) through the x87 unit, or by the FMA route with the x87 unit where that
// declines; finite a and b, b != 0 for a division (the caller reports the rest).
double RoundedDoubleByX87(std::uint8_t operation, double a, double b);
double RoundedDoubleByFma(std::uint8_t operation, double a, double b);
// By whichever route is active.
inline double RoundedDouble(std::uint8_t operation, double a, double b) {
  return FmaRouteActive() ? RoundedDoubleByFma(operation, a, b) : RoundedDoubleByX87(operation, a, b);
}

namespace exact_double_detail {

// Results below this in magnitude go to the x87 unit: down there the remainders may lose bits to
// underflow, and the result itself may be subnormal, where Double's precision is less than 53 bits.
inline constexpr double kSmallest = 0x1p-960;

// Whether the exact result p + e (e the remainder, to within far less than 2^-11 spacings) is far
// enough from a halfway point between Doubles for both roundings to give p: rounding p + e * (1 + 2^-9)
// once still gives p. That holds while |e| stays 2^-10 spacings inside half the spacing on its side
// (the side matters at a power of two, where the spacing below is half that above), which clears the
// zone where rounding to 64 bits first can land on the halfway point, 2^-12 spacings wide. An infinite
// or NaN p or e fails it.
[[gnu::target("fma")]] inline bool FarFromTie(double p, double e) {
  return std::fma(e, 1.0 + 0x1p-9, p) == p;
}

// The same for a quotient p = a / b whose remainder is a - p * b: a little less than half the
// spacing of Doubles at p, times |b|. Past a power of two the smaller spacing, below, is taken on both
// sides. p at least kSmallest.
[[gnu::target("fma")]] inline bool QuotientFarFromTie(double p, double remainder, double b) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(p) << 1;  // without the sign
  const std::uint64_t exponent = (bits >> 53) - ((bits << 11) == 0 ? 1 : 0);
  const double spacing = std::bit_cast<double>((exponent - 52) << 52);
  // The product's rounding is far inside the margin.
  return std::fabs(remainder) < spacing * 0.4990234375 * std::fabs(b);  // 1/2 - 2^-10
}

[[gnu::target("fma")]] inline bool Small(double p) { return !(std::fabs(p) >= kSmallest); }

struct TwoSum {
  double sum;
  double error;  // a + b == sum + error exactly
};
[[gnu::target("fma")]] inline TwoSum AddExactly(double a, double b) {
  const double sum = a + b;
  const double bPart = sum - a;
  const double aPart = sum - bPart;
  return {sum, (a - aPart) + (b - bPart)};
}

}  // namespace exact_double_detail

// The FMA route for Double operands: true with `r` == RoundedByX87<kOperation>(a, b) where that can be
// told without the x87 unit; false where the caller must ask it.
template <std::uint8_t kOperation>
[[gnu::target("fma")]] inline bool RoundedByFma(double a, double b, double& r) {
  using namespace exact_double_detail;
  if constexpr (kOperation == calcAdd || kOperation == calcSub) {
    // A sum of Doubles is exact where it is tiny (no test for it needed) and its error is exact
    // everywhere; a zero sum is signed as the x87 unit signs it.
    const TwoSum s = AddExactly(a, kOperation == calcSub ? -b : b);
    r = s.sum;
    return FarFromTie(s.sum, s.error);
  } else if constexpr (kOperation == calcMul) {
    const double p = a * b;
    r = p;
    if (Small(p)) return p == 0 && (a == 0 || b == 0);
    return FarFromTie(p, std::fma(a, b, -p));
  } else {
    const double q = a / b;
    r = q;
    if (Small(q) || Small(a)) return a == 0 && b != 0;
    return QuotientFarFromTie(q, std::fma(-q, b, a), b);
  }
}

// The same with an Extended constant as b.
template <std::uint8_t kOperation>
[[gnu::target("fma")]] inline bool RoundedByFma(double a, const SplitReal& b, double& r) {
  using namespace exact_double_detail;
  if (!b.split) return false;
  if constexpr (kOperation == calcAdd || kOperation == calcSub) {
    if (b.lo == 0) return RoundedByFma<kOperation>(a, b.hi, r);
    const double hi = kOperation == calcSub ? -b.hi : b.hi;
    const double lo = kOperation == calcSub ? -b.lo : b.lo;
    // x = a + hi + lo = first.sum + first.error + lo. first.error + lo is exact where it matters: where
    // hi cancels much of a, first.error is 0; elsewhere both terms are within a few spacings of the
    // result, whose rounding error is then far inside FarFromTie's margin. The result is never tiny:
    // it is a nonzero multiple of the constant's last bit, at least 2^-564.
    const TwoSum first = AddExactly(a, hi);
    const TwoSum last = AddExactly(first.sum, first.error + lo);
    r = last.sum;
    return FarFromTie(last.sum, last.error);
  } else {
    // x = a * (hi + lo), or a * (inverseHi + inverseLo) for a division (1 / b to within 2^-100).
    // (lo may be 0.)
    double hi, lo;
    if constexpr (kOperation == calcMul) {
      hi = b.hi;
      lo = b.lo;
    } else {
      if (b.hi == 0) return false;
      hi = b.inverseHi;
      lo = b.inverseLo;
    }
    const double small = a * lo;
    const double p = std::fma(a, hi, small);
    r = p;
    if (Small(p)) {
      // Zero times (or divided by) a constant: a zero signed as the x87 unit signs it.
      r = a * b.hi;
      return a == 0;
    }
    // x - p = (a * hi - p) + small + (a * lo - small): the first is exact but for a rounding far inside
    // the margin, the last is below 2^-50 spacings, and the sum's rounding is as small.
    return FarFromTie(p, std::fma(a, hi, -p) + small);
  }
}

}  // namespace qova
