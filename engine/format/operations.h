// What the format's operations compute: the integer arithmetic of Calculate, the orders of Compare.
//
// The executor computes these at run time and the compiler folds constant expressions with them, so
// they are written once, here, as pure functions of plain numbers: a constant folded by the compiler
// holds what the same expression gives when it runs, in every interpreter.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/format/module_format.h"

namespace qova {

// ---- Integers -----------------------------------------------------------------------------------------

constexpr bool IsSignedInt32Base(uint8_t base) {
  return base == tcS8 || base == tcS16 || base == tcS32;
}

// An integer of 1 to 4 bytes at 32 bits, from the bits it is stored in (only its width of them counts):
// zero-extended for unsigned types, sign-extended for signed ones.
constexpr uint32_t WidenInt32(uint8_t base, uint32_t stored) {
  switch (base) {
    case tcU8: return stored & 0xFFu;
    case tcS8: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(stored)));
    case tcU16: return stored & 0xFFFFu;
    case tcS16: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(stored)));
    default: return stored;
  }
}

enum class IntegerResult : uint8_t {
  kOk,
  kDivideByZero,       // div or mod by 0
  kOverflow,           // the lowest value divided by -1: the one quotient that does not fit
  kInvalidOperation,   // no integer operation of that code
};

// dest (operation) source for the integers of 1 to 4 bytes, both widened to 32 bits. Addition,
// subtraction and multiplication wrap; division and modulo are unsigned for unsigned destinations;
// shifts count modulo 32 and shift right is logical, for signed destinations too. The caller cuts the
// result back to the destination's width.
constexpr IntegerResult CalculateInt32(uint8_t operation, uint32_t dest, uint32_t source, bool isSigned,
                                       uint32_t& result) {
  switch (operation) {
    case calcAdd: result = dest + source; break;
    case calcSub: result = dest - source; break;
    case calcMul: result = dest * source; break;
    case calcDiv:
    case calcMod: {
      if (source == 0) return IntegerResult::kDivideByZero;
      if (!isSigned) {
        result = operation == calcDiv ? dest / source : dest % source;
        break;
      }
      const auto a = static_cast<int32_t>(dest);
      const auto b = static_cast<int32_t>(source);
      if (a == std::numeric_limits<int32_t>::min() && b == -1) return IntegerResult::kOverflow;
      result = static_cast<uint32_t>(operation == calcDiv ? a / b : a % b);
      break;
    }
    case calcShl: result = dest << (source & 31); break;
    case calcShr: result = dest >> (source & 31); break;
    case calcAnd: result = dest & source; break;
    case calcOr: result = dest | source; break;
    case calcXor: result = dest ^ source; break;
    default: return IntegerResult::kInvalidOperation;
  }
  return IntegerResult::kOk;
}

// dest (operation) source for Int64, which is always signed. Shifts are logical: a count of 64 or more
// (as an unsigned number) shifts every bit out.
constexpr IntegerResult CalculateInt64(uint8_t operation, uint64_t dest, uint64_t source, uint64_t& result) {
  switch (operation) {
    case calcAdd: result = dest + source; break;
    case calcSub: result = dest - source; break;
    case calcMul: result = dest * source; break;
    case calcDiv:
    case calcMod: {
      if (source == 0) return IntegerResult::kDivideByZero;
      const auto a = static_cast<int64_t>(dest);
      const auto b = static_cast<int64_t>(source);
      if (a == std::numeric_limits<int64_t>::min() && b == -1) return IntegerResult::kOverflow;
      result = static_cast<uint64_t>(operation == calcDiv ? a / b : a % b);
      break;
    }
    case calcShl: result = source < 64 ? dest << source : 0; break;
    case calcShr: result = source < 64 ? dest >> source : 0; break;
    case calcAnd: result = dest & source; break;
    case calcOr: result = dest | source; break;
    case calcXor: result = dest ^ source; break;
    default: return IntegerResult::kInvalidOperation;
  }
  return IntegerResult::kOk;
}

// ---- Reals --------------------------------------------------------------------------------------------
// Real Calculate (extended precision, rounded to the destination, with its Math error and division by
// zero outcomes) belongs here as well, beside the exact double arithmetic that computes it.

// ---- Comparison ---------------------------------------------------------------------------------------

// `a (comparison) b` for numbers, strings (as string_views: bytes unsigned, a prefix first) or anything
// else ordered by < and ==. A NaN compares unequal to everything, itself included. A code beyond the
// last comparison compares for equality; callers refuse such codes before.
template <class T>
constexpr bool CompareValues(uint8_t comparison, const T& a, const T& b) {
  switch (comparison) {
    case cmpGreaterEqual: return a >= b;
    case cmpLessEqual: return a <= b;
    case cmpGreater: return a > b;
    case cmpLess: return a < b;
    case cmpNotEqual: return a != b;
    default: return a == b;
  }
}

}  // namespace qova
