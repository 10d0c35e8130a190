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
      {"\xE2\x82\xAC \xD0\x81 \xE6\x97\xA5", "\x88 \xA8 ?"},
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
