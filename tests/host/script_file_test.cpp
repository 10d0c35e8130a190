// Script files reach the compiler as the bot hands them on: CR LF line breaks, CP1251 bytes.
#include <gtest/gtest.h>

#include "host/cp1251.h"
#include "host/script_file.h"

namespace qova {
namespace {

TEST(ScriptFile, TextFromBytes) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"a\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\n\rb", "a\r\n\r\nb"},
      {"a\r\nb\nc\r", "a\r\nb\r\nc\r\n"},
      {"\n\r\r\n", "\r\n\r\n\r\n"},
      {"\r\n", "\r\n"},
      {"", ""},
      // UTF-8 Cyrillic becomes CP1251; the euro sign has a place there, a CJK character does not.
      {"'\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82'\n", "'\xEF\xF0\xE8\xE2\xE5\xF2'\r\n"},
      {"\xE2\x82\xAC \xD0\x81", "\x88 \xA8"},
      // A byte order mark is dropped, a file already in CP1251 is left as it is.
      {"\xEF\xBB\xBF" "begin end.", "begin end."},
      {"'\xEF\xF0\xE8\xE2\xE5\xF2'", "'\xEF\xF0\xE8\xE2\xE5\xF2'"},
      // One invalid sequence means the file is not UTF-8 at all.
      {"\xD0\xBF \xC0\x80", "\xD0\xBF \xC0\x80"},
      {"\xED\xA0\x80", "\xED\xA0\x80"},  // an encoded surrogate
      {"\xD0", "\xD0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptTextFromBytes(c.bytes), c.text) << c.bytes;
}

// Under `auto` a file is UTF-8 only when that reading is clearly right; the setting can say either way.
TEST(ScriptFile, EncodingGuessAndSetting) {
  using E = ScriptEncoding;
  const struct {
    E encoding;
    std::string bytes;
    std::string text;
  } cases[] = {
      // CP1251 text whose bytes happen to be valid UTF-8: "ВЁ" is C2 A8 (U+00A8), "Вы" C2 FB is not UTF-8
      // at all; "Р°" (D0 B0) is U+0430 and stays a guess for UTF-8 only beside other letters.
      {E::Auto, "mes('\xC2\xA8','')", "mes('\xC2\xA8','')"},
      {E::Auto, "'\xC2\xA9\xC2\xA8'", "'\xC2\xA9\xC2\xA8'"},
      {E::Auto, "'\xC3\x97'", "'\xC3\x97'"},  // "Г—" in CP1251, U+00D7 (the multiplication sign) in UTF-8
      // Real UTF-8: Cyrillic with the punctuation Russian text uses.
      {E::Auto, "'\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xE2\x80\x94 \xC2\xAB\xE2\x84\x96\xC2\xBB'",
       "'\xA8\xEB\xEA\xE0 \x97 \xAB\xB9\xBB'"},
      {E::Auto, "'caf\xC3\xA9 \xCE\xB1'", "'caf? ?'"},  // letters without a place in CP1251
      // A character of another script makes the guess fail; the setting converts it anyway.
      {E::Auto, "'\xD0\xBF \xE6\x97\xA5'", "'\xD0\xBF \xE6\x97\xA5'"},
      {E::Utf8, "'\xD0\xBF \xE6\x97\xA5'", "'\xEF ?'"},
      // A byte-order mark settles it under auto, whatever follows.
      {E::Auto, "\xEF\xBB\xBF'\xC2\xA8'", "'?'"},
      {E::Cp1251, "'\xD0\xBF\xD1\x80'", "'\xD0\xBF\xD1\x80'"},
      {E::Utf8, "'\xD0\xBF\xD1\x80'\n", "'\xEF\xF0'\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptTextFromBytes(c.bytes, c.encoding), c.text) << c.bytes;
  for (const char* name : {"auto", "CP1251", " utf-8 ", "utf8", "windows-1251"})
    EXPECT_TRUE(ParseScriptEncoding(name).has_value()) << name;
  EXPECT_FALSE(ParseScriptEncoding("koi8-r").has_value());
}

TEST(ScriptFile, Cp1251ToUtf8RoundTrip) {
  std::string all;
  for (int b = 0x80; b <= 0xFF; ++b)
    if (b != 0x98) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
  EXPECT_EQ(Cp1251ToUtf8("\xC0\xFF"), "\xD0\x90\xD1\x8F");
}

TEST(ScriptFile, UnreadableFiles) {
  std::string text, error;
  EXPECT_FALSE(ReadScriptFile("/nonexistent/dir/x.pas", text, error));
  EXPECT_NE(error.find("/nonexistent/dir/x.pas"), std::string::npos);
  EXPECT_FALSE(ReadScriptFile("/", text, error));
}

}  // namespace
}  // namespace qova
