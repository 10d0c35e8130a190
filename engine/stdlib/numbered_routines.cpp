// The numbered dispatcher: conversions, string editing, real mathematics, padding and the exception
// functions. A function finds its result at stack index count - 1 and its first argument just below;
// a procedure finds its first argument on top.
#include <cmath>
#include <new>
#include <string>

#include "engine/exec/exception_procs.h"
#include "engine/exec/stack_access.h"
#include "engine/front/int_text.h"
#include "engine/front/names.h"
#include "engine/stdlib/real_math.h"
#include "engine/stdlib/real_text.h"
#include "engine/stdlib/routines.h"
#include "engine/stdlib/text_edit.h"

namespace qova {
namespace {

constexpr const char* kOutOfStringRange = "Out Of String Range";
constexpr const char* kFloatingPointException = "Floating Point Exception";

// Reads the arguments of one call by position, counting from the top of the stack.
class Args {
 public:
  explicit Args(CellList& stack) : stack_(stack), top_(stack.Count()) {}

  // Entry `fromTop` places below the top: 1 is the top entry itself.
  std::uint32_t At(std::uint32_t fromTop) const { return top_ - fromTop; }
  Cell* CellAt(std::uint32_t fromTop) const { return stack_.GetItem(At(fromTop)); }
  std::int32_t Int(std::uint32_t fromTop) const { return GetStackInt(stack_, At(fromTop)); }
  Extended Real(std::uint32_t fromTop) const { return GetStackReal(stack_, At(fromTop)); }
  std::string Str(std::uint32_t fromTop) const {
    std::string text;
    GetStackString(stack_, At(fromTop), text);
    return text;
  }
  // A VAR argument that must be a STRING variable; null otherwise.
  Cell* StringVar(std::uint32_t fromTop) const {
    Cell* cell = CellAt(fromTop);
    return cell != nullptr && cell->Base() == tcString ? cell : nullptr;
  }

  void SetInt(std::uint32_t fromTop, std::int32_t value) { SetStackInt(stack_, At(fromTop), value); }
  void SetReal(std::uint32_t fromTop, Extended value) { SetStackReal(stack_, At(fromTop), value); }
  void SetStr(std::uint32_t fromTop, std::string_view text) { SetStackString(stack_, At(fromTop), text); }

