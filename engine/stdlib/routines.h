// The host procedures behind the standard library (registered by RegisterStandardLibrary).
#pragma once

#include <cstdint>

#include "engine/exec/exec.h"

namespace qova {

// Function numbers kept in Ext1 for the numbered dispatcher. Number 9 is unused.
enum StdRoutine : std::uint32_t {
  srIntToStr = 0,
  srStrToInt = 1,
  srStrToIntDef = 2,
  srPos = 3,
  srCopy = 4,
  srDelete = 5,
  srInsert = 6,
  srStrGet = 7,
  srStrSet = 8,
  srUppercase = 10,
  srLowercase = 11,
  srTrim = 12,
  srLength = 13,
  srSetLength = 14,
  srSin = 15,
  srCos = 16,
  srSqrt = 17,
  srRound = 18,
  srTrunc = 19,
  srInt = 20,
  srPi = 21,
  srAbs = 22,
  srStrToFloat = 23,
  srFloatToStr = 24,
  srPadl = 25,
  srPadr = 26,
  srPadz = 27,
  srReplicate = 28,
  srAssigned = 29,
  srRaiseLastException = 30,
  srExceptionToString = 36,
};

// Routines 0 to 36, chosen by proc.Ext1.
bool StdNumberedProc(Executor& exec, RuntimeProc& proc, CellList& globals, CellList& stack);
// VARGETTYPE (Ext1 0) and NULL (Ext1 1).
bool StdVariantProc(Executor& exec, RuntimeProc& proc, CellList& globals, CellList& stack);
bool StdGetArrayLength(Executor& exec, RuntimeProc& proc, CellList& globals, CellList& stack);
bool StdSetArrayLength(Executor& exec, RuntimeProc& proc, CellList& globals, CellList& stack);

}  // namespace qova
