/*
 * Checks conversion between 32-bit integers and text, in decimal and $-prefixed hex. The three
 * parse calls must agree on which texts are valid, and on what each returns when a text is
 * refused.
 */
#include "engine/front/int_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace qova {
namespace {

using namespace std::string_literals;

TEST(IntTextTest, IntToText) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-5), "-5");
  EXPECT_EQ(IntToText(INT32_MAX), "2147483647");
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
}

TEST(IntTextTest, ValidTexts) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  // Leading spaces and one sign are accepted. Hex takes all 32 bits as two's complement, so
  // "$FFFFFFFF" gives -1, while decimal stops at the int32 range.
  const Case cases[] = {
      {"0", 0},
      {"123", 123},
      {"  42", 42},
      {"+8", 8},
      {"-17", -17},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"$1F", 31},
      {"$ff", 255},
      {"-$10", -16},
      {"$7FFFFFFF", INT32_MAX},
      {"$FFFFFFFF", -1},  // all 32 bits
      {"$80000000", INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToIntDef(c.text, 777), c.value) << c.text;
    EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
  }
}

TEST(IntTextTest, InvalidTexts) {
  // Trailing spaces, tabs and an embedded zero byte are all refused, so every byte of the text
  // must belong to the number.
  const std::string cases[] = {
      "",
      " ",
      "-",
      "+",
      "$",
      "-$",
      "12a",
      "1 ",
      " 1 2",
      "1.5",
      "x1",
      "--1",
      "$G",
      "2147483648",
      "-2147483649",
      "$100000000",
      "99999999999999999999",
      "1\0"s,
      "\t1",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(TextToIntDef(text, 777), 777) << '"' << text << '"';
    // -1 is also the value of "$FFFFFFFF", so only TryTextToInt's bool tells a refused text apart
    // from that one.
    EXPECT_EQ(TextToInt(text), -1) << '"' << text << '"';
    std::int32_t untouched = 5;
    EXPECT_FALSE(TryTextToInt(text, untouched));
    EXPECT_EQ(untouched, 5);
  }
}

}  // namespace
}  // namespace qova