 private:
  CellList& stack_;
  std::uint32_t top_;
};

// The engine string limit and the run's memory budget, checked before a routine builds a long result
// in ordinary memory.
void CheckLength(std::int64_t length) {
  if (length > 0) EngineStringCheckLength(static_cast<std::uint64_t>(length));
}

void SetStringVar(Cell* cell, std::string_view text) {
  EngineStringSet(&cell->Data.Str, text);
}

// 1 when the argument of ASSIGNED is set, 0 when not, -1 for a type it cannot judge.
int AssignedState(const Cell* cell) {
  if (cell == nullptr) return -1;
  switch (cell->Base()) {
    case tcU8:
    case tcS8:
      return cell->Data.U8 != 0;
    case tcU16:
    case tcS16:
      return cell->Data.U16 != 0;
    case tcU32:
    case tcS32:
      return cell->Data.U32 != 0;
    case tcString:
    case tcPChar:
      return cell->Data.Str != nullptr;
    case tcArray:
      return ArrayLength(cell) != 0;
    case tcPointer:
      return cell->Data.Target != nullptr;
    case tcResourcePointer:
      return cell->Data.Resource.Handler != nullptr;
    default:
      return -1;
  }
}

// Routines 15 to 24: false when a floating-point fault was reported instead of storing a result.
bool RealRoutine(Executor& exec, std::uint32_t number, Args& a) {
  auto fault = [&exec] {
    exec.ReportError(erCustomError, kFloatingPointException);
    return false;
  };
  auto realResult = [&](Extended argument, Extended result) {
    if (IsRealFault(argument, result)) return fault();
    a.SetReal(1, result);
    return true;
  };
  auto integerResult = [&](std::optional<std::int64_t> result) {
    if (!result) return fault();
    a.SetInt(1, static_cast<std::int32_t>(static_cast<std::uint32_t>(*result)));  // the low 32 bits
    return true;
  };
  switch (number) {
    case srSin:
      return realResult(a.Real(2), BoundedSin(a.Real(2)));
    case srCos:
      return realResult(a.Real(2), BoundedCos(a.Real(2)));
    case srSqrt:
      return realResult(a.Real(2), std::sqrt(a.Real(2)));
    case srAbs:
      return realResult(a.Real(2), std::fabs(a.Real(2)));
    case srPi:
      return realResult(0, kPi);
    case srRound:
      return integerResult(RoundHalfEven(a.Real(2)));
    // INT is declared with a Longint result, so it stores the integral part as that integer.
    case srTrunc:
    case srInt:
      return integerResult(TruncateToInt64(a.Real(2)));
    case srStrToFloat: {
      long double value = 0;
      // A text that is not a number gives 0, as a script that reads chat input expects.
      if (TextToFloat(a.Str(2), value) == TextToFloatStatus::kOverflow) return fault();
      a.SetReal(1, value);
      return true;
    }
    case srFloatToStr:
      a.SetStr(1, FloatToText(a.Real(2)));
      return true;
  }
  return true;
}

bool Dispatch(Executor& exec, std::uint32_t number, CellList& stack) {
  Args a(stack);
  switch (number) {
    case srIntToStr:
      a.SetStr(1, IntToText(a.Int(2)));
      return true;
    case srStrToInt:
      a.SetInt(1, TextToInt(a.Str(2)));
      return true;
    case srStrToIntDef:
      a.SetInt(1, TextToIntDef(a.Str(2), a.Int(3)));
      return true;
    case srPos:
      a.SetInt(1, PosText(a.Str(2), a.Str(3)));
      return true;
    case srCopy:
      a.SetStr(1, CopyText(a.Str(2), a.Int(3), a.Int(4)));
      return true;
    case srDelete: {
      Cell* s = a.StringVar(1);
      if (s == nullptr) return false;
      std::string text(EngineStringView(s->Data.Str));
      DeleteText(text, a.Int(2), a.Int(3));
      SetStringVar(s, text);
      return true;
    }
    case srInsert: {
      Cell* s2 = a.StringVar(2);
      if (s2 == nullptr) return false;
      std::string piece = a.Str(1);
      std::string text(EngineStringView(s2->Data.Str));
      CheckLength(static_cast<std::int64_t>(text.size() + piece.size()));
      InsertText(piece, text, a.Int(3));
      SetStringVar(s2, text);
      return true;
    }
    case srStrGet: {
      Cell* s = a.StringVar(2);
      if (s == nullptr) return false;
      std::int32_t i = a.Int(3);
      std::string_view text = EngineStringView(s->Data.Str);
      if (i < 1 || static_cast<std::size_t>(i) > text.size()) {
        exec.ReportError(erCustomError, kOutOfStringRange);
        return true;
      }
      a.SetInt(1, static_cast<unsigned char>(text[i - 1]));
      return true;
    }
    case srStrSet: {
      Cell* s = a.StringVar(3);
      if (s == nullptr) {
        exec.ReportError(erCustomError, "Invalid Type");
        return true;
      }
      std::int32_t i = a.Int(2);
      if (i < 1 || static_cast<std::size_t>(i) > EngineStringLength(s->Data.Str)) {
        exec.ReportError(erCustomError, kOutOfStringRange);
        return true;
      }
      // Copy on write: the variable may share its bytes with other holders.
      EngineStringUnique(&s->Data.Str)[i - 1] = static_cast<char>(a.Int(1));
      return true;
    }
    case srUppercase:
      a.SetStr(1, FastUppercase(a.Str(2)));
      return true;
    case srLowercase:
      a.SetStr(1, FastLowercase(a.Str(2)));
      return true;
    case srTrim:
      a.SetStr(1, TrimSpaces(a.Str(2)));
      return true;
    case srLength:
      a.SetInt(1, static_cast<std::int32_t>(EngineStringLength(GetStackStringRef(stack, a.At(2)))));
      return true;
    case srSetLength: {
      Cell* s = a.StringVar(1);
      if (s == nullptr) return false;
      std::int32_t length = a.Int(2);
      CheckLength(length);
      EngineStringSetLength(&s->Data.Str, length <= 0 ? 0 : static_cast<std::size_t>(length));
      return true;
    }
    case srSin:
    case srCos:
    case srSqrt:
    case srRound:
    case srTrunc:
    case srInt:
    case srPi:
    case srAbs:
    case srStrToFloat:
    case srFloatToStr:
      RealRoutine(exec, number, a);
      return true;  // a fault has been reported and stands
    case srPadl:
    case srPadr:
    case srPadz: {
      std::int32_t width = a.Int(3);
      CheckLength(width);
      std::string s = a.Str(2);
      a.SetStr(1, number == srPadr ? PadRight(s, width) : PadLeft(s, width, number == srPadl ? ' ' : '0'));
      return true;
    }
    case srReplicate: {
      std::int32_t count = a.Int(3);
      CheckLength(count);
      a.SetStr(1, ReplicateChar(static_cast<char>(a.Int(2)), count));
      return true;
    }
    case srAssigned: {
      int state = AssignedState(a.CellAt(2));
      if (state < 0) return false;
      a.SetInt(1, state);
      return true;
    }
  }
  if (number >= kExceptionFunctionFirst && number <= kExceptionFunctionLast)
    return ExceptionFunction(number, exec, stack);
  return false;
}

}  // namespace

bool StdNumberedProc(Executor& exec, RuntimeProc& proc, CellList& /*globals*/, CellList& stack) {
  try {
    return Dispatch(exec, static_cast<std::uint32_t>(proc.Ext1), stack);
  } catch (const std::bad_alloc&) {
    // A result beyond the engine string limit: the script stops here, the host stays up.
    exec.ReportError(erOutOfMemory);
    return true;
  }
}

}  // namespace qova
