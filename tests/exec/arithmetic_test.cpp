/*
 * Checks Calculate, Compare, Not and Negate case by case against tables of expected results. Each
 * case names its operands as Make factories, so its cells are built only inside the loop, into
 * that iteration's Cells. The test then runs the operation and checks three things: the boolean it
 * returns, the destination as rendered by Show, and the Executor's LastError. Operations that fail
 * must leave the destination as it was, so the expected text is often the starting value.
 */
#include "engine/exec/arithmetic.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "tests/exec/cells.h"

namespace qova::test {
namespace {

using Make = std::function<Cell*(Cells&)>;

// The lambda captures base and v by value and builds nothing until it is called. Cells::Int then
// truncates v to the width of base, so I(tcU8, 250) stores the byte 250.
Make I(std::uint8_t base, std::int64_t v) {
  return [=](Cells& c) { return c.Int(base, v); };
}
Make R(std::uint8_t base, long double v) {
  return [=](Cells& c) { return c.Real(base, v); };
}
Make S(const std::string& text) {
  return [=](Cells& c) { return c.Str(text); };
}
// Yields the content cell of a fresh variant, the operand Compare treats as Null.
Make Null() {
  return [](Cells& c) { return c.Null(); };
}

// Reals are printed with %Lg, so 0.25 gives "0.25" and 3e38 gives "3e+38". Strings come from
// ReadString and tcU32 is printed unsigned from Data.U32. Every other base goes through ReadInt64.
std::string Show(Cell* v) {
  bool ok = true;
  if (IsRealBase(v->Base())) {
    char text[64];
    std::snprintf(text, sizeof text, "%Lg", GetReal(v));
    return text;
  }
  if (IsStringBase(v->Base())) return ReadString(v, ok).Str();
  if (v->Base() == tcU32) return std::to_string(v->Data.U32);
  return std::to_string(ReadInt64(v, ok));
}

// dest and source are factories, called in that order for each case. expect is matched against
// Show(dest) after the operation.
struct CalcCase {
  Make dest;
  std::uint8_t op;
  Make source;
  std::string expect;  // the destination afterwards
  std::uint8_t error;  // reported error, 0 for none
};

TEST(Arithmetic, CalculatePerBaseType) {
  // Used by the case that divides INT32_MIN by -1, which must fail with erException and leave
  // INT32_MIN in place.
  const std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
  // Worked wraps: 250 + 10 in a U8 is 260 - 256 = 4, and 300 * 300 in an S16 is 90000 - 65536 =
  // 24464. 0xFFFFFFFF + 1 in a U32 gives 0.
  const CalcCase cases[] = {
      // Integers wrap at the destination's width.
      {I(tcU8, 250), calcAdd, I(tcS32, 10), "4", 0},
      {I(tcU32, 0xFFFFFFFF), calcAdd, I(tcU8, 1), "0", 0},
      {I(tcS16, 300), calcMul, I(tcS32, 300), "24464", 0},
      {I(tcS32, 5), calcSub, I(tcS32, 7), "-2", 0},
      // Division widens 8/16-bit destinations and divides by the whole 32-bit source.
      {I(tcS8, -7), calcDiv, I(tcS32, 2), "-3", 0},
      {I(tcS8, -7), calcMod, I(tcS32, 2), "-1", 0},
      {I(tcU8, 200), calcDiv, I(tcS32, -1), "0", 0},
      {I(tcS8, -128), calcDiv, I(tcS32, -1), "-128", 0},
      {I(tcU16, 7), calcMod, I(tcU8, 0), "7", ErDivideByZero},
      {I(tcS32, kMin32), calcDiv, I(tcS32, -1), std::to_string(kMin32), erException},
      // Shifts: left by count mod 32; right logically on the widened value.
      {I(tcS8, -128), calcShr, I(tcS32, 1), "-64", 0},
      {I(tcS32, -2), calcShr, I(tcS32, 1), "2147483647", 0},
      {I(tcU16, 1), calcShl, I(tcS32, 17), "0", 0},
      {I(tcU16, 1), calcShl, I(tcS32, 33), "2", 0},
      {I(tcU8, 0xF0), calcAnd, I(tcS32, 0x13C), "48", 0},
      {I(tcU8, 0xF0), calcXor, I(tcS32, 0xFF), "15", 0},
      {I(tcS32, 1), calcOr, S("A"), "65", 0},
      // An unreadable source counts as 0, and the mismatch is reported after the operation.
      {I(tcS32, 5), calcAdd, S("AB"), "5", ErTypeMismatch},
      {I(tcS32, 5), 10, I(tcS32, 1), "5", erInvalidOpcodeParameter},
      // Int64: all ten operations; shifts of 64 and more give 0.
      {I(tcS64, -7), calcDiv, I(tcS32, 2), "-3", 0},
      {I(tcS64, 1), calcShl, I(tcS32, 63), std::to_string(std::numeric_limits<std::int64_t>::min()), 0},
      {I(tcS64, -1), calcShr, I(tcS32, 64), "0", 0},
      {I(tcS64, -1), calcShr, I(tcS32, 1), std::to_string(std::numeric_limits<std::int64_t>::max()), 0},
      {I(tcS64, 1), calcAdd, I(tcU32, 0xFFFFFFFF), "4294967296", 0},
      {I(tcS64, 1), calcMod, I(tcS64, 0), "1", ErDivideByZero},
      // Reals: the four operations in extended precision, faults leave the destination.
      {R(tcDouble, 1), calcDiv, I(tcS32, 4), "0.25", 0},
      {R(tcExtended, 1), calcAdd, R(tcSingle, 0.5), "1.5", 0},
      {R(tcDouble, 3), calcDiv, I(tcS32, 0), "3", ErDivideByZero},
      {R(tcDouble, 0), calcDiv, R(tcDouble, 0), "0", ErMathError},
      {R(tcSingle, 3e38), calcMul, I(tcS32, 10), "3e+38", ErMathError},
      {R(tcDouble, 2), calcMod, I(tcS32, 1), "2", ErTypeMismatch},
      {R(tcDouble, 2), calcAdd, I(tcS64, 1), "2", ErTypeMismatch},
      // Strings only append.
      {S("ab"), calcAdd, I(tcU8, 67), "abC", 0},
      {S("ab"), calcAdd, S("cd"), "abcd", 0},
      {S("ab"), calcSub, S("b"), "ab", ErTypeMismatch},
      {S("ab"), calcAdd, I(tcS32, 1), "ab", ErTypeMismatch},
  };
  // Executor is declared before Cells, so Cells is destroyed first and releases its cells while
  // the Executor still exists. A fresh pair per case also keeps one case's LastError out of the
  // next.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Executor exec;
    Cells c(exec);
    Cell* dest = cases[i].dest(c);
    // Calculate must return true exactly when the case expects no error, including cases where the
    // result still changes nothing.
    EXPECT_EQ(Calculate(exec, cases[i].op, dest, cases[i].source(c)), cases[i].error == 0);
    EXPECT_EQ(Show(dest), cases[i].expect);
    EXPECT_EQ(exec.LastError, cases[i].error);
  }
}

// An array destination is refused outright with ErTypeMismatch rather than treated as an
// unreadable value.
TEST(Arithmetic, CalculateRefusesOtherDestinations) {
  Executor exec;
  Cells c(exec);
  EXPECT_FALSE(Calculate(exec, calcAdd, c.New(tcArray), c.Int(tcS32, 1)));
  EXPECT_EQ(exec.LastError, ErTypeMismatch);
}

// expect is 1 or 0 for the value written to the destination. A value of -1 means Compare must
// return false and leave the destination alone.
struct CompareCase {
  Make left;
  std::uint8_t cmp;
  Make right;
  int expect;  // 1, 0, or -1 when an error is reported
  std::uint8_t error;
};

TEST(Arithmetic, ComparePerBaseType) {
  const CompareCase cases[] = {
      {Null(), cmpEqual, Null(), 1, 0},
      {Null(), cmpNotEqual, Null(), 0, 0},
      {Null(), cmpEqual, I(tcS32, 5), 0, 0},
      {I(tcS32, 5), cmpNotEqual, Null(), 1, 0},
      {Null(), cmpLess, I(tcS32, 5), -1, ErTypeMismatch},
      // A byte against a string compares as a one-character string.
      {I(tcU8, 97), cmpEqual, S("a"), 1, 0},
      {I(tcU8, 97), cmpLess, S("ab"), 1, 0},
      // Unsigned left: unsigned comparison of the 32-bit right value.
      {I(tcU32, 0xFFFFFFFF), cmpEqual, I(tcS32, -1), 1, 0},
      {I(tcU32, 0xFFFFFFFF), cmpGreater, I(tcS32, -1), 0, 0},
      {I(tcU8, 0), cmpLess, I(tcS32, -1), 1, 0},
      {I(tcS8, -1), cmpLess, I(tcU8, 0), 1, 0},
      {I(tcS16, 7), cmpGreaterEqual, S("A"), 0, 0},
      {R(tcDouble, 1.5), cmpGreaterEqual, I(tcS32, 1), 1, 0},
      {R(tcSingle, 0.5), cmpLessEqual, R(tcExtended, 0.5), 1, 0},
      {I(tcS64, -1), cmpLess, I(tcS32, 0), 1, 0},
      // An integer left against a real right compares as numbers, at the integer's signedness.
      {I(tcS32, 1), cmpLess, R(tcDouble, 1.5), 1, 0},
      {I(tcS8, -2), cmpLess, R(tcSingle, -1.5), 1, 0},
      {I(tcU32, 0xFFFFFFFF), cmpGreater, R(tcExtended, 0), 1, 0},
      {I(tcS64, 3), cmpEqual, R(tcDouble, 3), 1, 0},
      // Strings byte by byte, unsigned; a prefix is smaller.
      {S("abc"), cmpLess, S("abd"), 1, 0},
      {S("ab"), cmpLess, S("abc"), 1, 0},
      {S("\xE0"), cmpGreater, S("a"), 1, 0},
      {S(""), cmpEqual, S(""), 1, 0},
      {S("a"), cmpEqual, I(tcU8, 97), 1, 0},
      {S("a"), cmpEqual, I(tcS32, 97), -1, ErTypeMismatch},
      {R(tcDouble, 1), cmpEqual, I(tcS64, 1), -1, ErTypeMismatch},
      {I(tcS32, 1), 6, I(tcS32, 1), -1, erInvalidOpcodeParameter},
      {Null(), 6, Null(), -1, erInvalidOpcodeParameter},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Executor exec;
    Cells c(exec);
    // 7 is neither 0 nor 1, so an untouched destination is told apart from any written result.
    Cell* dest = c.Int(tcU8, 7);  // untouched on error
    EXPECT_EQ(Compare(exec, cases[i].cmp, dest, cases[i].left(c), cases[i].right(c)), cases[i].expect >= 0);
    // On success the U8 destination holds 1 for true and 0 for false.
    EXPECT_EQ(dest->Data.U8, cases[i].expect >= 0 ? cases[i].expect : 7);
    EXPECT_EQ(exec.LastError, cases[i].error);
  }
}

// Two refusals: a string destination, and a left operand (an array) that cannot be compared.
TEST(Arithmetic, CompareNeedsAnIntegerDestinationAndAComparableLeft) {
  Executor exec;
  Cells c(exec);
  EXPECT_FALSE(Compare(exec, cmpEqual, c.Str("x"), c.Int(tcS32, 1), c.Int(tcS32, 1)));
  EXPECT_EQ(exec.LastError, ErTypeMismatch);
  // Resets LastError to ErNoError, so the second check cannot pass on the first call's error.
  exec.RaiseError(kNone, kNone, ErNoError, {});
  EXPECT_FALSE(Compare(exec, cmpEqual, c.Int(tcS32, 0), c.New(tcArray), c.New(tcArray)));
  EXPECT_EQ(exec.LastError, ErTypeMismatch);
}

// Not turns nonzero into 0 and zero into 1. Negate wraps at the cell's width: 0 - 1 in a U16 is
// 65535, and -(-128) in an S8 stays -128.
TEST(Arithmetic, NotAndNegateInPlace) {
  Executor exec;
  Cells c(exec);
  const std::pair<Make, std::string> notCases[] = {{I(tcS32, 5), "0"}, {I(tcS32, 0), "1"}, {I(tcU8, 0), "1"}};
  for (auto& [make, expect] : notCases) {
    Cell* v = make(c);
    EXPECT_TRUE(Not(exec, v));
    EXPECT_EQ(Show(v), expect);
  }
  const std::pair<Make, std::string> negateCases[] = {
      {I(tcU16, 1), "65535"}, {I(tcU8, 0), "0"}, {I(tcS8, -128), "-128"}, {R(tcDouble, 2.5), "-2.5"}};
  for (auto& [make, expect] : negateCases) {
    Cell* v = make(c);
    EXPECT_TRUE(Negate(exec, v));
    EXPECT_EQ(Show(v), expect);
  }
  // Negate refuses an S64 operand with ErTypeMismatch.
  EXPECT_FALSE(Negate(exec, c.Int(tcS64, 1)));
  EXPECT_EQ(exec.LastError, ErTypeMismatch);
  // Not refuses a real operand; only the return value is checked here.
  EXPECT_FALSE(Not(exec, c.Real(tcDouble, 0)));
}

}  // namespace
}  // namespace qova::test
