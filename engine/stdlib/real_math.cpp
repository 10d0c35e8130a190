/*
 * Turns long doubles into 64-bit integers by half-even rounding or truncation, giving no value for
 * non-finite or out-of-range input. It also bounds sine and cosine and tells a faulty real result
 * from one carried over from its argument.
 */
#include "engine/stdlib/real_math.h"

#include <cmath>

namespace qova {
namespace {

// 2^63 is exact in long double, and the int64 range is -2^63 up to but not including 2^63.
constexpr long double kTwoTo63 = 9223372036854775808.0L;

bool FitsInt64(long double integral) {
  return integral >= -kTwoTo63 && integral < kTwoTo63;
}

}  // namespace

std::optional<std::int64_t> RoundHalfEven(long double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Exact in extended precision: value - floor(value) loses no bits.
  long double lower = std::floor(value);
  long double fraction = value - lower;
  long double rounded = lower;
  // 2.5 has lower 2 and fraction 0.5, and 2 is even, so the result is 2. 3.5 gives 4. -2.5 has
  // lower -3, and fmod(-3, 2) is -1, so the result is -2.
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(lower, 2.0L) != 0)) rounded = lower + 1;
  if (!FitsInt64(rounded)) return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

std::optional<std::int64_t> TruncateToInt64(long double value) {
  if (!std::isfinite(value)) return std::nullopt;
  long double integral = std::trunc(value);
  if (!FitsInt64(integral)) return std::nullopt;
  return static_cast<std::int64_t>(integral);
}

long double BoundedSin(long double value) {
  return std::fabs(value) >= kTwoTo63 ? 0.0L : std::sin(value);
}
long double BoundedCos(long double value) {
  return std::fabs(value) >= kTwoTo63 ? 0.0L : std::cos(value);
}

bool IsRealFault(long double argument, long double result) {
  // A NaN or infinity that comes from a NaN or infinite argument is not a fault; Abs of -INF, for
  // example, gives INF.
  if (std::isnan(result)) return !std::isnan(argument);
  if (std::isinf(result)) return std::isfinite(argument);
  return false;
}

}  // namespace qova
