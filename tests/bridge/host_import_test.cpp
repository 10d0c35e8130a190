/*
 * Tests how declaration strings become call descriptions and how CallNativeProc calls a native
 * function through a bound procedure record. A description holds one byte for the result and one
 * per parameter; the by-reference bytes seen here are 1. The fixture records carry the function
 * address in Ext1, the convention in Ext2 and the description in Declaration. Arguments are taken
 * from the top of the value stack with the result cell on top, while the fixture owns and releases
 * the cells. Registration is checked for duplicate names and overlong names.
 */
#include "engine/bridge/host_import.h"

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "engine/bridge/call_description.h"
#include "engine/bridge/invoke_native.h"

namespace qova {
namespace {

TEST(CallDescriptionTest, OneByteForTheResultAndOnePerParameter) {
  struct Case {
    const char* declaration;
    std::string description;
  };
  // A declaration starting with -1 gets a result byte of 0, and any other result type gets 1.
  // Parameters marked '!' get 1 and those marked '@' get 0, so "7 !A 10 !B 10 @C 7" gives 1,1,1,0.
  const Case cases[] = {
      {"-1 @USR 10 @CH 10 @TEXT_ 10 @OGRAN 7 @IDENTIF 7 @ANONIM 7 @MIN 7", std::string(8, '\0')},
      {"-1 !V 7", std::string("\0\1", 2)},
      {"10", "\1"},
      {"-1", std::string(1, '\0')},
      {"10 @SQLST 10", std::string("\1\0", 2)},
      {"7 !A 10 !B 10 @C 7", std::string("\1\1\1\0", 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildCallDescription(c.declaration), c.description) << c.declaration;
}

// Set only by the native functions, so a test can tell whether a call actually ran.
std::int32_t g_value = 0;
void StoreThrough(std::int32_t* v) {
  *v = 42;
}
void Concat(const char* a, const char* b, char** result) {
  SetNativeString(result, std::string(NativeStringView(a)) + "+" + std::string(NativeStringView(b)));
}
void SetGlobal(std::int32_t v) {
  g_value = v;
}
void SetGlobalTwice(std::int32_t v) {
  g_value = 2 * v;
}

class CallNativeProcTest : public testing::BridgeFixture {
 protected:
  // Binds a procedure record the way the loader does for a registered native function.
  RuntimeProc Bound(const void* address, std::string description, std::uint8_t convention = ccRegister) {
    RuntimeProc proc;
    proc.Imported = true;
    proc.Declaration = std::move(description);
    proc.Ext1 = reinterpret_cast<std::uintptr_t>(address);
    proc.Ext2 = convention;
    return proc;
  }
  void Push(Cell* cell) { exec.ValueStack.Add(cell); }
  // The stack is cleared without releasing its cells, since the fixture releases them itself.
  ~CallNativeProcTest() override { exec.ValueStack.Clear(); }  // the fixture owns the cells
};

TEST_F(CallNativeProcTest, VarParameterReceivesWhatTheFunctionStored) {
  Cell* below = NewInt(tcS32, -5);
  Cell* v = NewInt(tcS32, 0);
  Push(below);
  Push(v);
  // The description "\0\1" means no result and one by-reference parameter. Only the top cell v is
  // used, and `below` must stay at -5.
  RuntimeProc proc = Bound(reinterpret_cast<const void*>(&StoreThrough), std::string("\0\1", 2));
  ASSERT_TRUE(CallNativeProc(exec, proc, exec.GlobalTable, exec.ValueStack));
  EXPECT_EQ(v->Data.S32, 42);
  EXPECT_EQ(below->Data.S32, -5);
  EXPECT_EQ(v->ExtraRefs, 0u) << "the by-reference marker is gone";
}

TEST_F(CallNativeProcTest, ParametersAreTakenFromTheStackInDeclarationOrder) {
  // A caller pushes the last parameter first, then the first, then the result variable.
  Cell* result = NewString("");
  Push(NewString("second"));
  Push(NewString("first"));
  Push(result);
  // The description "\1\0\0" means a result and two by-value parameters. Concat receives "first"
  // before "second", and the result cell last.
  RuntimeProc proc = Bound(reinterpret_cast<const void*>(&Concat), std::string("\1\0\0", 3));
  ASSERT_TRUE(CallNativeProc(exec, proc, exec.GlobalTable, exec.ValueStack));
  EXPECT_EQ(Text(result), "first+second");
}

TEST_F(CallNativeProcTest, AnEmptyDescriptionOrAShortStackFailsTheCall) {
  g_value = 0;
  RuntimeProc empty = Bound(reinterpret_cast<const void*>(&SetGlobal), "");
  Push(NewInt(tcS32, 3));
  EXPECT_FALSE(CallNativeProc(exec, empty, exec.GlobalTable, exec.ValueStack));
  // This description asks for two parameters while the stack holds one. The call fails without
  // leaving the by-reference marker set and without calling SetGlobal.
  RuntimeProc tooMany = Bound(reinterpret_cast<const void*>(&SetGlobal), std::string("\0\1\0", 3));
  EXPECT_FALSE(CallNativeProc(exec, tooMany, exec.GlobalTable, exec.ValueStack));
  EXPECT_EQ(exec.ValueStack.GetItem(0)->ExtraRefs, 0u);
  EXPECT_EQ(g_value, 0);
  // The same cell with a matching description succeeds, here under ccStdCall.
  RuntimeProc right = Bound(reinterpret_cast<const void*>(&SetGlobal), std::string("\0\0", 2), ccStdCall);
  EXPECT_TRUE(CallNativeProc(exec, right, exec.GlobalTable, exec.ValueStack));
  EXPECT_EQ(g_value, 3);
}

TEST_F(CallNativeProcTest, RegisteringANameTwiceKeepsTheFirstAddress) {
  RegisterNativeProc(exec.Procs, reinterpret_cast<const void*>(&SetGlobal), "MES", ccRegister);
  // A second registration of "MES" is ignored, so only two entries exist after three calls. The
  // 300-character name is stored cut to 255 characters.
  RegisterNativeProc(exec.Procs, reinterpret_cast<const void*>(&SetGlobalTwice), "MES", ccCdecl);
  RegisterNativeProc(exec.Procs, reinterpret_cast<const void*>(&SetGlobal), std::string(300, 'N'), ccRegister);
  ASSERT_EQ(exec.Procs.RegisteredProcs.size(), 2u);
  EXPECT_EQ(exec.Procs.RegisteredProcs[0]->Ext1, reinterpret_cast<std::uintptr_t>(&SetGlobal));
  EXPECT_EQ(exec.Procs.RegisteredProcs[0]->Ext2, ccRegister);
  EXPECT_EQ(exec.Procs.RegisteredProcs[0]->Handler, &CallNativeProc);
  EXPECT_EQ(exec.Procs.RegisteredProcs[1]->Name.size(), 255u);
}

}  // namespace
}  // namespace qova
