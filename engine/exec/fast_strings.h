// Instructions of a bot script that the fast handlers leave to the reference, run outside it: SetPointer,
// and Assign, Compare and Calculate on strings, on string constants and on places reached through
// pointers (Users[K].Name is a pointer set to the array, then to the element, then to the field).
//
// The fast path offers every instruction it would hand to the reference here first. Each is run exactly
// as the reference runs it: the operands are resolved by the reference's rules, every check that could
// fail is made before anything changes (a failing one hands the instruction to the reference, which
// reports), and the operation itself is the shared one (AssignValue, Compare, Calculate), called with
// the code position where the reference would stand. A string constant is decoded once; a run is still
// charged, while the instruction runs, the cell and the bytes the reference would make for it, so that
// the cell limit and the memory budget end a run where they end it on the reference.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/exec/fast_path.h"

namespace qova {

enum class FastOutcome : std::uint8_t {
  kDone,       // completed; the run goes on with the next instruction
  kReported,   // the shared operation reported an error: the executor stands where the report left it
  kReference,  // nothing changed: the reference must run it
};

// Runs the decoded instruction `insn` where the executor stands, if it is one of those above.
FastOutcome RunOutsideReference(Executor& x, const FastInstruction& insn);

// The compiler's test of a condition, PushType, Compare into the new cell, SetFlag on it, Pop,
// JumpIfFlag (from `pc`), where the comparison is of two strings: kNotRun where it cannot be run
// whole without the reference (an operand of another type, a pointer that goes nowhere, no room for
// the temporary or a constant without charging the budget, a jump that leaves a protected block);
// otherwise the flag is set, and where the JumpIfFlag goes.
enum class StringBranch : std::uint8_t { kNotRun, kNext, kTaken };
StringBranch CompareStringsBranch(Executor& x, const FastInstruction* pc);
// Whether the five instructions from `s` are such a test that compares with a string constant.
bool IsStringConstantBranch(const FastInstruction* s);

// Compare into an integer variable, then JumpIfTrue or JumpIfFalse on it (from `pc`), where the
// comparison is of two strings, one of them a constant, as a `while S <> ''` loop tests: kNotRun, with
// nothing changed, where it cannot be run whole outside the reference.
StringBranch CompareStringsJump(Executor& x, const FastInstruction* pc);
bool IsStringConstantJump(const FastInstruction* s);

// PushType of a string, then Assign to the new cell of a string variable (shared) or of a string
// constant (a new string), as a call's string argument is made: kNotRun, with nothing changed, where
// either cannot be run outside the reference (no room for the cells without a charge, a source of
// another type, no memory for the new string).
bool IsStringPushAssign(const FastInstruction* s);
bool PushAssignString(Executor& x, const FastInstruction* pc);

// The decoded operand of a string constant: a cell of its type holding its bytes, kept by `fp` and
// never charged to a run (nor handed to a script: instructions that would keep it make their own).
Cell* AddStringConstant(FastProc& fp, RuntimeType* type, std::string_view bytes);

}  // namespace qova
