/*
 * Checks the name helpers: case folding that touches ASCII letters only, the numeric name hash,
 * and splitting a text at its first space.
 */
#include "engine/front/names.h"

#include <gtest/gtest.h>

#include <string>

namespace qova {
namespace {

using namespace std::string_literals;

TEST(NamesTest, CaseFoldingTouchesAsciiLettersOnly) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string upper = FastUppercase(all);
  const std::string lower = FastLowercase(all);
  ASSERT_EQ(upper.size(), 256u);
  ASSERT_EQ(lower.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // Only a to z and A to Z move, by 32. Every other byte, including those from 128 up, comes
    // back as it went in.
    EXPECT_EQ(upper[b], (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : c) << b;
    EXPECT_EQ(lower[b], (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : c) << b;
  }
  EXPECT_EQ(FastUppercase("Begin_1"), "BEGIN_1");
  EXPECT_EQ(FastLowercase("Begin_1"), "begin_1");
}

TEST(NamesTest, NameHash) {
  // NameHash is constexpr, so it can key compile-time tables. For two bytes, the value is the
  // first byte times 128 plus the second: "AB" = 65 * 128 + 66 = 8386.
  static_assert(NameHash("AB") == 8386, "usable at compile time");
  struct Case {
    std::string text;
    std::uint32_t hash;
  };
  const Case cases[] = {
      {"", 0},
      {"A", 65},
      {"AB", 65 * 128 + 66},
      {"ABCDE", 407953993},  // the fifth byte rotates high bits round
      {"IMPLEMENTATION", 888649111},
      {"\xff", 255},  // bytes count as unsigned
  };
  for (const Case& c : cases) EXPECT_EQ(NameHash(c.text), c.hash) << c.text;
}

TEST(NamesTest, Words) {
  struct Case {
    std::string text;
    std::string word;
    std::string rest;
  };
  // TakeFirstWord drops the word and one space after it, so "a  b" leaves " b". A leading space
  // gives an empty word, and the rest is "abc".
  const Case cases[] = {
      {"", "", ""},        {"abc", "abc", ""}, {"a b c", "a", "b c"},
      {" abc", "", "abc"}, {"a ", "a", ""},    {"a  b", "a", " b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstWord(c.text), c.word) << '"' << c.text << '"';
    std::string text = c.text;
    EXPECT_EQ(TakeFirstWord(text), c.word) << '"' << c.text << '"';
    EXPECT_EQ(text, c.rest) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace qova
