/*
 * Exercises the engine's reference-counted strings. An empty string is represented by nullptr,
 * copies share one buffer until one of them is made unique, and appends and length changes work in
 * place through the address of the reference. Growth is charged to the active MemoryBudget, and a
 * global length limit throws std::bad_alloc, leaving the string unchanged in both cases.
 */
#include "engine/exec/engine_string.h"

#include <gtest/gtest.h>

#include <new>

#include "engine/exec/memory_manager.h"

namespace qova {
namespace {

TEST(EngineString, EmptyIsNullAndTextIsTerminated) {
  EXPECT_EQ(EngineStringNew(""), nullptr);
  EngineString s("abc");
  EXPECT_EQ(s.Size(), 3u);
  EXPECT_EQ(s.Ref()[3], '\0');
  EXPECT_EQ(EngineStringLength(nullptr), 0u);
  EXPECT_STREQ(EngineStringCStr(nullptr), "");
}

TEST(EngineString, CopiesShareUntilWritten) {
  EngineString a("hello");
  EngineString b = a;
  EXPECT_EQ(a.Ref(), b.Ref());
  EXPECT_EQ(EngineStringHeader(a.Ref())->RefCount, 2u);
  // Detach hands b's reference over as a raw pointer, so the count stays 2 until
  // EngineStringUnique gives ref its own copy.
  char* ref = b.Detach();
  EngineStringUnique(&ref)[0] = 'j';
  EXPECT_EQ(a.View(), "hello");
  EXPECT_EQ(EngineStringView(ref), "jello");
  // Releasing the private copy leaves a as the sole holder.
  EngineStringRelease(ref);
  EXPECT_EQ(EngineStringHeader(a.Ref())->RefCount, 1u);
}

TEST(EngineString, AppendToItselfAndResize) {
  char* ref = EngineStringNew("ab");
  // The appended text is a view into ref's own buffer, so the append must read it before the
  // buffer can move.
  EngineStringAppend(&ref, EngineStringView(ref));
  EXPECT_EQ(EngineStringView(ref), "abab");
  // Growing pads with zero bytes, shrinking truncates, and length 0 frees the string and nulls the
  // reference.
  EngineStringSetLength(&ref, 6);
  EXPECT_EQ(EngineStringView(ref), std::string_view("abab\0\0", 6));
  EngineStringSetLength(&ref, 1);
  EXPECT_EQ(EngineStringView(ref), "a");
  EngineStringSetLength(&ref, 0);
  EXPECT_EQ(ref, nullptr);
}

// A string held alone grows where it is while it stays in its block; it still costs the run what
// making the longer copy would, and one held twice is copied.
TEST(EngineString, AppendKeepsOtherHoldersAndChargesAsACopy) {
  char* a = EngineStringNew("ab");
  char* b = a;
  EngineStringAddRef(b);
  EngineStringAppend(&a, "cd");
  EXPECT_EQ(EngineStringView(a), "abcd");
  EXPECT_EQ(EngineStringView(b), "ab");
  EngineStringRelease(b);

  MemoryBudget budget;
  // One byte below the cost of holding the 4- and 5-character footprints together, so making the
  // longer copy must fail.
  budget.SetLimit(EngineStringFootprint(4) + EngineStringFootprint(5) - 1);
  ASSERT_TRUE(budget.Charge(EngineStringFootprint(4)));  // what `a` holds
  {
    // Appends inside this scope are charged to budget.
    MemoryBudgetScope scope(&budget);
    // The failed append leaves both the text and the budget's usage untouched.
    EXPECT_THROW(EngineStringAppend(&a, "e"), std::bad_alloc);
    EXPECT_EQ(EngineStringView(a), "abcd");
    EXPECT_EQ(budget.Used(), EngineStringFootprint(4));
    budget.SetLimit(EngineStringFootprint(4) + EngineStringFootprint(5));
    EngineStringAppend(&a, "e");
    EXPECT_EQ(EngineStringView(a), "abcde");
    // Usage ends at the 5-character footprint alone, so the old footprint was returned.
    EXPECT_EQ(budget.Used(), EngineStringFootprint(5));
  }
  EngineStringRelease(a);
}

TEST(EngineString, ResultThroughAddressOfReference) {
  char* cell = EngineStringNew("old");
  EngineString shared("new");
  EngineStringAssign(&cell, shared.Ref());
  EXPECT_EQ(cell, shared.Ref());
  // Self-assignment must not release the string before re-adding it.
  EngineStringAssign(&cell, cell);  // assigning a string to itself keeps it
  EXPECT_EQ(EngineStringView(cell), "new");
  EngineStringSet(&cell, "");
  EXPECT_EQ(cell, nullptr);
}

TEST(EngineString, LongerThanTheLimitThrows) {
  std::size_t old = EngineStringLimit();
  SetEngineStringLimit(4);
  char* ref = EngineStringNew("abc");
  EXPECT_THROW(EngineStringAppend(&ref, "de"), std::bad_alloc);
  EXPECT_EQ(EngineStringView(ref), "abc");  // unchanged
  EngineStringRelease(ref);
  // The limit is global, so it is restored for later tests.
  SetEngineStringLimit(old);
}

}  // namespace
}  // namespace qova
