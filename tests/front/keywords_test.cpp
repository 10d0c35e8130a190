/*
 * Checks the keyword table the tokenizer searches. Names must be in order and within the length
 * limit, the kinds must cover 30 to 92 with no gap, and lookup must succeed for exactly the listed
 * names.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/front/tokenizer.h"
#include "engine/front/tokens.h"

namespace qova {
namespace {

// The binary search is only right if the table is strictly sorted byte-wise.
TEST(KeywordTableTest, SortedAndCoversKinds30To92Once) {
  std::set<int> kinds;
  for (std::size_t i = 0; i < KeywordTable.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(KeywordTable[i - 1].Name, KeywordTable[i].Name) << i;
    }
    EXPECT_LE(KeywordTable[i].Name.size(), MaxKeywordLength);
    kinds.insert(KeywordTable[i].Kind);
  }
  // 63 distinct kinds, with 30 the lowest and 92 the highest, means every code from 30 to 92
  // appears (92 - 30 + 1 = 63).
  ASSERT_EQ(kinds.size(), 63u);
  EXPECT_EQ(*kinds.begin(), 30);
  EXPECT_EQ(*kinds.rbegin(), 92);
}

TEST(KeywordTableTest, LookupFindsEveryKeywordAndNothingElse) {
  for (const KeywordEntry& entry : KeywordTable) {
    TokenKind kind = tkEOF;
    EXPECT_TRUE(Tokenizer::LookupKeyword(entry.Name, kind)) << entry.Name;
    EXPECT_EQ(kind, entry.Kind) << entry.Name;
  }
  // Lookup matches exact bytes. Lowercase "begin" misses, as do the prefix "BEGI" and names with
  // extra letters such as "ANDX" or "IMPLEMENTATIONS".
  const std::string misses[] = {"", "A", "AN", "ANDX", "BEGI", "begin", "ZZZ", "_", "IMPLEMENTATIONS"};
  for (const std::string& key : misses) {
    TokenKind kind = tkEOF;
    EXPECT_FALSE(Tokenizer::LookupKeyword(key, kind)) << key;
  }
}

TEST(KeywordTableTest, SomeKindsByName) {
  // Codes other Parts of the engine compare directly.
  TokenKind kind = tkEOF;
  ASSERT_TRUE(Tokenizer::LookupKeyword("BEGIN", kind));
  EXPECT_EQ(kind, 32);
  ASSERT_TRUE(Tokenizer::LookupKeyword("DOWNTO", kind));
  EXPECT_EQ(kind, 37);
  ASSERT_TRUE(Tokenizer::LookupKeyword("IMPLEMENTATION", kind));
  EXPECT_EQ(kind, 92);
  ASSERT_TRUE(Tokenizer::LookupKeyword("PUBLISHED", kind));
  EXPECT_EQ(kind, 72);
  ASSERT_TRUE(Tokenizer::LookupKeyword("AS", kind));
  EXPECT_EQ(kind, 77);
}

}  // namespace
}  // namespace qova
