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
bool Calculate(Executor& exec, std::uint8_t operation, Cell* dest, Cell* source);
// dest := left (comparison) right, as 1 or 0. A left or right cell with a null type is a Null variant
// content.
bool Compare(Executor& exec, std::uint8_t comparison, Cell* dest, Cell* left, Cell* right);
// Logical not in place of an integer of base type 1 to 6.
bool Not(Executor& exec, Cell* cell);
// Two's-complement negation (types 1 to 6, unsigned included) or sign change (reals) in place.
bool Negate(Executor& exec, Cell* cell);

}  // namespace qova
