// x87 80-bit extended reals, as modules and value cells store them, on any platform.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/exec/values.h"

namespace qova {

namespace {
// Where long double is the x87 format itself the bytes are copied; elsewhere they are converted.
constexpr bool kNativeExtended = LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384;
}  // namespace

// Reads the 10 bytes little-endian: eight bytes of mantissa with an explicit integer bit, then 15
// bits of exponent biased by 16383 and the sign in the top bit.
Extended ExtendedToReal(const unsigned char bytes[10]) {
  if constexpr (kNativeExtended) {
    Extended value = 0;
    std::memcpy(&value, bytes, 10);
    return value;
  } else {
    std::uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | bytes[i];
    int exponent = ((bytes[9] & 0x7F) << 8) | bytes[8];
    bool negative = (bytes[9] & 0x80) != 0;
    Extended value;
    // Exponent all ones: shifting out the integer bit leaves zero only for infinity; any other
    // fraction is a NaN.
    if (exponent == 0x7FFF) {
      value = (mantissa << 1) == 0 ? HUGE_VALL : NAN;
    } else {
      // Value is mantissa * 2^(exponent - 16383 - 63); for 1.0, mantissa 2^63 and exponent 16383
      // give 2^0. Exponent 0 is read as 1, so subnormals keep their scale.
      value = std::ldexp(static_cast<Extended>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
    }
    return negative ? -value : value;
  }
}

void RealToExtended(Extended value, unsigned char bytes[10]) {
  if constexpr (kNativeExtended) {
    std::memset(bytes, 0, 10);
    std::memcpy(bytes, &value, 10);
  } else {
    std::uint64_t mantissa = 0;
    int exponent = 0;
    bool negative = std::signbit(value);
    // The sign is taken from signbit for every case, so negative zero and negative NaN keep it;
    // zero leaves mantissa and exponent 0.
    if (std::isnan(value)) {
      exponent = 0x7FFF;
      mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
      exponent = 0x7FFF;
      mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
      int e = 0;
      // For 1.0 frexp gives 0.5 with e = 1, so the exponent is 16383 and the mantissa 0.5 * 2^64 =
      // 2^63.
      Extended fraction = std::frexp(std::fabs(value), &e);  // [0.5, 1)
      exponent = e - 1 + 16383;
      if (exponent <= 0) {  // subnormal in the 80-bit format
        fraction = std::ldexp(fraction, exponent - 1);
        exponent = 0;
      }
      mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    }
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(mantissa >> (8 * i));
    bytes[8] = static_cast<unsigned char>(exponent);
    bytes[9] = static_cast<unsigned char>(((exponent >> 8) & 0x7F) | (negative ? 0x80 : 0));
  }
}

// Any cell that is not Single, Double or Extended reads as 0.
Extended GetReal(const Cell* cell) {
  switch (cell->Base()) {
    case tcSingle: return cell->Data.Single;
    case tcDouble: return cell->Data.Double;
    case tcExtended: return ExtendedToReal(cell->Data.Extended);
    default: return 0;
  }
}

// Other base codes leave the cell untouched; narrower cells receive the value rounded by the cast.
void SetReal(Cell* cell, Extended value) {
  switch (cell->Base()) {
    case tcSingle: cell->Data.Single = static_cast<float>(value); break;
    case tcDouble: cell->Data.Double = static_cast<double>(value); break;
    case tcExtended: RealToExtended(value, cell->Data.Extended); break;
    default: break;
  }
}

}  // namespace qova
