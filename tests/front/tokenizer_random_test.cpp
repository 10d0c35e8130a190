// Arbitrary bytes must never make the tokenizer read outside its text, loop, or lose its place.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/front/tokenizer.h"

namespace qova {
namespace {

// Biased towards bytes that start or end tokens, so that unfinished comments, strings and codes are
// common.
std::string RandomText(std::mt19937& rng) {
  static const std::string interesting = "(*){}/'#$.:<>=0123456789aZ_ \r\n\t!\x80\xff";
  std::uniform_int_distribution<int> length(0, 40), pick(0, 3), any(0, 255),
      some(0, static_cast<int>(interesting.size()) - 1);
  std::string text(static_cast<std::size_t>(length(rng)), ' ');
  for (char& c : text)
    c = pick(rng) == 0 ? static_cast<char>(any(rng)) : interesting[static_cast<std::size_t>(some(rng))];
  return text;
}

TEST(TokenizerRandomTest, EveryTextEndsWithinItsBytes) {
  std::mt19937 rng(20261212);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = RandomText(rng);
    SCOPED_TRACE(testing::Message() << "round " << round);
    int errors = 0;
    Tokenizer parser;
    parser.OnParserError = [&](Tokenizer&, ScanResult e, std::uint32_t pos) {
      ++errors;
      EXPECT_NE(e, teNone);
      EXPECT_LT(pos, text.size());
    };
    parser.SetText(text);
    std::uint32_t last = 0;
    std::size_t steps = 0;
    while (parser.CurrentToken() != tkEOF) {
      ASSERT_LE(++steps, text.size()) << "no progress";
      ASSERT_GE(parser.CurrentPos(), last);
      ASSERT_GT(parser.TokenLength(), 0);
      ASSERT_LE(parser.CurrentPos() + static_cast<std::size_t>(parser.TokenLength()), text.size());
      last = parser.CurrentPos() + static_cast<std::uint32_t>(parser.TokenLength());
      parser.Next();
    }
    EXPECT_LE(errors, 1);
    EXPECT_LE(parser.CurrentPos(), text.size());
  }
}

}  // namespace
}  // namespace qova
