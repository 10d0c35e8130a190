/*
 * Drives InvokeNative against host functions defined here and checks how each kind of script value
 * reaches native code. Records go as packed images, arrays as an element block plus the highest
 * index, and strings as pointers to text. Results come back by return value or through a hidden
 * argument. The host functions write what they saw into the global seen, which SetUp resets before
 * each test. A value marked by reference is written back after the call and its marker cleared,
 * and a call that cannot be mapped returns false without reaching the function.
 */
#include "engine/bridge/invoke_native.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bridge_fixture.h"
#include "engine/bridge/native_call.h"
#include "engine/bridge/native_text.h"

namespace qova {
namespace {

// What the host functions below saw, for the tests to inspect.
struct Seen {
  int calls = 0;
  std::vector<unsigned char> bytes;
  // Last pointer a host function received, so a test can tell a null block from a pointer to a
  // terminator.
  const void* address = nullptr;
  // Highest index passed alongside an array; -1 for an empty one.
  std::int32_t high = 0;
  std::string text;
};
// Global because plain host functions have no other way to report; SetUp replaces it with a fresh
// Seen.
Seen seen;

#pragma pack(push, 1)
// pack(1) makes the layout match the bridge's packed image: one byte, then the 4-byte integer, 5
// bytes in all.
struct SmallRecord {
  std::uint8_t b;
  std::int32_t i;
};
struct NamedRecord {
  const char* name;
  std::int32_t n;
};
#pragma pack(pop)

void PokeRecord(SmallRecord* r) {
  ++seen.calls;
  // Keeps the raw bytes exactly as the callee received them, before it overwrites the record.
  seen.bytes.assign(reinterpret_cast<unsigned char*>(r), reinterpret_cast<unsigned char*>(r) + sizeof *r);
  r->b = 9;
  r->i = 300;
}

void NegateShorts(std::int16_t* a, std::int32_t high) {
  ++seen.calls;
  seen.address = a;
  seen.high = high;
  // The loop is inclusive up to high, so an empty array (high -1) runs no iterations even with a
  // null block.
  for (std::int32_t i = 0; i <= high; ++i) a[i] = static_cast<std::int16_t>(-a[i]);
}

void Greet(const char* name, std::int32_t n, char** result) {
  // result is the address of the result string, which the bridge passes as a trailing argument.
  SetNativeString(result, std::string(NativeStringView(name)) + " #" + std::to_string(n));
}

void Shout(char** s) {
  SetNativeString(s, std::string(NativeStringView(*s)) + "!");
}

void RenameAll(char** items, std::int32_t high) {
  for (std::int32_t i = 0; i <= high; ++i)
    SetNativeString(&items[i], std::string(NativeStringView(items[i])) + "*");
}

void RenameRecord(NamedRecord* r) {
  seen.text = NativeStringView(r->name);
  // const_cast because the field is declared const char*; SetNativeString replaces the pointer
  // held in the image's slot.
  SetNativeString(const_cast<char**>(&r->name), "renamed");
  r->n += 1;
}

void MakeRecord(std::int32_t n, NamedRecord* out) {
  SetNativeString(const_cast<char**>(&out->name), "made");
  out->n = n;
}

std::int64_t Twice64(std::int64_t v) {
  return v * 2;
}
long double ThirdOf(long double v) {
  return v / 3;
}
const char* EchoCText(const char* s) {
  seen.address = s;
  // Returns null for an empty text, so a test can check that a null PCHAR result becomes the empty
  // string.
  return std::strlen(s) == 0 ? nullptr : s;
}
void Count() {
  ++seen.calls;
}
void AddInto(std::int32_t* a, std::int32_t* b) {
  *a += 1;
  *b += 10;
}
void PointNowhere(const char** a, std::int32_t) {
  // Points element 0 at address 16, which the bridge must refuse when it copies the PCHAR elements
  // back.
  a[0] = reinterpret_cast<const char*>(16);
}
void CountWith(std::int32_t) {
  ++seen.calls;
}

// Turns a host function pointer into the untyped address InvokeNative takes.
template <typename F>
const void* Address(F* f) {
  return reinterpret_cast<const void*>(f);
}

class InvokeNativeTest : public testing::BridgeFixture {
 protected:
  void SetUp() override { seen = Seen(); }
};

TEST_F(InvokeNativeTest, VarRecordIsPassedAsPackedImageAndCopiedBack) {
  Cell* record = New(RecordOf({tcU8, tcS32}));
  ElementAt(record, 0)->Data.U8 = 1;
  ElementAt(record, 1)->Data.S32 = 2;
  MarkByReference(record);
  ASSERT_TRUE(InvokeNative(exec, Address(&PokeRecord), nullptr, {record}, ccRegister));
  // The U8 field 1 is followed directly by the S32 2 in little-endian order, with no padding
  // between them.
  EXPECT_EQ(seen.bytes, (std::vector<unsigned char>{1, 2, 0, 0, 0}));
  EXPECT_EQ(ElementAt(record, 0)->Data.U8, 9);
  EXPECT_EQ(ElementAt(record, 1)->Data.S32, 300);
  EXPECT_FALSE(IsMarkedByReference(record));

  // By value the callee works on a copy.
  ASSERT_TRUE(InvokeNative(exec, Address(&PokeRecord), nullptr, {record}, ccRegister));
  EXPECT_EQ(ElementAt(record, 0)->Data.U8, 9);
  // The second call receives the record as the first call left it: 9, then 300 = 0x12C as the
  // bytes 44, 1, 0, 0.
  EXPECT_EQ(seen.bytes, (std::vector<unsigned char>{9, 44, 1, 0, 0}));
}

TEST_F(InvokeNativeTest, OneVariableForTwoVarParametersGoesByReferenceBothTimes) {
  Cell* x = NewInt(tcS32, 100);
  MarkByReference(x);  // the bridges mark a cell once, however often it is passed
  // Both parameters receive the address of x, so the callee's two writes add up: 100 + 1 + 10 =
  // 111.
  ASSERT_TRUE(InvokeNative(exec, Address(&AddInto), nullptr, {x, x}, ccRegister));
  EXPECT_EQ(x->Data.S32, 111);
  EXPECT_FALSE(IsMarkedByReference(x));
}

TEST_F(InvokeNativeTest, ArraysPassTheirBlockAndHighestIndex) {
  Cell* array = NewArray(tcS16, 3);
  for (std::int16_t i = 0; i < 3; ++i) ElementAt(array, i)->Data.S16 = static_cast<std::int16_t>(i + 1);

  // Unmarked, the callee negates a temporary block; high is the element count minus one, here 2.
  ASSERT_TRUE(InvokeNative(exec, Address(&NegateShorts), nullptr, {array}, ccCdecl));
  EXPECT_EQ(seen.high, 2);
  EXPECT_EQ(ElementAt(array, 2)->Data.S16, 3) << "an array by value is never copied back";

  MarkByReference(array);
  ASSERT_TRUE(InvokeNative(exec, Address(&NegateShorts), nullptr, {array}, ccCdecl));
  EXPECT_EQ(ElementAt(array, 0)->Data.S16, -1);
  EXPECT_EQ(ElementAt(array, 2)->Data.S16, -3);

  Cell* empty = NewArray(tcS16, 0);
  ASSERT_TRUE(InvokeNative(exec, Address(&NegateShorts), nullptr, {empty}, ccCdecl));
  // An empty array arrives as a null block with high -1.
  EXPECT_EQ(seen.address, nullptr);
  EXPECT_EQ(seen.high, -1);
}

TEST_F(InvokeNativeTest, ArraysOfElementsWithoutANativeWidthAreRefused) {
  // Each of these element types makes InvokeNative refuse before calling, even for an empty array,
  // so calls stays 0.
  for (std::uint8_t element : {tcPointer, tcResourcePointer, tcS64, tcRecord}) {
    Cell* array = NewArray(element, 0);
    EXPECT_FALSE(InvokeNative(exec, Address(&NegateShorts), nullptr, {array}, ccCdecl)) << int(element);
  }
  EXPECT_EQ(seen.calls, 0);
}

TEST_F(InvokeNativeTest, StringsGoInAsReferencesAndComeBackThroughTheirAddress) {
  Cell* name = NewString("bot");
  Cell* n = NewInt(tcS32, 7);
  Cell* result = NewString("old");
  // name goes in as a pointer to its text and n by value; the result string's old text "old" is
  // replaced.
  ASSERT_TRUE(InvokeNative(exec, Address(&Greet), result, {name, n}, ccRegister));
  EXPECT_EQ(Text(result), "bot #7");

  Cell* empty = NewString("");
  ASSERT_TRUE(InvokeNative(exec, Address(&Greet), result, {empty, n}, ccRegister));
  EXPECT_EQ(Text(result), " #7");

  Cell* var = NewString("hey");
  Cell* shared = NewString("");
  // shared and var now hold the same bytes. After Shout, shared still reads "hey", so writing back
  // through var must give var a new string rather than change the shared one.
  EngineStringAssign(&shared->Data.Str, var->Data.Str);  // two holders of the same bytes
  MarkByReference(var);
  ASSERT_TRUE(InvokeNative(exec, Address(&Shout), nullptr, {var}, ccStdCall));
  EXPECT_EQ(Text(var), "hey!");
  EXPECT_EQ(Text(shared), "hey");
}

TEST_F(InvokeNativeTest, StringElementsAndFieldsKeepTheirCounts) {
  Cell* array = NewArray(tcString, 2);
  EngineStringSet(&ElementAt(array, 0)->Data.Str, "a");
  MarkByReference(array);
  ASSERT_TRUE(InvokeNative(exec, Address(&RenameAll), nullptr, {array}, ccRegister));
  EXPECT_EQ(Text(ElementAt(array, 0)), "a*");
  // The unset element reaches the callee as empty text and comes back as just the appended "*".
  EXPECT_EQ(Text(ElementAt(array, 1)), "*");

  Cell* record = New(RecordOf({tcString, tcS32}));
  EngineStringSet(&ElementAt(record, 0)->Data.Str, "first");
  ASSERT_TRUE(InvokeNative(exec, Address(&RenameRecord), nullptr, {record}, ccRegister));
  EXPECT_EQ(seen.text, "first");
  // By value the callee's rename stays in the image and the field keeps its text.
  EXPECT_EQ(Text(ElementAt(record, 0)), "first");
  MarkByReference(record);
  ASSERT_TRUE(InvokeNative(exec, Address(&RenameRecord), nullptr, {record}, ccRegister));
  EXPECT_EQ(Text(ElementAt(record, 0)), "renamed");
  EXPECT_EQ(ElementAt(record, 1)->Data.S32, 1);
  // After the write-back the field's new string has exactly one holder, so no reference is leaked
  // or lost.
  EXPECT_EQ(EngineStringHeader(ElementAt(record, 0)->Data.Str)->RefCount, 1u);
}

TEST_F(InvokeNativeTest, APCharElementPointedNowhereFailsTheCall) {
  Cell* array = NewArray(tcPChar, 2);
  EngineStringSet(&ElementAt(array, 0)->Data.Str, "kept");
  MarkByReference(array);
  // The whole call fails and element 0 keeps its previous text.
  EXPECT_FALSE(InvokeNative(exec, Address(&PointNowhere), nullptr, {array}, ccCdecl));
  EXPECT_EQ(Text(ElementAt(array, 0)), "kept");
}

TEST_F(InvokeNativeTest, RecordResultIsWrittenThroughTheHiddenArgument) {
  Cell* n = NewInt(tcS32, 5);
  Cell* result = New(RecordOf({tcString, tcS32}));
  // The record result's image is passed after n, matching MakeRecord(n, out), and its fields are
  // read back afterwards.
  ASSERT_TRUE(InvokeNative(exec, Address(&MakeRecord), result, {n}, ccRegister));
  EXPECT_EQ(Text(ElementAt(result, 0)), "made");
  EXPECT_EQ(ElementAt(result, 1)->Data.S32, 5);
}

TEST_F(InvokeNativeTest, ScalarResultsOfEveryKind) {
  Cell* big = New(Type(tcS64));
  big->Data.S64 = std::int64_t{3} << 40;
  Cell* bigResult = New(Type(tcS64));
  ASSERT_TRUE(InvokeNative(exec, Address(&Twice64), bigResult, {big}, ccCdecl));
  EXPECT_EQ(bigResult->Data.S64, std::int64_t{6} << 40);

  Cell* x = New(Type(tcExtended));
  SetReal(x, 1);
  Cell* third = New(Type(tcExtended));
  ASSERT_TRUE(InvokeNative(exec, Address(&ThirdOf), third, {x}, ccRegister));
  EXPECT_EQ(GetReal(third), 1.0L / 3);

  Cell* text = NewString("abc", tcPChar);
  Cell* copy = NewString("", tcPChar);
  ASSERT_TRUE(InvokeNative(exec, Address(&EchoCText), copy, {text}, ccCdecl));
  EXPECT_EQ(Text(copy), "abc");
  // Comparing the pointers shows the result string does not share the argument's buffer.
  EXPECT_NE(copy->Data.Str, text->Data.Str) << "the result is a copy";

  Cell* emptyText = NewString("", tcPChar);
  ASSERT_TRUE(InvokeNative(exec, Address(&EchoCText), copy, {emptyText}, ccCdecl));
  EXPECT_NE(seen.address, nullptr) << "an empty PCHAR still points at a terminator";
  EXPECT_EQ(Text(copy), "") << "a null PCHAR result is the empty string";
}

TEST_F(InvokeNativeTest, ValuesWithoutNativeFormCallNothingAndLeaveNoMarker) {
  Cell* number = NewInt(tcS32, 1);
  Cell* variant = New(Type(tcVariant));
  MarkByReference(number);
  // The variant argument has no native form, so nothing is called, yet the marker on number is
  // still cleared.
  EXPECT_FALSE(InvokeNative(exec, Address(&CountWith), nullptr, {variant, number}, ccRegister));
  EXPECT_FALSE(IsMarkedByReference(number));
  EXPECT_FALSE(InvokeNative(exec, Address(&Count), variant, {}, ccRegister)) << "variant result";
  EXPECT_FALSE(InvokeNative(exec, Address(&Count), NewArray(tcS32, 0), {}, ccRegister)) << "array result";
  Cell* pchar = NewString("x", tcPChar);
  MarkByReference(pchar);
  EXPECT_FALSE(InvokeNative(exec, Address(&CountWith), nullptr, {pchar}, ccRegister)) << "VAR PCHAR";
  // 7 is not one of the known convention numbers.
  EXPECT_FALSE(InvokeNative(exec, Address(&Count), nullptr, {}, 7)) << "unknown convention";
  EXPECT_FALSE(InvokeNative(exec, nullptr, nullptr, {}, ccRegister));
  EXPECT_EQ(seen.calls, 0);
  // After all the refusals above, one valid call reaches the host function exactly once.
  EXPECT_TRUE(InvokeNative(exec, Address(&Count), nullptr, {}, ccCdecl));
  EXPECT_EQ(seen.calls, 1);
}

}  // namespace
}  // namespace qova
