// The real arithmetic of the standard library, with its faults made explicit.
//
// Scripts expect a floating-point fault (an overflow, an invalid operation, a value too large for a
// 64-bit integer) to raise "Floating Point Exception" instead of carrying on with a NaN or an infinity.
// Each routine here tells whether it faulted; the library turns that into the error.
#pragma once

#include <cstdint>
#include <optional>

namespace qova {

inline constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Nearest integer, halves to the even neighbour (2.5 gives 2, -2.5 gives -2, 3.5 gives 4). Empty for
// NaN, the infinities and values outside the 64-bit integer range.
std::optional<std::int64_t> RoundHalfEven(long double value);
// Towards zero; empty as above.
std::optional<std::int64_t> TruncateToInt64(long double value);

// Sine and cosine, with 0 for |value| of 2^63 or more, where the argument's integer part alone has
// already lost every bit of the angle.
long double BoundedSin(long double value);
long double BoundedCos(long double value);

// True when `result`, computed from `argument`, is the outcome of a fault: a NaN from a number, or an
// infinity from a finite number.
bool IsRealFault(long double argument, long double result);

}  // namespace qova
