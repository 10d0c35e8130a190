// Log lines stay one line each, whatever bytes a script or a payload brings.
#include "host/log_text.h"

#include <gtest/gtest.h>

namespace qova {
namespace {

TEST(InertLogText, ControlCharactersAreShownEscaped) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"plain text\twith a tab", "plain text\twith a tab"},
      {"\xC1\xEE\xF2 \\ 100%", "\xC1\xEE\xF2 \\ 100%"},  // CP1251 letters and a backslash untouched
      {"one\ntwo\r\nthree", "one\\ntwo\\r\\nthree"},
      {"\x1B[2Jcleared", "\\x1B[2Jcleared"},
      {std::string("zero\0byte", 9), "zero\\x00byte"},
      {"\x7F\x01\x1F", "\\x7F\\x01\\x1F"},
  };
  for (const auto& c : cases) EXPECT_EQ(InertLogText(c.in), c.out) << c.out;
  LineListSink lines;
  InertLogSink inert(lines);
  inert.LogLine("a\nb");
  EXPECT_EQ(lines.lines, std::vector<std::string>{"a\\nb"});
}

}  // namespace
}  // namespace qova
