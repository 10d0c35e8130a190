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
  ASSERT_EQ(kinds.size(), 63u);
  EXPECT_EQ(*kinds.begin(), 30);
  EXPECT_EQ(*kinds.rbegin(), 92);
}

TEST(KeywordTableTest, LookupFindsEveryKeywordAndNothingElse) {
  for (const TRTab& entry : KeywordTable) {
    TZyTokenKind kind = tkEOF;
    EXPECT_TRUE(TZyPascalParser::LookupKeyword(entry.Name, kind)) << entry.Name;
    EXPECT_EQ(kind, entry.Kind) << entry.Name;
  }
  const std::string misses[] = {"", "A", "AN", "ANDX", "BEGI", "begin", "ZZZ", "_", "IMPLEMENTATIONS"};
  for (const std::string& key : misses) {
    TZyTokenKind kind = tkEOF;
    EXPECT_FALSE(TZyPascalParser::LookupKeyword(key, kind)) << key;
  }
}

TEST(KeywordTableTest, SomeKindsByName) {
  // Codes other Parts of the engine compare directly.
  TZyTokenKind kind = tkEOF;
  ASSERT_TRUE(TZyPascalParser::LookupKeyword("BEGIN", kind));
  EXPECT_EQ(kind, 32);
  ASSERT_TRUE(TZyPascalParser::LookupKeyword("DOWNTO", kind));
  EXPECT_EQ(kind, 37);
  ASSERT_TRUE(TZyPascalParser::LookupKeyword("IMPLEMENTATION", kind));
  EXPECT_EQ(kind, 92);
  ASSERT_TRUE(TZyPascalParser::LookupKeyword("PUBLISHED", kind));
  EXPECT_EQ(kind, 72);
  ASSERT_TRUE(TZyPascalParser::LookupKeyword("AS", kind));
  EXPECT_EQ(kind, 77);
}

}  // namespace
}  // namespace qova
