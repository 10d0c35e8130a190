/*
 * Checks the list of byte strings: in-order add, set and delete, and out-of-range calls that do
 * nothing. It also checks that bytes are kept exactly, that references stay valid while the list
 * grows, and that copies are independent.
 */
#include "engine/front/string_list.h"

#include <gtest/gtest.h>

#include <string>

namespace qova {
namespace {

using namespace std::string_literals;

TEST(StringListTest, AddGetSetDelete) {
  StringList list;
  list.Add("one");
  list.Add("two");
  list.Add("three");
  list.Set(1, "TWO");
  list.Delete(0);
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Get(0), "TWO");
  EXPECT_EQ(list.Get(1), "three");
}

TEST(StringListTest, OutOfRangeIsIgnored) {
  StringList list;
  // Get out of range returns an empty string instead of failing, even on an empty list.
  EXPECT_EQ(list.Get(0), "");
  list.Add("x");
  list.Set(1, "y");
  list.Delete(1);
  list.Delete(static_cast<std::uint32_t>(-1));
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Get(0), "x");
  EXPECT_EQ(list.Get(static_cast<std::uint32_t>(-1)), "");
}

// Engine strings are bytes: zeros and CP1251 letters must come back unchanged.
TEST(StringListTest, KeepsEveryByte) {
  StringList list;
  // The s suffix builds a std::string that holds every byte; a plain literal would end at the
  // embedded zero.
  const std::string bytes = "a\0b\xcf\xf0\xe8\xe2\xe5\xf2\xff"s;
  list.Add(bytes);
  list.Add("");
  EXPECT_EQ(list.Get(0), bytes);
  EXPECT_EQ(list.Get(1), "");
}

TEST(StringListTest, EntriesKeepTheirAddressWhileTheListGrows) {
  StringList list;
  list.Add("first");
  const std::string& first = list.Get(0);
  for (int i = 0; i < 1000; ++i) list.Add(std::to_string(i));
  EXPECT_EQ(first, "first");
  // Get returns a reference that still points at the same string after 1000 more adds, so entries
  // are not moved as the list grows.
  EXPECT_EQ(&first, &list.Get(0));
  EXPECT_EQ(list.Get(1000), "999");
}

TEST(StringListTest, CopiesAreIndependent) {
  StringList list;
  for (int i = 0; i < 50; ++i) list.Add(std::to_string(i));
  StringList copy(list);
  copy.Set(0, "changed");
  list.Delete(49);
  EXPECT_EQ(list.Get(0), "0");
  EXPECT_EQ(copy.Get(0), "changed");
  EXPECT_EQ(copy.Count(), 50u);

  StringList assigned;
  assigned.Add("old");
  // Assignment replaces the old entry rather than appending to it: the count is 50, not 51.
  assigned = copy;
  EXPECT_EQ(assigned.Count(), 50u);
  StringList moved;
  moved.Add("old");
  moved = std::move(assigned);
  EXPECT_EQ(moved.Get(49), "49");
  moved.Clear();
  EXPECT_EQ(moved.Count(), 0u);
}

}  // namespace
}  // namespace qova
