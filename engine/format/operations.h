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

// dest (operation) source for the operations that wrap alike at every width and for either signedness
// (add, subtract, multiply, and, or, xor), on the bits U; false for the others, which need the width
// and signedness (CalculateInt32, CalculateInt64). Interpreters that know both operands are of the
// destination's width compute these without widening.
template <class U>
constexpr bool CalculateWrapping(uint8_t operation, U dest, U source, U& result) {
  switch (operation) {
    case calcAdd: result = dest + source; return true;
    case calcSub: result = dest - source; return true;
    case calcMul: result = dest * source; return true;
    case calcAnd: result = dest & source; return true;
    case calcOr: result = dest | source; return true;
    case calcXor: result = dest ^ source; return true;
    default: return false;
  }
}

namespace operations_detail {

// div or mod, signed (S) or not, of two's-complement bits U.
template <class S, class U>
constexpr IntegerResult Divide(uint8_t operation, U dest, U source, bool isSigned, U& result) {
  if (source == 0) return IntegerResult::kDivideByZero;
  if (!isSigned) {
    result = operation == calcDiv ? dest / source : dest % source;
    return IntegerResult::kOk;
  }
  const auto a = static_cast<S>(dest);
  const auto b = static_cast<S>(source);
  if (a == std::numeric_limits<S>::min() && b == -1) return IntegerResult::kOverflow;
  result = static_cast<U>(operation == calcDiv ? a / b : a % b);
  return IntegerResult::kOk;
}

}  // namespace operations_detail

// dest (operation) source for the integers of 1 to 4 bytes, both widened to 32 bits. Addition,
// subtraction and multiplication wrap; division and modulo are unsigned for unsigned destinations;
// shifts count modulo 32 and shift right is logical, for signed destinations too. The caller cuts the
// result back to the destination's width.
constexpr IntegerResult CalculateInt32(uint8_t operation, uint32_t dest, uint32_t source, bool isSigned,
                                       uint32_t& result) {
  if (CalculateWrapping(operation, dest, source, result)) return IntegerResult::kOk;
  switch (operation) {
    case calcDiv:
    case calcMod: return operations_detail::Divide<int32_t>(operation, dest, source, isSigned, result);
    case calcShl: result = dest << (source & 31); return IntegerResult::kOk;
    case calcShr: result = dest >> (source & 31); return IntegerResult::kOk;
    default: return IntegerResult::kInvalidOperation;
  }
}

// dest (operation) source for Int64, which is always signed. Shifts are logical: a count of 64 or more
// (as an unsigned number) shifts every bit out.
constexpr IntegerResult CalculateInt64(uint8_t operation, uint64_t dest, uint64_t source, uint64_t& result) {
  if (CalculateWrapping(operation, dest, source, result)) return IntegerResult::kOk;
  switch (operation) {
    case calcDiv:
    case calcMod: return operations_detail::Divide<int64_t>(operation, dest, source, true, result);
    case calcShl: result = source < 64 ? dest << source : 0; return IntegerResult::kOk;
    case calcShr: result = source < 64 ? dest >> source : 0; return IntegerResult::kOk;
    default: return IntegerResult::kInvalidOperation;
  }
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
