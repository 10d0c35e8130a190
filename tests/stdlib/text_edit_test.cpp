/*
 * Table-driven checks of the text helpers at and beyond their bounds: each case gives the
 * arguments and the exact string or position expected. INT_MIN and INT_MAX are among the
 * arguments, so a sum of start and count is exercised at its limits.
 */
#include "engine/stdlib/text_edit.h"

#include <gtest/gtest.h>

#include <climits>

namespace qova {
namespace {

// Positions count from 1. A start of 0 or below is raised to 1 with the count kept, so {0, 2} and
// {-100, 3} both begin at the first byte. A start past the end, or a count of 0 or less, gives an
// empty result, and {5, 1} shows that position 5 is the last byte of "hello".
TEST(TextEditTest, CopyClipsEveryBound) {
  struct Case {
    std::int32_t from, count;
    const char* expected;
  };
  const Case cases[] = {
      {0, 2, "he"},
      {1, 5, "hello"},
      {4, 10, "lo"},
      {6, 1, ""},
      {5, 1, "o"},
      {-100, 3, "hel"},
      {2, -1, ""},
      {2, 0, ""},
      {INT_MIN, INT_MAX, "hello"},
      {INT_MAX, INT_MAX, ""},
      {3, INT_MAX, "llo"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CopyText("hello", c.from, c.count), c.expected) << c.from << "," << c.count;
  EXPECT_EQ(CopyText("", 1, 1), "");
}

// Unlike CopyText, a start of 0 or below, or one past the end, leaves the text as it was; only the
// count is cut at the end, so {4, 100} leaves "hel".
TEST(TextEditTest, DeleteLeavesTheTextAloneOutOfRange) {
  struct Case {
    std::int32_t from, count;
    const char* expected;
  };
  const Case cases[] = {
      {0, 2, "hello"}, {6, 1, "hello"}, {2, 0, "hello"},  {2, -3, "hello"},
      {2, 2, "hlo"},   {4, 100, "hel"}, {1, INT_MAX, ""}, {INT_MIN, 2, "hello"},
  };
  for (const Case& c : cases) {
    std::string s = "hello";
    DeleteText(s, c.from, c.count);
    EXPECT_EQ(s, c.expected) << c.from << "," << c.count;
  }
}

// The position is clamped into 1 to length plus 1. Anything past the end appends, 0 or below
// prepends, and 3 puts the piece before the third byte.
TEST(TextEditTest, InsertClampsThePosition) {
  struct Case {
    const char* piece;
    std::int32_t pos;
    const char* expected;
  };
  const Case cases[] = {
      {"XY", 100, "abcXY"}, {"XY", 4, "abcXY"}, {"XY", 3, "abXYc"},       {"XY", 1, "XYabc"},
      {"XY", -5, "XYabc"},  {"", 2, "abc"},     {"XY", INT_MIN, "XYabc"},
  };
  for (const Case& c : cases) {
    std::string s = "abc";
    InsertText(c.piece, s, c.pos);
    EXPECT_EQ(s, c.expected) << c.piece << " at " << c.pos;
  }
}

// PosText gives the 1-based start of the first match, and 0 for an empty piece, an empty text or
// no match. TrimSpaces strips only spaces, so the tab and newline stay. Padding never shortens its
// input, and a negative width or count gives the input or nothing.
TEST(TextEditTest, PosTrimAndPadding) {
  EXPECT_EQ(PosText("", "abc"), 0);
  EXPECT_EQ(PosText("b", ""), 0);
  EXPECT_EQ(PosText("lo", "hello lo"), 4);
  EXPECT_EQ(PosText("x", "hello"), 0);

  EXPECT_EQ(TrimSpaces("  \tab c \n "), "\tab c \n");
  EXPECT_EQ(TrimSpaces("    "), "");

  EXPECT_EQ(PadLeft("abc", 5, ' '), "  abc");
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadLeft("abc", -1, ' '), "abc");
  EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(ReplicateChar('z', 3), "zzz");
  EXPECT_EQ(ReplicateChar('z', 0), "");
  EXPECT_EQ(ReplicateChar('z', -4), "");
}

}  // namespace
}  // namespace qova
