// The operations that Calculate, Compare, Not and Negate apply to value cells.
//
// Each reports its own errors through the executor ("Type Mismatch", "divide by Zero", "Math error",
// "Invalid Opcode Parameter", "Exception: ...") and returns false after reporting; a destination is
// never changed by a failed operation, except that an unreadable source is used as 0 or "" before the
// mismatch is reported.
#pragma once

#include <cstdint>

#include "engine/exec/exec.h"

namespace qova {

// dest := dest (operation) source.
bool Calculate(TQOVAExec& exec, std::uint8_t operation, TZYValue* dest, TZYValue* source);
// dest := left (comparison) right, as 1 or 0. A left or right cell with a null type is a Null variant
// content.
bool Compare(TQOVAExec& exec, std::uint8_t comparison, TZYValue* dest, TZYValue* left, TZYValue* right);
// Logical not in place of an integer of base type 1 to 6.
bool Not(TQOVAExec& exec, TZYValue* cell);
// Two's-complement negation (types 1 to 6, unsigned included) or sign change (reals) in place.
bool Negate(TQOVAExec& exec, TZYValue* cell);

}  // namespace qova
