/*
 * Carries out the calculate, compare, not and negate instructions on value cells. Calculate picks
 * a routine from the destination's base type (32-bit integer, 64-bit integer, real or string).
 * Each routine reads the source in that family, computes, and writes the destination only when the
 * operation itself succeeds; a source that could not be read is reported as a type mismatch after
 * the store. Compare picks its path from the left operand's base type and stores 1 or 0 into an
 * integer destination. Every error goes through Executor::ReportError and yields false.
 */
#include "engine/exec/arithmetic.h"

#include <cmath>
#include <cstdint>

#include "engine/format/operations.h"

namespace qova {

namespace {

// An integer cell's value at 32 bits.
std::uint32_t Widen(const Cell* cell) {
  return WidenInt32(cell->Base(), cell->Data.U32);
}

// Stores the low bits that fit the cell's width.
void StoreInt(Cell* cell, std::uint32_t value) {
  // Signed and unsigned cells of one width share a case because only the low bits are kept: 300
  // stored into a U8 becomes 44.
  switch (cell->Base()) {
    case tcU8:
    case tcS8: cell->Data.U8 = static_cast<std::uint8_t>(value); break;
    case tcU16:
    case tcS16: cell->Data.U16 = static_cast<std::uint16_t>(value); break;
    default: cell->Data.U32 = value; break;
  }
}

// Returns false so that callers can end with `return Fail(...)`; the parameter is empty unless
// given.
bool Fail(Executor& exec, std::uint8_t code, std::string_view param = {}) {
  exec.ReportError(code, param);
  return false;
}

// Reports an integer operation's failure; false for `return`.
bool FailInteger(Executor& exec, IntegerResult result) {
  switch (result) {
    case IntegerResult::kDivideByZero: return Fail(exec, ErDivideByZero);
    case IntegerResult::kOverflow: return Fail(exec, erException, "Integer overflow");
    // Any other failing result is reported as a bad operation parameter.
    default: return Fail(exec, erInvalidOpcodeParameter);
  }
}

bool CalculateInt(Executor& exec, std::uint8_t op, Cell* dest, Cell* source) {
  bool ok = true;
  // Most loop arithmetic takes a 32-bit integer source, which needs no conversion.
  const std::int32_t signedSource =
      IsFourByteIntBase(source->Base()) ? source->Data.S32 : ReadInt32(source, ok);
  std::uint32_t r = 0;
  // The source passes as the bit pattern of a signed 32-bit value, and CalculateInt32 is told
  // whether the destination's base is signed.
  const IntegerResult result = CalculateInt32(op, Widen(dest), static_cast<std::uint32_t>(signedSource),
                                              IsSignedInt32Base(dest->Base()), r);
  if (result != IntegerResult::kOk) return FailInteger(exec, result);
  StoreInt(dest, r);
  // The result is already stored when the source was unreadable; only then is the mismatch
  // reported.
  return ok ? true : Fail(exec, ErTypeMismatch);
}

bool CalculateInt64(Executor& exec, std::uint8_t op, Cell* dest, Cell* source) {
  bool ok = true;
  const auto s = static_cast<std::uint64_t>(ReadInt64(source, ok));
  std::uint64_t r = 0;
  const IntegerResult result = qova::CalculateInt64(op, static_cast<std::uint64_t>(dest->Data.S64), s, r);
  if (result != IntegerResult::kOk) return FailInteger(exec, result);
  dest->Data.S64 = static_cast<std::int64_t>(r);
  return ok ? true : Fail(exec, ErTypeMismatch);
}

bool CalculateReal(Executor& exec, std::uint8_t op, Cell* dest, Cell* source) {
  // Operation codes past calcDiv have no meaning for reals.
  if (op > calcDiv) return Fail(exec, ErTypeMismatch);
  bool ok = true;
  const Extended s = ReadReal(source, ok);
  const Extended d = GetReal(dest);
  Extended r = 0;
  switch (op) {
    case calcAdd: r = d + s; break;
    case calcSub: r = d - s; break;
    case calcMul: r = d * s; break;
    default:
      // 0 / 0 is an invalid operation rather than a division by zero, as on the FPU.
      if (s == 0) return Fail(exec, d == 0 || std::isnan(d) ? ErMathError : ErDivideByZero);
      r = d / s;
      break;
  }
  const bool operandsFinite = std::isfinite(d) && std::isfinite(s);
  // A NaN made from non-NaN operands, such as infinity minus infinity, is an error, while a NaN
  // operand just carries through; infinities are treated the same way.
  if (std::isnan(r) && !std::isnan(d) && !std::isnan(s)) return Fail(exec, ErMathError);
  if (std::isinf(r) && operandsFinite) return Fail(exec, ErMathError);
  // Rounding to a narrower destination overflows too.
  if (std::isfinite(r)) {
    // A value finite in Extended can still overflow the cell: 1e300 is infinite once rounded to a
    // Single.
    if (dest->Base() == tcSingle && std::isinf(static_cast<float>(r))) return Fail(exec, ErMathError);
    if (dest->Base() == tcDouble && std::isinf(static_cast<double>(r))) return Fail(exec, ErMathError);
  }
  SetReal(dest, r);
  return ok ? true : Fail(exec, ErTypeMismatch);
}

bool CalculateString(Executor& exec, std::uint8_t op, Cell* dest, Cell* source) {
  if (op != calcAdd) return Fail(exec, ErTypeMismatch);
  bool ok = true;
  EngineString s = ReadString(source, ok);
  // Appends to the destination's own reference, which EngineStringAppend may grow in place or
  // replace.
  EngineStringAppend(&dest->Data.Str, s.View());
  return ok ? true : Fail(exec, ErTypeMismatch);
}

}  // namespace

bool Calculate(Executor& exec, std::uint8_t operation, Cell* dest, Cell* source) {
  // Rejected before dispatch, so the per-type routines only see operation codes up to
  // kLastCalcOperation.
  if (operation > kLastCalcOperation) return Fail(exec, erInvalidOpcodeParameter);
  const std::uint8_t base = dest->Base();
  if (IsInt32Base(base)) return CalculateInt(exec, operation, dest, source);
  if (base == tcS64) return CalculateInt64(exec, operation, dest, source);
  if (IsRealBase(base)) return CalculateReal(exec, operation, dest, source);
  if (IsStringBase(base)) return CalculateString(exec, operation, dest, source);
  return Fail(exec, ErTypeMismatch);
}

bool Compare(Executor& exec, std::uint8_t comparison, Cell* dest, Cell* left, Cell* right) {
  if (comparison > kLastCompareOperation) return Fail(exec, erInvalidOpcodeParameter);
  bool result = false;
  const bool leftNull = left->Type == nullptr;
  const bool rightNull = right->Type == nullptr;
  if (leftNull || rightNull) {
    // With a Null on either side, codes below cmpNotEqual are a mismatch; two Nulls are equal, one
    // Null against a value is unequal.
    if (comparison < cmpNotEqual) return Fail(exec, ErTypeMismatch);
    const bool equal = leftNull && rightNull;
    result = comparison == cmpEqual ? equal : !equal;
  } else {
    bool ok = true;
    const std::uint8_t base = left->Base();
    // A byte on the left beside a string on the right compares as a one-character string.
    if (base == tcU8 && IsStringBase(right->Base())) {
      const char c = static_cast<char>(left->Data.U8);
      EngineString r = ReadString(right, ok);
      result = CompareValues(comparison, std::string_view(&c, 1), r.View());
    } else if (IsIntegerBase(base) && IsRealBase(right->Base())) {
      // An integer against a real compares as numbers: the compiler lets i < r through, and reading
      // the real as an integer would stop a valid script.
      Extended l;
      if (base == tcS64) l = static_cast<Extended>(left->Data.S64);
      else if (IsSignedInt32Base(base)) l = static_cast<std::int32_t>(Widen(left));
      else l = Widen(left);
      result = CompareValues(comparison, l, GetReal(right));
    } else if (base == tcU8 || base == tcU16 || base == tcU32) {
      // Unsigned cells compare as 32-bit unsigned values, so a right side read as -1 counts as
      // 4294967295.
      const auto r = static_cast<std::uint32_t>(ReadInt32(right, ok));
      result = CompareValues(comparison, Widen(left), r);
    } else if (IsSignedInt32Base(base)) {
      const std::int32_t r = ReadInt32(right, ok);
      result = CompareValues(comparison, static_cast<std::int32_t>(Widen(left)), r);
    } else if (IsRealBase(base)) {
      const Extended r = ReadReal(right, ok);
      result = CompareValues(comparison, GetReal(left), r);
    } else if (IsStringBase(base)) {
      EngineString r = ReadString(right, ok);
      // char_traits<char> orders bytes as unsigned values, and a prefix before the longer string.
      result = CompareValues(comparison, EngineStringView(left->Data.Str), r.View());
    } else if (base == tcS64) {
      const std::int64_t r = ReadInt64(right, ok);
      result = CompareValues(comparison, left->Data.S64, r);
    } else {
      ok = false;
    }
    if (!ok) return Fail(exec, ErTypeMismatch);
  }
  // Checked after the comparison, so a non-integer destination is reported without being written.
  if (!IsInt32Base(dest->Base())) return Fail(exec, ErTypeMismatch);
  StoreInt(dest, result ? 1 : 0);
  return true;
}

bool Not(Executor& exec, Cell* cell) {
  if (!IsInt32Base(cell->Base())) return Fail(exec, ErTypeMismatch);
  // A logical not: zero becomes 1 and any other value becomes 0.
  StoreInt(cell, Widen(cell) == 0 ? 1 : 0);
  return true;
}

bool Negate(Executor& exec, Cell* cell) {
  const std::uint8_t base = cell->Base();
  if (IsInt32Base(base)) {
    // The subtraction wraps: a U8 holding 5 gives 0xFFFFFFFB, stored as 251.
    StoreInt(cell, 0u - Widen(cell));
    return true;
  }
  if (IsRealBase(base)) {
    SetReal(cell, -GetReal(cell));
    return true;
  }
  return Fail(exec, ErTypeMismatch);
}

}  // namespace qova
