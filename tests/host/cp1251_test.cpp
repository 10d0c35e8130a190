/*
 * Checks CP1251 to UTF-8 conversion both ways, that text with no CP1251 form or broken UTF-8 turns
 * into question marks, and the check that tells UTF-8 text from CP1251.
 */
#include "host/cp1251.h"

#include <gtest/gtest.h>

#include "bytes.h"

namespace qova {

// Lets tests write CP1251 expectations as u8 literals by reading the char8_t bytes as char before
// converting.
std::string test::Cp(std::u8string_view utf8) {
  return Utf8ToCp1251(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

namespace {

using test::Bytes;

TEST(Cp1251, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // All 256 bytes must come back unchanged, so no two bytes share a UTF-8 form.
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Cp1251, KnownLetters) {
  EXPECT_EQ(Cp1251ToUtf8(Bytes("CF F0 E8 E2 E5 F2 A8 B8 B9")), "Привет\u0401\u0451\u2116");
  EXPECT_EQ(Utf8ToCp1251("Ошибка"), Bytes("CE F8 E8 E1 EA E0"));
}

TEST(Cp1251, WhatHasNoPlaceBecomesQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1251("a\u4E2Db"), "a?b");      // a character outside the code page
  EXPECT_EQ(Utf8ToCp1251("a\xC3"), "a?");          // truncated sequence
  EXPECT_EQ(Utf8ToCp1251("\xC0\xAF"), "??");       // overlong form
  EXPECT_EQ(Utf8ToCp1251("\xED\xA0\x80"), "???");  // surrogate
  // Built with an explicit length so the zero byte is kept, and it must pass through.
  EXPECT_EQ(Utf8ToCp1251(std::string("\0x", 2)), std::string("\0x", 2));
}

TEST(Cp1251, LooksLikeUtf8) {
  EXPECT_TRUE(LooksLikeUtf8("writeln('Привет');"));
  EXPECT_FALSE(LooksLikeUtf8("writeln('hi');"));            // nothing to convert
  EXPECT_FALSE(LooksLikeUtf8(Bytes("CF F0 E8 E2 E5 F2")));  // CP1251 Cyrillic
  EXPECT_FALSE(LooksLikeUtf8("\xC3"));
}

}  // namespace
}  // namespace qova
