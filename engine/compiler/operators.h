// Binary operators as the compiler numbers them. Shared by the constant evaluator and the body
// expression reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/format/module_format.h"
#include "engine/front/tokens.h"

namespace qova {

// A binary operator: the arithmetic ones carry the executor's Calculate codes, the comparisons its Compare
// codes plus boGreaterEqual.
enum BinaryOperator : uint8_t {
  boAdd = calcAdd,
  boSub = calcSub,
  boMul = calcMul,
  boDiv = calcDiv,
  boMod = calcMod,
  boShl = calcShl,
  boShr = calcShr,
  boAnd = calcAnd,
  boOr = calcOr,
  boXor = calcXor,
  boGreaterEqual = 10,
  boLessEqual = 11,
  boGreater = 12,
  boLess = 13,
  boNotEqual = 14,
  boEqual = 15,
};

constexpr bool IsComparison(uint8_t op) {
  return op >= boGreaterEqual && op <= boEqual;
}
// The Compare code of a comparison operator.
constexpr uint8_t CompareCode(uint8_t op) {
  return static_cast<uint8_t>(op - boGreaterEqual);
}
static_assert(CompareCode(boEqual) == cmpEqual && CompareCode(boGreaterEqual) == cmpGreaterEqual);

// Operator of a token, or -1. DIV is not among them: only procedure bodies accept it, as another
// spelling of "/".
inline int OperationOf(TokenKind token) {
  switch (token) {
    case tkPlus:
      return boAdd;
    case tkMinus:
      return boSub;
    case tkMultiply:
      return boMul;
    case tkDivide:
      return boDiv;
    case tkMod:
      return boMod;
    case tkShl:
      return boShl;
    case tkShr:
      return boShr;
    case tkAnd:
      return boAnd;
    case tkOr:
      return boOr;
    case tkXor:
      return boXor;
    case tkGreaterEqual:
      return boGreaterEqual;
    case tkLessEqual:
      return boLessEqual;
    case tkGreater:
      return boGreater;
    case tkLess:
      return boLess;
    case tkNotEqual:
      return boNotEqual;
    case tkEqual:
      return boEqual;
    default: return -1;
  }
}

// Precedence level of an operator: 1 binds tightest, comparisons bind loosest.
inline int LevelOf(uint8_t operation) {
  if (IsComparison(operation)) return 3;
  if (operation == boAdd || operation == boSub || operation == boOr || operation == boXor) return 2;
  return 1;
}

// Reduces an alternating list operand, operator, operand, ... (each item with an `operation` field that
// counts at the odd places) to its first item: the tightest level first, each level from left to right.
// `combine(left, op, right)` folds the three into `left`; an error it finds ends the compile.
// Both expression readers reduce through this, and the order matters: it decides which error comes
// first and the order of warnings.
template <class Items, class Combine>
void ReduceByPrecedence(Items& items, Combine combine) {
  for (int level = 1; level <= 3; ++level) {
    size_t i = 1;
    while (i + 1 < items.size()) {
      if (LevelOf(items[i].operation) != level) {
        i += 2;
        continue;
      }
      combine(items[i - 1], items[i], items[i + 1]);
      const auto at = items.begin() + static_cast<std::ptrdiff_t>(i);
      items.erase(at, at + 2);
    }
  }
}

}  // namespace qova
