// The script functions that read, raise and print executor errors:
//   30 RaiseLastException  31 RaiseException(Ex, Param)  32 ExceptionType  33 ExceptionParam
//   34 ExceptionProc       35 ExceptionPos                36 ExceptionToString(er, Param)
// The standard library registers them under their upper-case names with these numbers in Ext1.
#pragma once

#include <cstdint>

#include "engine/exec/exec.h"

namespace qova {

inline constexpr std::uint32_t kExceptionFunctionFirst = 30;
inline constexpr std::uint32_t kExceptionFunctionLast = 36;

// Runs exception function `number` on the arguments of the current call; false for a number outside
// 30 to 36 or when the result variable is missing.
bool ExceptionFunction(std::uint32_t number, Executor& exec, CellList& stack);
// The same as a host procedure, dispatching on proc.Ext1.
bool ExceptionFunctionProc(Executor& exec, RuntimeProc& proc, CellList& globals, CellList& stack);

}  // namespace qova
