#include "engine/exec/arithmetic.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qova {

namespace {

bool IsSignedInt(std::uint8_t base) { return base == tcS8 || base == tcS16 || base == tcS32; }

// An integer cell's value at 32 bits: zero-extended for unsigned types, sign-extended for signed ones.
std::uint32_t Widen(const Cell* cell) {
  switch (cell->Base()) {
    case tcU8: return cell->Data.U8;
    case tcS8: return static_cast<std::uint32_t>(static_cast<std::int32_t>(cell->Data.S8));
    case tcU16: return cell->Data.U16;
    case tcS16: return static_cast<std::uint32_t>(static_cast<std::int32_t>(cell->Data.S16));
    default: return cell->Data.U32;
  }
}

// Stores the low bits that fit the cell's width.
void StoreInt(Cell* cell, std::uint32_t value) {
  switch (cell->Base()) {
    case tcU8:
    case tcS8: cell->Data.U8 = static_cast<std::uint8_t>(value); break;
    case tcU16:
    case tcS16: cell->Data.U16 = static_cast<std::uint16_t>(value); break;
    default: cell->Data.U32 = value; break;
  }
}

bool Fail(Executor& exec, std::uint8_t code, std::string_view param = {}) {
  exec.ReportError(code, param);
  return false;
}

bool CalculateInt(Executor& exec, std::uint8_t op, Cell* dest, Cell* source) {
  bool ok = true;
  // Most loop arithmetic takes a 32-bit integer source, which needs no conversion.
  const std::int32_t signedSource =
      IsFourByteIntBase(source->Base()) ? source->Data.S32 : ReadInt32(source, ok);
  const auto s = static_cast<std::uint32_t>(signedSource);
  const std::uint32_t d = Widen(dest);
  const bool isSigned = IsSignedInt(dest->Base());
  std::uint32_t r = 0;
  switch (op) {
    case calcAdd: r = d + s; break;
    case calcSub: r = d - s; break;
    case calcMul: r = d * s; break;
    case calcDiv:
    case calcMod:
      if (s == 0) return Fail(exec, ErDivideByZero);
      if (isSigned) {
        const auto a = static_cast<std::int32_t>(d);
        if (a == std::numeric_limits<std::int32_t>::min() && signedSource == -1)
          return Fail(exec, erException, "Integer overflow");
        r = static_cast<std::uint32_t>(op == calcDiv ? a / signedSource : a % signedSource);
      } else {
        r = op == calcDiv ? d / s : d % s;
      }
      break;
    case calcShl: r = d << (s & 31); break;
    // Logical even for signed types: the widened value is shifted as an unsigned number.
    case calcShr: r = d >> (s & 31); break;
    case calcAnd: r = d & s; break;
    case calcOr: r = d | s; break;
    case calcXor: r = d ^ s; break;
    default: return Fail(exec, erInvalidOpcodeParameter);
  }
  StoreInt(dest, r);
  return ok ? true : Fail(exec, ErTypeMismatch);
}

bool CalculateInt64(Executor& exec, std::uint8_t op, Cell* dest, Cell* source) {
  bool ok = true;
  const std::int64_t signedSource = ReadInt64(source, ok);
  const auto s = static_cast<std::uint64_t>(signedSource);
  const auto d = static_cast<std::uint64_t>(dest->Data.S64);
  std::uint64_t r = 0;
  switch (op) {
    case calcAdd: r = d + s; break;
    case calcSub: r = d - s; break;
    case calcMul: r = d * s; break;
    case calcDiv:
    case calcMod: {
      if (s == 0) return Fail(exec, ErDivideByZero);
      const auto a = static_cast<std::int64_t>(d);
      if (a == std::numeric_limits<std::int64_t>::min() && signedSource == -1)
        return Fail(exec, erException, "Integer overflow");
      r = static_cast<std::uint64_t>(op == calcDiv ? a / signedSource : a % signedSource);
      break;
    }
    // Counts of 64 and more shift every bit out.
    case calcShl: r = s < 64 ? d << s : 0; break;
    case calcShr: r = s < 64 ? d >> s : 0; break;
    case calcAnd: r = d & s; break;
    case calcOr: r = d | s; break;
    case calcXor: r = d ^ s; break;
    default: return Fail(exec, erInvalidOpcodeParameter);
  }
  dest->Data.S64 = static_cast<std::int64_t>(r);
  return ok ? true : Fail(exec, ErTypeMismatch);
}

bool CalculateReal(Executor& exec, std::uint8_t op, Cell* dest, Cell* source) {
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
  if (std::isnan(r) && !std::isnan(d) && !std::isnan(s)) return Fail(exec, ErMathError);
  if (std::isinf(r) && operandsFinite) return Fail(exec, ErMathError);
  // Rounding to a narrower destination overflows too.
  if (std::isfinite(r)) {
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
  EngineStringAppend(&dest->Data.Str, s.View());
  return ok ? true : Fail(exec, ErTypeMismatch);
}

template <class T>
bool Decide(std::uint8_t comparison, T a, T b) {
  switch (comparison) {
    case cmpGreaterEqual: return a >= b;
    case cmpLessEqual: return a <= b;
    case cmpGreater: return a > b;
    case cmpLess: return a < b;
    case cmpNotEqual: return a != b;
    default: return a == b;
  }
}

}  // namespace

bool Calculate(Executor& exec, std::uint8_t operation, Cell* dest, Cell* source) {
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
    if (comparison < cmpNotEqual) return Fail(exec, ErTypeMismatch);
    const bool equal = leftNull && rightNull;
    result = comparison == cmpEqual ? equal : !equal;
  } else {
    bool ok = true;
    const std::uint8_t base = left->Base();
    if (base == tcU8 && IsStringBase(right->Base())) {
      const char c = static_cast<char>(left->Data.U8);
      EngineString r = ReadString(right, ok);
      result = Decide(comparison, std::string_view(&c, 1), r.View());
    } else if (IsIntegerBase(base) && IsRealBase(right->Base())) {
      // An integer against a real compares as numbers: the compiler lets i < r through, and reading
      // the real as an integer would stop a valid script.
      Extended l;
      if (base == tcS64) l = static_cast<Extended>(left->Data.S64);
      else if (IsSignedInt(base)) l = static_cast<std::int32_t>(Widen(left));
      else l = Widen(left);
      result = Decide(comparison, l, GetReal(right));
    } else if (base == tcU8 || base == tcU16 || base == tcU32) {
      const auto r = static_cast<std::uint32_t>(ReadInt32(right, ok));
      result = Decide(comparison, Widen(left), r);
    } else if (IsSignedInt(base)) {
      const std::int32_t r = ReadInt32(right, ok);
      result = Decide(comparison, static_cast<std::int32_t>(Widen(left)), r);
    } else if (IsRealBase(base)) {
      const Extended r = ReadReal(right, ok);
      result = Decide(comparison, GetReal(left), r);
    } else if (IsStringBase(base)) {
      EngineString r = ReadString(right, ok);
      // char_traits<char> orders bytes as unsigned values, and a prefix before the longer string.
      result = Decide(comparison, EngineStringView(left->Data.Str), r.View());
    } else if (base == tcS64) {
      const std::int64_t r = ReadInt64(right, ok);
      result = Decide(comparison, left->Data.S64, r);
    } else {
      ok = false;
    }
    if (!ok) return Fail(exec, ErTypeMismatch);
  }
  if (!IsInt32Base(dest->Base())) return Fail(exec, ErTypeMismatch);
  StoreInt(dest, result ? 1 : 0);
  return true;
}

bool Not(Executor& exec, Cell* cell) {
  if (!IsInt32Base(cell->Base())) return Fail(exec, ErTypeMismatch);
  StoreInt(cell, Widen(cell) == 0 ? 1 : 0);
  return true;
}

bool Negate(Executor& exec, Cell* cell) {
  const std::uint8_t base = cell->Base();
  if (IsInt32Base(base)) {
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
