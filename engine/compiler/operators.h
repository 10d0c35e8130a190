// Binary operators as the compiler numbers them: codes 0-9 are the executor's Calculate operations and
// 10-15 its Compare codes plus 10. Shared by the constant evaluator and the body expression reader.
#pragma once

#include <cstdint>

#include "engine/front/tokens.h"

namespace qova {

// Operation code of an operator token, or -1. DIV is not among them: only procedure bodies accept it,
// as another spelling of "/".
inline int OperationOf(TZyTokenKind token) {
  switch (token) {
    case tkPlus: return 0;
    case tkMinus: return 1;
    case tkMultiply: return 2;
    case tkDivide: return 3;
    case tkMod: return 4;
    case tkShl: return 5;
    case tkShr: return 6;
    case tkAnd: return 7;
    case tkOr: return 8;
    case tkXor: return 9;
    case tkGreaterEqual: return 10;
    case tkLessEqual: return 11;
    case tkGreater: return 12;
    case tkLess: return 13;
    case tkNotEqual: return 14;
    case tkEqual: return 15;
    default: return -1;
  }
}

// Precedence level of an operation code: 1 binds tightest, comparisons bind loosest.
inline int LevelOf(uint8_t operation) {
  if (operation >= 10) return 3;
  if (operation == 0 || operation == 1 || operation == 8 || operation == 9) return 2;
  return 1;
}

}  // namespace qova
