// The arguments of one standard-library call, read by position from the first.
//
// The interpreter leaves a call's arguments on the stack, the first highest, and a function's result
// variable on top of them (exec.h). RoutineArgs hides that layout: Int(1) is the first argument of a
// function and of a procedure alike, and ReturnInt, ReturnReal or ReturnStr writes a function's
// result. A missing argument reads as 0 or the empty string, and a missing result is never written
// (stack_access.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/exec/stack_access.h"

namespace qova {

class RoutineArgs {
 public:
  RoutineArgs(CellList& stack, bool hasResult)
      : stack_(stack), first_(stack.Count() - (hasResult ? 2 : 1)), hasResult_(hasResult) {}

  // The stack holds at least `count` arguments (and the result, for a function).
  bool Has(std::uint32_t count) const { return stack_.Count() >= count + (hasResult_ ? 1 : 0); }
  // A function's result variable is on the stack.
  bool HasResult() const { return hasResult_ && stack_.Count() >= 1; }

  // Argument `n`, counted from 1.
  Cell* CellAt(std::uint32_t n) const { return stack_.GetItem(IndexOf(n)); }
  std::int32_t Int(std::uint32_t n) const { return GetStackInt(stack_, IndexOf(n)); }
  Extended Real(std::uint32_t n) const { return GetStackReal(stack_, IndexOf(n)); }
  std::string Str(std::uint32_t n) const {
    std::string text;
    GetStackString(stack_, IndexOf(n), text);
    return text;
  }
  // The bytes of a STRING argument as Str gives them, without a copy: valid while the argument is on the
  // stack and unchanged, so a routine reads it before it writes anything.
  std::string_view View(std::uint32_t n) const {
    const Cell* cell = CellAt(n);
    return cell != nullptr && cell->Base() == tcString ? EngineStringView(cell->Data.Str) : std::string_view();
  }
  // The engine string reference of a STRING or PCHAR argument, without a copy.
  const char* StrRef(std::uint32_t n) const { return GetStackStringRef(stack_, IndexOf(n)); }
  // A VAR argument that must be a STRING variable; null otherwise.
  Cell* StringVar(std::uint32_t n) const {
    Cell* cell = CellAt(n);
    return cell != nullptr && cell->Base() == tcString ? cell : nullptr;
  }

  // A function's result variable; null for a procedure or when it is missing.
  Cell* Result() const { return hasResult_ ? stack_.GetItem(stack_.Count() - 1) : nullptr; }
  void ReturnInt(std::int32_t value) {
    if (hasResult_) SetStackInt(stack_, stack_.Count() - 1, value);
  }
  void ReturnReal(Extended value) {
    if (hasResult_) SetStackReal(stack_, stack_.Count() - 1, value);
  }
  void ReturnStr(std::string_view text) {
    if (hasResult_) SetStackString(stack_, stack_.Count() - 1, text);
  }

 private:
  // Wraps round to an index past the stack (a missing entry) when there are fewer arguments.
  std::uint32_t IndexOf(std::uint32_t n) const { return first_ - (n - 1); }

  CellList& stack_;
  std::uint32_t first_;  // stack index of the first argument
  bool hasResult_;
};

}  // namespace qova
