/*
 * Exercises CallNative directly against the probe library that SetUp opens with dlopen. NativeArgs
 * collects typed arguments in declaration order, and CallNative calls an address under a
 * convention number, filling the field of NativeResult that matches the requested result type. The
 * cases cover integer width and sign, mixed argument kinds under four conventions, reals of three
 * widths, and pointers. They also cover refusals and faults, stack exhaustion and C++ exceptions,
 * which must fail the call while the process goes on.
 */
#include "engine/bridge/native_call.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qova {
namespace {

class NativeCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(QOVA_PROBE_PATH, RTLD_NOW);
    // Every test needs the probe library; a failed load ends the test here and TearDown skips the
    // dlclose.
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
  }
  void* Symbol(const char* name) {
    void* address = dlsym(library_, name);
    // A missing symbol is reported but still returned as null, which CallNative then refuses.
    EXPECT_NE(address, nullptr) << name;
    return address;
  }

  void* library_ = nullptr;
};

TEST_F(NativeCallTest, IntegersKeepWidthAndSign) {
  struct Case {
    const char* function;
    NativeType type;
    std::int64_t in, out;
  };
  // Unsigned results come back zero-extended, signed ones sign-extended: 255 + 1 wraps to 0 in
  // eight bits, and -(-128) stays -128.
  const Case cases[] = {
      {"probe_u8", NativeType::kU8, 255, 0},      {"probe_s8", NativeType::kS8, -128, -128},
      {"probe_s8", NativeType::kS8, -5, 5},       {"probe_u16", NativeType::kU16, 65534, 65535},
      {"probe_s16", NativeType::kS16, 300, -300}, {"probe_u32", NativeType::kU32, 0xFFFFFFFE, 0xFFFFFFFF},
      {"probe_s32", NativeType::kS32, -7, 7},
  };
  for (const Case& c : cases) {
    NativeArgs args;
    args.AddInt(c.type, c.in);
    NativeResult result;
    ASSERT_TRUE(CallNative(Symbol(c.function), ccRegister, args, c.type, result)) << c.function;
    EXPECT_EQ(result.integer, c.out) << c.function << "(" << c.in << ")";
  }
}

TEST_F(NativeCallTest, MixedArgumentsArriveInDeclarationOrderUnderEveryConvention) {
  for (std::uint8_t convention : {ccRegister, ccPascal, ccCdecl, ccStdCall}) {
    NativeArgs args;
    args.AddInt(NativeType::kS32, 1);
    args.AddDouble(2);
    args.AddInt(NativeType::kS32, 3);
    args.AddSingle(4);
    args.AddExtended(50);
    args.AddInt(NativeType::kS64, std::int64_t{1} << 40);
    NativeResult result;
    ASSERT_TRUE(CallNative(Symbol("probe_mix"), convention, args, NativeType::kDouble, result));
    // probe_mix weighs its arguments by position: 1*1000 + 2*100 + 3*10 + 4 = 1234, plus 50/10 =
    // 5, plus c, so any reordering changes the sum.
    EXPECT_DOUBLE_EQ(result.real, 1234.0 + 5 + static_cast<double>(std::int64_t{1} << 40));
  }
}

TEST_F(NativeCallTest, RealResultsOfEachWidth) {
  NativeArgs single, real, extended;
  single.AddSingle(3);
  real.AddDouble(1.5);
  extended.AddExtended(1);
  NativeResult r1, r2, r3;
  ASSERT_TRUE(CallNative(Symbol("probe_single"), ccCdecl, single, NativeType::kSingle, r1));
  ASSERT_TRUE(CallNative(Symbol("probe_double"), ccCdecl, real, NativeType::kDouble, r2));
  ASSERT_TRUE(CallNative(Symbol("probe_extended"), ccCdecl, extended, NativeType::kExtended, r3));
  EXPECT_EQ(r1.single, 1.5f);
  EXPECT_EQ(r2.real, 4.5);
  EXPECT_EQ(r3.extended, 1.0L / 3);  // a double would lose the last bits
}

TEST_F(NativeCallTest, PointerArgumentsAndResults) {
  std::int64_t value = 0;
  NativeArgs args;
  args.AddPointer(&value);
  NativeResult result;
  ASSERT_TRUE(CallNative(Symbol("probe_set_s64"), ccStdCall, args, NativeType::kVoid, result));
  // probe_set_s64 wrote through the pointer it was given.
  EXPECT_EQ(value, -(std::int64_t{1} << 40));

  NativeArgs which;
  which.AddInt(NativeType::kS32, 1);
  ASSERT_TRUE(CallNative(Symbol("probe_greeting"), ccRegister, which, NativeType::kPointer, result));
  // Index 1 selects the probe's second text; the result comes back in the pointer field.
  EXPECT_STREQ(static_cast<const char*>(result.pointer), "world");
}

TEST_F(NativeCallTest, NothingIsCalledForANullAddressOrAnUnknownConvention) {
  NativeArgs args;
  NativeResult result;
  EXPECT_FALSE(CallNative(nullptr, ccRegister, args, NativeType::kVoid, result));
  std::int32_t v = 1;
  args.AddPointer(&v);
  // Convention 4 is refused before the call, so probe_inc does not run and v stays 1; the same
  // arguments under ccPascal then do reach it.
  EXPECT_FALSE(CallNative(Symbol("probe_inc"), 4, args, NativeType::kVoid, result));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(CallNative(Symbol("probe_inc"), ccPascal, args, NativeType::kVoid, result));
  EXPECT_EQ(v, 2);
}

// An exception that has to cross the native call; CallNative must turn it into a failed call.
std::int32_t ThrowingHostFunction(std::int32_t) {
  throw std::runtime_error("host failed");
}

TEST_F(NativeCallTest, FaultsAndExceptionsFailTheCallAndTheProcessGoesOn) {
  for (int round = 0; round < 2; ++round) {  // the trap must be armed again after it fired
    NativeArgs args;
    args.AddInt(NativeType::kS32, 1);
    NativeResult result;
    // probe_fault dereferences null and probe_recurse exhausts the stack; both must come back as
    // failures.
    EXPECT_FALSE(CallNative(Symbol("probe_fault"), ccCdecl, args, NativeType::kS32, result));
    EXPECT_FALSE(CallNative(Symbol("probe_recurse"), ccCdecl, args, NativeType::kS32, result));
    EXPECT_FALSE(CallNative(reinterpret_cast<void*>(&ThrowingHostFunction), ccRegister, args,
                            NativeType::kS32, result));
    // After every kind of failure a plain call still works: probe_s32(1) gives -1.
    ASSERT_TRUE(CallNative(Symbol("probe_s32"), ccRegister, args, NativeType::kS32, result));
    EXPECT_EQ(result.integer, -1);
  }
}

}  // namespace
}  // namespace qova
