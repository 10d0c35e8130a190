/*
 * Tests the parser that splits external text of the form function@library with an optional
 * convention, and the binding of imported procedures to symbols in shared libraries.
 * LibraryBindingTest builds RuntimeProcs whose Declaration holds import data and binds them with
 * BindLibraryProc. Through exec.Resources and a non-loading dlopen it checks that a library is
 * loaded once and released by Unload. A call through CallLibraryProc must fail once its
 * declaration has been cut short.
 */
#include "engine/bridge/library_procs.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "engine/bridge/native_call.h"

namespace qova {
namespace {

TEST(ExternalTextTest, FunctionLibraryAndConvention) {
  struct Case {
    const char* text;
    ExternalTextError error;
    const char* function;
    const char* library;
    std::uint8_t convention;
  };
  // The function ends at the first '@' (so the library may contain '@'), and the library ends at
  // the first space. What follows must be exactly one convention word, matched without regard to
  // case. With no space the convention is register; a double or trailing space is refused, and
  // text without '@' is an invalid external.
  const Case cases[] = {
      {"Beep@kernel32", ExternalTextError::kNone, "Beep", "kernel32", ccRegister},
      {"Beep@kernel32 StdCall", ExternalTextError::kNone, "Beep", "kernel32", ccStdCall},
      {"cos@libm.so.6 cdecl", ExternalTextError::kNone, "cos", "libm.so.6", ccCdecl},
      {"f@/opt/lib x/a.so pascal", ExternalTextError::kInvalidConvention, "", "", 0},
      {"f@lib PASCAL", ExternalTextError::kNone, "f", "lib", ccPascal},
      {"f@lib register", ExternalTextError::kNone, "f", "lib", ccRegister},
      {"MixedCase@a@b", ExternalTextError::kNone, "MixedCase", "a@b", ccRegister},
      {"Beep@kernel32  stdcall", ExternalTextError::kInvalidConvention, "", "", 0},
      {"Beep@kernel32 fastcall", ExternalTextError::kInvalidConvention, "", "", 0},
      {"Beep@kernel32 ", ExternalTextError::kInvalidConvention, "", "", 0},
      {"kernel32", ExternalTextError::kInvalidExternal, "", "", 0},
      {"", ExternalTextError::kInvalidExternal, "", "", 0},
  };
  for (const Case& c : cases) {
    ExternalTarget target;
    ASSERT_EQ(ParseExternalText(c.text, target), c.error) << c.text;
    if (c.error != ExternalTextError::kNone) continue;
    EXPECT_EQ(target.FunctionName, c.function) << c.text;
    EXPECT_EQ(target.LibraryName, c.library) << c.text;
    EXPECT_EQ(target.Convention, c.convention) << c.text;
  }
  ExternalTarget target;
  // A zero byte inside the text makes it an invalid external, even though an '@' follows.
  EXPECT_EQ(ParseExternalText(std::string("f\0g@lib", 7), target), ExternalTextError::kInvalidExternal);
}

class LibraryBindingTest : public testing::BridgeFixture {
 protected:
  static std::string ImportData(std::string_view library, std::string_view function) {
    // "dll:", the library and the function, each followed by a zero byte, then a fixed three-byte
    // tail reused unchanged by every test.
    return "dll:" + std::string(library) + '\0' + std::string(function) + '\0' + std::string("\2\1\0", 3);
  }
  RuntimeProc& Proc(std::string_view library, std::string_view function) {
    auto proc = std::make_unique<RuntimeProc>();
    proc->Imported = true;
    proc->Declaration = ImportData(library, function);
    procs_.push_back(std::move(proc));
    return *procs_.back();
  }
  int LoadedLibraries() const {
    int count = 0;
    // Loaded libraries are the executor's resources whose release handler is FreeLoadedDll.
    for (const OwnedResource& r : exec.Resources) count += r.Handler == &FreeLoadedDll;
    return count;
  }
  static bool ProbeIsLoaded() {
    // RTLD_NOLOAD returns a handle only if the library is already in the process and never loads
    // it; the dlclose gives back the reference this check took.
    void* handle = dlopen(QOVA_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
  }

  std::vector<std::unique_ptr<RuntimeProc>> procs_;
};

TEST_F(LibraryBindingTest, OneLibraryIsLoadedOnceAndReleasedWithTheExecutor) {
  // Precondition: nothing else in the process has the probe loaded, or the unload check at the end
  // could not pass.
  ASSERT_FALSE(ProbeIsLoaded());
  RuntimeProc& first = Proc(QOVA_PROBE_PATH, "probe_s32");
  RuntimeProc& second = Proc(QOVA_PROBE_PATH, "probe_u8");
  ASSERT_TRUE(BindLibraryProc(exec, first, 0));
  ASSERT_TRUE(BindLibraryProc(exec, second, 0));
  EXPECT_EQ(LoadedLibraries(), 1);
  // Two functions of one library share one loaded resource but get different Ext1 values.
  EXPECT_NE(first.Ext1, second.Ext1);
  EXPECT_EQ(first.Handler, &CallLibraryProc);
  EXPECT_TRUE(ProbeIsLoaded());
  exec.Unload();
  EXPECT_EQ(LoadedLibraries(), 0);
  // Unload releases the executor's resources, which here is the only hold on the probe library.
  EXPECT_FALSE(ProbeIsLoaded());
}

TEST_F(LibraryBindingTest, MissingLibraryOrSymbolRefusesTheBinding) {
  EXPECT_FALSE(BindLibraryProc(exec, Proc("libqova-no-such-library.so", "f"), 0));
  EXPECT_EQ(LoadedLibraries(), 0);
  EXPECT_FALSE(BindLibraryProc(exec, Proc(QOVA_PROBE_PATH, "probe_no_such_function"), 0));
  RuntimeProc& malformed = Proc("", "");
  // The library name is not followed by its terminating zero, so no function name can be read.
  malformed.Declaration = std::string("dll:") + QOVA_PROBE_PATH;  // no terminating zero
  EXPECT_FALSE(BindLibraryProc(exec, malformed, 0));
}

TEST_F(LibraryBindingTest, CallWithATruncatedDescriptionFails) {
  RuntimeProc& proc = Proc(QOVA_PROBE_PATH, "probe_s32");
  ASSERT_TRUE(BindLibraryProc(exec, proc, 0));
  // Binding succeeded first; the declaration is then cut by two bytes of its tail, so only the
  // call itself can find the fault.
  proc.Declaration = ImportData(QOVA_PROBE_PATH, "probe_s32").substr(0, proc.Declaration.size() - 2);
  exec.ValueStack.Add(NewInt(tcS32, 1));
  EXPECT_FALSE(CallLibraryProc(exec, proc, exec.GlobalTable, exec.ValueStack));
  // Leaves the fixture's value stack empty whatever the failed call left on it.
  exec.ValueStack.Clear();
}

}  // namespace
}  // namespace qova
