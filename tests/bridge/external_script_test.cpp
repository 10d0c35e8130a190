// Scripts calling native code: functions of the probe library and of the system's libraries through
// EXTERNAL declarations, and host functions imported by address.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/bridge/host_import.h"
#include "engine/bridge/library_procs.h"
#include "engine/compiler/compiler.h"
#include "tests/stdlib/script_runner.h"

namespace qova {
namespace {

// `name` declared as EXTERNAL in the probe library with the given convention keyword (none: default).
std::string Probe(std::string_view header, std::string_view function, std::string_view keyword = "cdecl") {
  // Builds "<header> external '<function>@<probe path> <keyword>';". For example, ("procedure p;",
  // "probe_x", "stdcall") gives "procedure p; external 'probe_x@<path> stdcall';" on its own line.
  std::string text = std::string(header) + " external '" + std::string(function) + "@" + QOVA_PROBE_PATH;
  // An empty keyword leaves the convention out, so the test exercises the default.
  if (!keyword.empty()) text += " " + std::string(keyword);
  return text + "';\n";
}

// The compiler hands each EXTERNAL declaration to DeclareExternalProc, and the executor gets the
// library import handlers before the script is loaded.
ScriptHooks ExternalHooks() {
  ScriptHooks hooks;
  hooks.prepareCompiler = [](Compiler& c) { c.OnExternalDeclaration = &DeclareExternalProc; };
  hooks.registerProcs = [](Executor& exec) { RegisterLibraryImports(exec.Procs); };
  return hooks;
}

ScriptRun RunExternal(std::string_view declarations, std::string_view statements) {
  return RunScript(Program(statements, declarations), ExternalHooks());
}

// The ASSERTs stop the test when the compile or the load fails, printing the compiler messages or
// the load error instead of a misleading output mismatch.
void ExpectOutput(const ScriptRun& run, std::string_view output) {
  ASSERT_TRUE(run.compiled) << run.messages;
  ASSERT_TRUE(run.loaded) << run.errorText;
  EXPECT_EQ(run.errorText, "");
  EXPECT_EQ(run.output, output);
}

// The keywords are written in mixed case ("CDECL", "StdCall") to check that they are matched
// without regard to case.
TEST(ExternalScriptTest, IntegersOfEveryWidthUnderEachConventionKeyword) {
  const std::string declarations =
      Probe("function probe_u8(v: Byte): Byte;", "probe_u8", "") +
      Probe("function probe_s8(v: ShortInt): ShortInt;", "probe_s8", "register") +
      Probe("function probe_u16(v: Word): Word;", "probe_u16", "pascal") +
      Probe("function probe_s16(v: SmallInt): SmallInt;", "probe_s16", "CDECL") +
      Probe("function probe_u32(v: Cardinal): Cardinal;", "probe_u32", "StdCall") +
      Probe("function probe_s32(v: Longint): Longint;", "probe_s32", "stdcall") +
      Probe("function probe_s64(v: Int64; factor: Longint): Int64;", "probe_s64") + "var big: Int64;\n";
  // The expected text includes a byte result of 0 for 255, and an Int64 result that only fits
  // after div 1000. The 3000000000 held in big exceeds 32 bits, so a value cut to 32 bits would
  // not print 3000000.
  ExpectOutput(RunExternal(declarations,
                           "Writeln(IntToStr(probe_u8(255))); Writeln(IntToStr(probe_s8(-5))); "
                           "Writeln(IntToStr(probe_u16(65534))); Writeln(IntToStr(probe_s16(300))); "
                           "Writeln(IntToStr(probe_u32(41))); Writeln(IntToStr(probe_s32(-7))); "
                           "big := probe_s64(1000000000, 3); big := big div 1000; Writeln(IntToStr(big));"),
               "0\n5\n65535\n-300\n42\n7\n3000000\n");
}

TEST(ExternalScriptTest, RealsAndMixedArguments) {
  const std::string declarations =
      Probe(
          "function probe_mix(a: Longint; x: Double; b: Longint; y: Single; z: Extended; c: Int64): Double;",
          "probe_mix") +
      Probe("function probe_single(v: Single): Single;", "probe_single") +
      Probe("function probe_extended(v: Extended): Extended;", "probe_extended");
  // Longint, Double, Single, Extended and Int64 arguments are interleaved so that a wrong slot or
  // width for any one of them changes the printed sum.
  ExpectOutput(RunExternal(declarations,
                           "Writeln(FloatToStr(probe_mix(1, 2, 3, 4, 50, 6))); "
                           "Writeln(FloatToStr(probe_single(3))); Writeln(FloatToStr(probe_extended(1)));"),
               "1245.000000000000\n1.500000000000\n0.333333333333\n");
}

TEST(ExternalScriptTest, VarParametersStringsAndPChars) {
  const std::string declarations =
      Probe("procedure probe_inc(var v: Longint);", "probe_inc") +
      Probe("procedure probe_scale(var v: Double; factor: Longint);", "probe_scale") +
      Probe("procedure probe_set_byte(var v: Byte);", "probe_set_byte") +
      Probe("function probe_count(s: string; c: Char): Longint;", "probe_count") +
      Probe("function probe_greeting(which: Longint): PChar;", "probe_greeting") +
      "var i: Longint; d: Double; b: Byte;\n";
  // b is never assigned before probe_set_byte, so the 200 can only come from the native write. An
  // empty string passed to probe_count gives 0, and a PChar result of probe_greeting(5) prints as
  // nothing between the brackets.
  ExpectOutput(
      RunExternal(declarations,
                  "i := 41; probe_inc(i); Writeln(IntToStr(i)); d := 1.5; probe_scale(d, 4); "
                  "Writeln(FloatToStr(d)); probe_set_byte(b); Writeln(IntToStr(b)); "
                  "Writeln(IntToStr(probe_count('banana', 'a'))); Writeln(IntToStr(probe_count('', 'a'))); "
                  "Writeln(probe_greeting(1)); Writeln('[' + probe_greeting(5) + ']');"),
      "42\n6.000000000000\n200\n3\n0\nworld\n[]\n");
}

TEST(ExternalScriptTest, NativeWritesIntoAPCharReachNoOtherVariable) {
  const std::string declarations = Probe("procedure probe_upcase(s: PChar);", "probe_upcase") +
                                   "type TRec = record p: PChar; end;\n" +
                                   Probe("procedure probe_upcase_rec(var r: TRec);", "probe_upcase_rec") +
                                   "var a, b: string; p, q: PChar; r: TRec;\n";
  // Only r.p, reached through a var record parameter, is expected to change. The writes through p
  // and b must leave a, b, p and q all reading "hello!".
  ExpectOutput(
      RunExternal(declarations,
                  "a := 'hello'; a := a + '!'; b := a; p := b; q := p; probe_upcase(p); probe_upcase(b); "
                  "r.p := q; probe_upcase_rec(r); "
                  "Writeln(a); Writeln(b); Writeln(p); Writeln(q); Writeln(r.p);"),
      "hello!\nhello!\nhello!\nhello!\nHELLO!\n");
}

TEST(ExternalScriptTest, RecordsAndArrays) {
  const std::string declarations =
      "type TProbe = record small: Byte; number: Longint; real: Double; name: string; end;\n"
      "TInts = array of Longint; TShorts = array of SmallInt; TReals = array of Double; TTexts = array of "
      "string;\n"
      "TNames = array of PChar;\n" +
      Probe("function probe_record_sum(r: TProbe): Longint;", "probe_record_sum") +
      Probe("procedure probe_record_bump(var r: TProbe);", "probe_record_bump") +
      Probe("function probe_array_sum(a: TInts): Longint;", "probe_array_sum") +
      Probe("procedure probe_array_double(var a: TInts);", "probe_array_double") +
      Probe("procedure probe_array_negate16(a: TShorts);", "probe_array_negate16") +
      Probe("function probe_array_sum_double(a: TReals): Double;", "probe_array_sum_double") +
      Probe("function probe_array_total_length(a: TTexts): Longint;", "probe_array_total_length") +
      Probe("function probe_record_make(n: Longint): TProbe;", "probe_record_make") +
      Probe("procedure probe_array_name(var a: TNames);", "probe_array_name") +
      "var r: TProbe; a: TInts; s: TShorts; d: TReals; t: TTexts; n: TNames;\n";
  // s is still empty when passed to probe_array_sum, giving 0. probe_array_negate16 takes s by
  // value, so s[0] still prints 5. t[1] is left empty, so the total length is 2 + 0 + 3 = 5. n[1]
  // is set to 'keep?' before the call to check that probe_array_name overwrites it.
  ExpectOutput(
      RunExternal(
          declarations,
          "r.small := 1; r.number := 20; r.real := 300.7; r.name := 'aaa'; "
          "Writeln(IntToStr(probe_record_sum(r))); probe_record_bump(r); "
          "Writeln(IntToStr(r.small) + ' ' + IntToStr(r.number) + ' ' + FloatToStr(r.real) + ' ' + r.name); "
          "SetArrayLength(a, 3); a[0] := 1; a[1] := 2; a[2] := 3; Writeln(IntToStr(probe_array_sum(a))); "
          "probe_array_double(a); Writeln(IntToStr(a[2])); Writeln(IntToStr(probe_array_sum(s))); "
          "SetArrayLength(s, 1); s[0] := 5; probe_array_negate16(s); Writeln(IntToStr(s[0])); "
          "SetArrayLength(d, 2); d[0] := 0.25; d[1] := 0.5; Writeln(FloatToStr(probe_array_sum_double(d))); "
          "SetArrayLength(t, 3); t[0] := 'ab'; t[2] := 'cde'; "
          "Writeln(IntToStr(probe_array_total_length(t))); "
          "r := probe_record_make(8); Writeln(IntToStr(r.small) + ' ' + IntToStr(r.number) + ' ' + "
          "FloatToStr(r.real) + ' ' + r.name); "
          "SetArrayLength(n, 3); n[1] := 'keep?'; probe_array_name(n); Writeln(n[0] + ' ' + n[1] + ' ' + "
          "n[2]);"),
      "324\n2 40 -300.700000000000 aaa\n6\n6\n0\n5\n0.750000000000\n5\n8 80 2.000000000000 aaa\neven odd "
      "even\n");
}

TEST(ExternalScriptTest, SystemLibraries) {
  // The system libraries are named by soname. strlen has no convention keyword and relies on the
  // default, and strlen of an empty PChar is expected to be 0.
  ExpectOutput(RunExternal("function abs(v: Longint): Longint; external 'abs@libc.so.6 cdecl';\n"
                           "function strlen(s: PChar): Longint; external 'strlen@libc.so.6';\n"
                           "function cos(x: Double): Double; external 'cos@libm.so.6 cdecl';\n"
                           "var p: PChar;\n",
                           "Writeln(IntToStr(abs(-12))); p := 'hello'; Writeln(IntToStr(strlen(p))); "
                           "p := ''; Writeln(IntToStr(strlen(p))); Writeln(FloatToStr(cos(0)));"),
               "12\n5\n0\n1.000000000000\n");
}

TEST(ExternalScriptTest, ImportsThatCannotBeBoundFailTheLoad) {
  ScriptRun missingLibrary =
      RunExternal("procedure nothing; external 'nothing@libqova-missing.so';\n", "Writeln('never called');");
  // The script compiles but the load fails, so no statement runs and the output stays empty.
  ASSERT_TRUE(missingLibrary.compiled) << missingLibrary.messages;
  EXPECT_FALSE(missingLibrary.loaded);
  EXPECT_EQ(missingLibrary.errorText, "Cannot Import dll:libqova-missing.so");
  EXPECT_EQ(missingLibrary.output, "");

  ScriptRun missingSymbol = RunExternal(Probe("procedure probe_missing;", "probe_missing"), "");
  EXPECT_FALSE(missingSymbol.loaded);
  // A symbol missing from a library that does exist reports the same message, naming the library
  // path.
  EXPECT_EQ(missingSymbol.errorText, std::string("Cannot Import dll:") + QOVA_PROBE_PATH);
}

TEST(ExternalScriptTest, CallsThatCannotBeMadeFailWithCouldNotCallProc) {
  ScriptRun variant =
      RunExternal(Probe("function probe_s32(v: Variant): Longint;", "probe_s32") + "var v: Variant;\n",
                  "v := 1; Writeln(IntToStr(probe_s32(v))); Writeln('not reached');");
  // The Variant argument fails the call, and the error ends the run before either Writeln prints.
  EXPECT_EQ(variant.errorText, "Could not call proc");
  EXPECT_EQ(variant.output, "");

  // A fault and an abort() inside the library fail the call the script can catch, and the run goes on.
  for (const char* name : {"probe_fault", "probe_abort"}) {
    ScriptRun fault = RunExternal(
        Probe(std::string("function ") + name + "(v: Longint): Longint;", name),
        std::string("try ") + name + "(1); except Writeln(ExceptionToString(ExceptionType, '')); end;" +
            " try " + name + "(1); except Writeln('again'); end;");
    EXPECT_EQ(fault.errorText, "") << name;
    EXPECT_EQ(fault.output, "Could not call proc\nagain\n") << name;
  }
}

TEST(ExternalScriptTest, MalformedExternalTextsFailTheCompile) {
  struct Case {
    const char* external;
    const char* message;
  };
  // A text with no '@' is an invalid external. A doubled space before the keyword and an unknown
  // keyword are both invalid conventions. Each message is followed by an empty error line.
  const Case cases[] = {
      {"kernel32", "[Error] : Invalid External\n[Error] : \n"},
      {"Beep@kernel32  stdcall", "[Error] : Invalid Calling Convention\n[Error] : \n"},
      {"Beep@kernel32 fastcall", "[Error] : Invalid Calling Convention\n[Error] : \n"},
  };
  for (const Case& c : cases) {
    ScriptRun run =
        RunExternal(std::string("procedure Beep2(freq, dur: Longint); external '") + c.external + "';\n", "");
    EXPECT_FALSE(run.compiled) << c.external;
    EXPECT_EQ(run.messages, c.message) << c.external;
  }
}

// Host functions as the bot writes them: plain functions taking engine strings and filling results.
void ImportTest(const char* s1, std::int32_t s2, std::int32_t s3, char** result) {
  // Parameters arrive in declaration order with the result pointer last, and the result is written
  // through SetNativeString. For example, ('x', 1, -2) gives "x 1 -2 - OK!".
  SetNativeString(result, std::string(NativeStringView(s1)) + " " + std::to_string(s2) + " " +
                              std::to_string(s3) + " - OK!");
}
void AddTo(std::int32_t* total, std::int32_t amount) {
  *total += amount;
}
void Answer(char** result) {
  // A function with no parameters receives only the result pointer.
  SetNativeString(result, "forty-two");
}

TEST(ExternalScriptTest, HostFunctionsImportedByAddress) {
  ScriptHooks hooks;
  // The compiler learns the Pascal signatures, and the executor binds the same functions by
  // address under upper-case names.
  hooks.declare = [](Compiler& c) {
    DeclareNativeFunction(c, "function ImportTest(S1: string; s2,s3:Longint): string;");
    DeclareNativeFunction(c, "procedure AddTo(var total: Longint; amount: Longint);");
    DeclareNativeFunction(c, "function Answer: string");
  };
  hooks.registerProcs = [](Executor& exec) {
    RegisterNativeProc(exec.Procs, reinterpret_cast<const void*>(&ImportTest), "IMPORTTEST", ccRegister);
    RegisterNativeProc(exec.Procs, reinterpret_cast<const void*>(&AddTo), "ADDTO", ccRegister);
    RegisterNativeProc(exec.Procs, reinterpret_cast<const void*>(&Answer), "ANSWER", ccRegister);
  };
  ScriptRun run = RunScript(
      Program("Writeln(ImportTest('x', 1, -2)); t := 40; AddTo(t, 2); Writeln(IntToStr(t)); Writeln(Answer);",
              "var t: Longint;"),
      hooks);
  ExpectOutput(run, "x 1 -2 - OK!\n42\nforty-two\n");
}

}  // namespace
}  // namespace qova
