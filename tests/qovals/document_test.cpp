// Positions between the compiler's text (CP1251, CR LF) and the editor's (UTF-8, any line breaks,
// UTF-16 columns).
#include "tools/qovals/document.h"

#include <gtest/gtest.h>

namespace qova::lsp {
namespace {

struct Case {
  const char* name;
  const char* text;
  const char* marker;      // a byte sequence of the compiler's text to find
  Position position;       // where the editor has it
};

TEST(Document, PositionsBothWays) {
  const Case cases[] = {
      {"ascii", "ab\ncd x", "x", {1, 3}},
      {"cr lf", "ab\r\ncd x", "x", {1, 3}},
      {"cr alone", "ab\rcd x", "x", {1, 3}},
      {"mixed breaks", "a\r\n\n\rb x", "x", {3, 2}},
      {"cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8 x", "x", {0, 4}},        // "При x"
      // Text the bot's reader does not take for UTF-8 (an emoji is not expected in a script) keeps its
      // bytes: the compiler's columns count bytes, the protocol's UTF-16 units.
      {"astral", "\xF0\x9F\x98\x80 x", "x", {0, 3}},                   // U+1F600 takes two units
      {"cyrillic kept", "\xD0\x9F\xD1\x80\xD0\xB8 \xF0\x9F\x98\x80 x", "x", {0, 7}},
      {"byte order mark", "\xEF\xBB\xBF" "ab x", "x", {0, 3}},
  };
  for (const Case& c : cases) {
    const Document document(c.text);
    const std::size_t offset = document.CompilerText().find(c.marker);
    ASSERT_NE(offset, std::string::npos) << c.name;
    const Position position = document.ToPosition(static_cast<std::uint32_t>(offset));
    EXPECT_EQ(position.line, c.position.line) << c.name;
    EXPECT_EQ(position.character, c.position.character) << c.name;
    EXPECT_EQ(document.ToOffset(c.position), offset) << c.name;
  }
}

TEST(Document, OutOfRangePositionsAreClamped) {
  const Document document("ab\ncd");
  EXPECT_EQ(document.ToOffset({0, 99}), 2u);   // end of line 0, before its CR LF
  EXPECT_EQ(document.ToOffset({9, 0}), 6u);    // end of text ("ab\r\ncd")
  EXPECT_EQ(document.ToPosition(999).line, 1u);
  // Half of a surrogate pair is not a character: the position stays before it. Converted (the byte
  // order mark makes it UTF-8 to the reader), the emoji is one byte; kept, four.
  const Document converted("\xEF\xBB\xBF\xF0\x9F\x98\x80x");
  EXPECT_EQ(converted.CompilerText(), "?x");
  EXPECT_EQ(converted.ToOffset({0, 1}), 0u);
  EXPECT_EQ(converted.ToOffset({0, 2}), 1u);
  const Document kept("\xF0\x9F\x98\x80x");
  EXPECT_EQ(kept.ToOffset({0, 1}), 0u);
  EXPECT_EQ(kept.ToOffset({0, 2}), 4u);
  EXPECT_EQ(kept.ToPosition(2).character, 2u);  // inside the emoji: past it
}

}  // namespace
}  // namespace qova::lsp
