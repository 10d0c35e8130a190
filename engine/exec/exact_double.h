// Real arithmetic on Double values without the x87 unit in the common case.
//
// The language computes a real operation in Extended precision and rounds the result to the
// destination: for a Double, d := Double(Extended(a) op Extended(b)). Taken literally that moves every
// operand through the x87 unit and back. With FMA the same result comes from SSE arithmetic:
//
//   * compute p, the operation rounded once to Double, and x - p, how far the exact result x lies from
//     it (exactly for + and - by TwoSum, for * from fma(a, b, -p), for / as the remainder
//     fma(-p, b, a) divided by b, which rounds it by a part in 2^53);
//   * rounding x first to Extended's 64 bits and then to Double's 53 gives something other than p only
//     where the first rounding lands on a point halfway between two Doubles, that is where x lies within
//     2^-12 of a Double's spacing from such a point. Away from the halfway points p is the answer; close
//     to them, for tiny products and quotients (subnormal or zero) and quotients of tiny dividends,
//     and for infinite and NaN results, the x87 unit decides as before. (A tiny sum is exact.)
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
  // `value` == hi + lo exactly, where `split`; lo is 0 for a constant that is a Double already. NaN
  // where not `split`, which fails every test of the FMA route below.
  double lo = std::numeric_limits<double>::quiet_NaN();
  // 1 / value as inverseHi + inverseLo, to within 2^-100 of it (inverseLo NaN where not `split`): a
  // division by a constant becomes a multiplication.
  double inverseHi = 0;
  double inverseLo = std::numeric_limits<double>::quiet_NaN();
  // False for zero, whose sums would need their own care for the sign of a zero result, and for a
  // constant outside 2^-500 .. 2^500 in magnitude: the x87 unit takes those.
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

// Products and quotients below this in magnitude go to the x87 unit, and so do quotients of dividends
// below it: down there the remainders may lose bits to underflow, and the result itself may be
// subnormal, where Double's precision is less than 53 bits. (A product at least this large, and a
// quotient of a dividend at least this large, have a remainder whose last bit is at least 2^-1074.)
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

// Whether p is too small for the FMA route (see kSmallest), or NaN. False for infinities: those fail
// FarFromTie.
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
// The same where |a| >= |b| or a == 0.
[[gnu::target("fma")]] inline TwoSum AddOrderedExactly(double a, double b) {
  const double sum = a + b;
  return {sum, b - (sum - a)};
}

}  // namespace exact_double_detail

// The FMA route for Double operands: true with `r` == RoundedByX87<kOperation>(a, b) where that can be
// told without the x87 unit; false where the caller must ask it. Every way to false is an early return,
// so that a caller's test of the result compiles into branches to its x87 code.
template <std::uint8_t kOperation>
[[gnu::target("fma")]] inline bool RoundedByFma(double a, double b, double& r) {
  using namespace exact_double_detail;
  if constexpr (kOperation == calcAdd || kOperation == calcSub) {
    // A sum of Doubles is exact where it is tiny (no test for it needed) and its error is exact
    // everywhere; a zero sum is signed as the x87 unit signs it. An overflow leaves a NaN error.
    const TwoSum s = AddExactly(a, kOperation == calcSub ? -b : b);
    r = s.sum;
    return FarFromTie(s.sum, s.error);
  } else if constexpr (kOperation == calcMul) {
    // Zero products go to the x87 unit with the tiny ones: it signs them.
    const double p = a * b;
    r = p;
    if (Small(p)) return false;
    return FarFromTie(p, std::fma(a, b, -p));
  } else {
    // With q = a / b rounded once, the remainder a - q * b is exact (q is normal and a at least
    // kSmallest, so the remainder's last bit is at least 2^-1074), and the exact quotient is
    // q + remainder / b. Dividing the remainder by b rounds it once more, by at most 2^-53 of itself
    // or 2^-1075 where it underflows, both far inside FarFromTie's margin (q's spacing is at least
    // 2^-1012). The second division is off the way to the result: only the branch waits for it.
    const double q = a / b;
    r = q;
    // One test for both (a NaN q is kept by the choice, as Small wants).
    const double smaller = std::fabs(a) < std::fabs(q) ? std::fabs(a) : std::fabs(q);
    if (Small(smaller)) return false;
    return FarFromTie(q, std::fma(-q, b, a) / b);
  }
}

// The same with an Extended constant as b. A constant the split leaves out has a NaN lo (SplitReal),
// which makes every test below fail without a test of its own.
template <std::uint8_t kOperation>
[[gnu::target("fma")]] inline bool RoundedByFma(double a, const SplitReal& b, double& r) {
  using namespace exact_double_detail;
  if constexpr (kOperation == calcAdd || kOperation == calcSub) {
    const double hi = kOperation == calcSub ? -b.hi : b.hi;
    const double lo = kOperation == calcSub ? -b.lo : b.lo;
    // x = a + hi + lo = first.sum + rest, rest = first.error + lo. That addition is exact where it
    // matters: where hi cancels much of a, first.error is 0; elsewhere both terms are within a few
    // spacings of the result, whose rounding error is then far inside FarFromTie's margin. rest is no
    // larger than first.sum, or first.sum is 0: where a cancels much of hi, first.sum is a multiple of
    // half hi's spacing, and lo is at most that. So the last step is the sum of ordered terms, exact in
    // three operations; a constant with lo == 0 takes the same steps. The result is never tiny: it is
    // a nonzero multiple of the constant's last bit, at least 2^-564.
    const TwoSum first = AddExactly(a, hi);
    const TwoSum last = AddOrderedExactly(first.sum, first.error + lo);
    r = last.sum;
    return FarFromTie(last.sum, last.error);
  } else {
    // x = a * (hi + lo), or a * (inverseHi + inverseLo) for a division (1 / b to within 2^-100).
    // (lo may be 0.)
    const double hi = kOperation == calcMul ? b.hi : b.inverseHi;
    const double lo = kOperation == calcMul ? b.lo : b.inverseLo;
    const double small = a * lo;
    const double p = std::fma(a, hi, small);
    r = p;
    // A zero a included: the x87 unit signs the product.
    if (Small(p)) return false;
    // x - p = (a * hi - p) + small + (a * lo - small): the first is exact but for a rounding far inside
    // the margin, the last is below 2^-50 spacings, and the sum's rounding is as small.
    return FarFromTie(p, std::fma(a, hi, -p) + small);
  }
}

}  // namespace qova
