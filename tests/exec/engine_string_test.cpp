#include "engine/exec/engine_string.h"

#include <gtest/gtest.h>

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
  char* ref = b.Detach();
  EngineStringUnique(&ref)[0] = 'j';
  EXPECT_EQ(a.View(), "hello");
  EXPECT_EQ(EngineStringView(ref), "jello");
  EngineStringRelease(ref);
  EXPECT_EQ(EngineStringHeader(a.Ref())->RefCount, 1u);
}

TEST(EngineString, AppendToItselfAndResize) {
  char* ref = EngineStringNew("ab");
  EngineStringAppend(&ref, EngineStringView(ref));
  EXPECT_EQ(EngineStringView(ref), "abab");
  EngineStringSetLength(&ref, 6);
  EXPECT_EQ(EngineStringView(ref), std::string_view("abab\0\0", 6));
  EngineStringSetLength(&ref, 1);
  EXPECT_EQ(EngineStringView(ref), "a");
  EngineStringSetLength(&ref, 0);
  EXPECT_EQ(ref, nullptr);
}

TEST(EngineString, ResultThroughAddressOfReference) {
  char* cell = EngineStringNew("old");
  EngineString shared("new");
  EngineStringAssign(&cell, shared.Ref());
  EXPECT_EQ(cell, shared.Ref());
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
  SetEngineStringLimit(old);
}

}  // namespace
}  // namespace qova
