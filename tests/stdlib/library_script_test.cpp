// The standard library as scripts see it: each case is a small program and the lines it writes.
#include <gtest/gtest.h>

#include "tests/stdlib/script_runner.h"

namespace qova {
namespace {

// One script case: declarations go before begin, statements inside it, output is every Writeln
// line joined with newlines, and an empty errorText means the run must end without error.
struct ScriptCase {
  const char* name;
  const char* declarations;
  const char* statements;
  const char* output;
  const char* errorText = "";
};

// Each case is compiled and run on its own; SCOPED_TRACE tags every failure with the case name.
void RunCases(const std::vector<ScriptCase>& cases) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptRun run = RunScript(Program(c.statements, c.declarations));
    EXPECT_TRUE(run.compiled) << run.messages;
    EXPECT_TRUE(run.loaded) << run.errorText;
    // Without a loaded module nothing ran, so comparing output and error would only repeat the
    // failure.
    if (!run.loaded) continue;
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errorText, c.errorText);
  }
}

// IntToStr(-2147483647 - 1) reaches the lowest 32-bit value by subtraction; StrToInt gives -1 for
// '12x' instead of raising and reads '$ff' as 255; StrToIntDef returns its default only when
// parsing fails, so '-1' stays -1; FloatToStr always prints twelve decimals, rounding 2/3 to
// 0.666666666667; StrToFloat turns '1,5' and '' into 0.
TEST(LibraryScriptTest, Conversions) {
  RunCases({
      {"IntToStr", "", "Writeln(IntToStr(-2147483647 - 1)); Writeln(IntToStr(0));", "-2147483648\n0\n"},
      {"StrToInt", "",
       "Writeln(IntToStr(StrToInt(' 42'))); Writeln(IntToStr(StrToInt('12x'))); "
       "Writeln(IntToStr(StrToInt('$ff')));",
       "42\n-1\n255\n"},
      {"StrToIntDef", "",
       "Writeln(IntToStr(StrToIntDef('12x', 5))); Writeln(IntToStr(StrToIntDef('-1', 5)));", "5\n-1\n"},
      {"FloatToStr", "var x: Extended;",
       "Writeln(FloatToStr(1.5)); Writeln(FloatToStr(-2)); x := 2; Writeln(FloatToStr(x / 3));",
       "1.500000000000\n-2.000000000000\n0.666666666667\n"},
      {"StrToFloat", "",
       "Writeln(FloatToStr(StrToFloat('  -2.25e2'))); Writeln(FloatToStr(StrToFloat('1,5'))); "
       "Writeln(FloatToStr(StrToFloat('')));",
       "-225.000000000000\n0.000000000000\n0.000000000000\n"},
  });
}

// Copy treats index 0 like 1 ('he'), clips a count past the end ('lo' from 4) and returns empty
// past the end or for a negative count; Delete at 0 does nothing, Delete(s, 2, 2) turns 'hello'
// into 'hlo', and a count of 100 is clipped to leave 'h'; Insert appends when the position is past
// the end, prepends when it is negative and ignores an empty insert; Pos returns 0 for an empty
// needle or haystack and 4 for the first 'lo'.
TEST(LibraryScriptTest, CopyDeleteInsertPos) {
  RunCases({
      {"Copy", "",
       "Writeln(Copy('hello', 0, 2)); Writeln(Copy('hello', 4, 10)); Writeln('[' + Copy('hello', 6, 1) + "
       "']'); "
       "Writeln('[' + Copy('hello', 2, -1) + ']');",
       "he\nlo\n[]\n[]\n"},
      {"Delete", "var s: string;",
       "s := 'hello'; Delete(s, 0, 2); Writeln(s); Delete(s, 2, 2); Writeln(s); Delete(s, 2, 100); "
       "Writeln(s);",
       "hello\nhlo\nh\n"},
      {"Insert", "var s: string;",
       "s := 'abc'; Insert('XY', s, 100); Writeln(s); Insert('<', s, -3); Writeln(s); Insert('', s, 2); "
       "Writeln(s);",
       "abcXY\n<abcXY\n<abcXY\n"},
      {"Pos", "",
       "Writeln(IntToStr(Pos('', 'abc'))); Writeln(IntToStr(Pos('lo', 'hello lo'))); "
       "Writeln(IntToStr(Pos('x', '')));",
       "0\n4\n0\n"},
  });
}

// Trim removes spaces but keeps the tab; case changes touch only ASCII letters, so #224 and #192
// pass through; SetLength to -1 gives length 0; after StrSet on s, t still reads 'abc'; an
// out-of-range StrGet or s[4] ends the run, so only lines written before it appear.
TEST(LibraryScriptTest, CaseTrimLengthAndCharacters) {
  RunCases({
      {"Trim", "", "Writeln('[' + Trim('  ' + #9 + 'a b  ') + ']');", "[\ta b]\n"},
      {"Case", "", "Writeln(Uppercase('abc' + #224 + 'xyz')); Writeln(Lowercase('ABC' + #192));",
       "ABC\xE0XYZ\nabc\xC0\n"},
      {"Length", "var s: string;",
       "s := 'hello'; Writeln(IntToStr(Length(s))); SetLength(s, 2); Writeln(s); SetLength(s, -1); "
       "Writeln(IntToStr(Length(s)));",
       "5\nhe\n0\n"},
      {"StrGetStrSet", "var s, t: string;",
       "s := 'abc'; t := s; StrSet('Z', 2, s); Writeln(s); Writeln(t); Writeln(StrGet(s, 3));",
       "aZc\nabc\nc\n"},
      {"StrGetOutOfRange", "var s: string;", "s := 'abc'; Writeln(StrGet(s, 0)); Writeln('not reached');", "",
       "Out Of String Range"},
      {"Indexing", "var s: string;",
       "s := 'abc'; s[2] := 'Z'; Writeln(s[1] + s[2]); Writeln(s[4]); Writeln('not reached');", "aZ\n",
       "Out Of String Range"},
  });
}

// Padl and Padr fill with spaces up to the width and Padz with zeros, but never cut text that is
// already longer; Replicate and StringOfChar give empty text for a count of 0 or below.
TEST(LibraryScriptTest, Padding) {
  RunCases({
      {"Padl", "", "Writeln('[' + Padl('abc', 5) + ']'); Writeln(Padl('abcdef', 3));", "[  abc]\nabcdef\n"},
      {"Padr", "", "Writeln('[' + Padr('ab', 4) + ']'); Writeln(Padr('abcdef', 3));", "[ab  ]\nabcdef\n"},
      {"Padz", "", "Writeln(Padz('7', 3)); Writeln(Padz('1234', 3));", "007\n1234\n"},
      {"Replicate", "",
       "Writeln(Replicate('x', 3)); Writeln('[' + StringOfChar('-', 0) + ']'); Writeln('[' + Replicate('y', "
       "-2) + "
       "']');",
       "xxx\n[]\n[]\n"},
  });
}

// Round takes halves to the even neighbour (2.5 to 2, 3.5 to 4, -2.5 to -2); Trunc and Int cut
// towards zero; Sin of 1e30 prints 0; a rounded value of 1e19 and Sqrt(-1) both end the run with
// Floating Point Exception.
TEST(LibraryScriptTest, RealMathAndRounding) {
  RunCases({
      {"Round", "",
       "Writeln(IntToStr(Round(2.5))); Writeln(IntToStr(Round(3.5))); Writeln(IntToStr(Round(-2.5))); "
       "Writeln(IntToStr(Round(2.6)));",
       "2\n4\n-2\n3\n"},
      {"TruncInt", "", "Writeln(IntToStr(Trunc(-2.7))); Writeln(IntToStr(Int(2.9)));", "-2\n2\n"},
      {"Functions", "",
       "Writeln(FloatToStr(Pi)); Writeln(FloatToStr(Sqrt(2))); Writeln(FloatToStr(Abs(-1.5))); "
       "Writeln(FloatToStr(Sin(0))); Writeln(FloatToStr(Cos(0)));",
       "3.141592653590\n1.414213562373\n1.500000000000\n0.000000000000\n1.000000000000\n"},
      {"HugeSine", "", "Writeln(FloatToStr(Sin(StrToFloat('1e30'))));", "0.000000000000\n"},
      {"RoundOverflow", "", "Writeln(IntToStr(Round(StrToFloat('1e19')))); Writeln('not reached');", "",
       "Floating Point Exception"},
      {"SqrtOfNegative", "", "Writeln(FloatToStr(Sqrt(-1)));", "", "Floating Point Exception"},
  });
}

// VarGetType reads 0 for an unassigned or Null variant, 3 for a Longint and 1 for a string; after
// shrinking to 1 and growing to 2, a[1] reads 0 while a[0] keeps 7; Assigned is false for an empty
// string and for a procedure variable never set.
TEST(LibraryScriptTest, VariantsArraysAndAssigned) {
  RunCases({
      {"VarGetType", "var v: Variant; i: Longint;",
       "Writeln(IntToStr(Ord(VarGetType(v)))); i := 5; v := i; Writeln(IntToStr(Ord(VarGetType(v)))); "
       "v := 'abc'; Writeln(IntToStr(Ord(VarGetType(v)))); v := Null; Writeln(IntToStr(Ord(VarGetType(v))));",
       "0\n3\n1\n0\n"},
      {"ArrayLength", "type TInts = array of Longint; var a: TInts;",
       "Writeln(IntToStr(GetArrayLength(a))); SetArrayLength(a, 3); a[0] := 7; a[2] := 9; "
       "Writeln(IntToStr(GetArrayLength(a))); SetArrayLength(a, 1); Writeln(IntToStr(GetArrayLength(a))); "
       "Writeln(IntToStr(a[0])); SetArrayLength(a, 2); Writeln(IntToStr(a[1]));",
       "0\n3\n1\n7\n0\n"},
      {"Constructor", "type TInts = array of Longint; var a: TInts;",
       "a := [4, 5, 6]; Writeln(IntToStr(GetArrayLength(a)) + ' ' + IntToStr(a[2]));", "3 6\n"},
      {"Assigned", "type TProc = procedure; var s: string; p: TProc;",
       "if Assigned(s) then Writeln('set') else Writeln('empty'); s := 'x'; "
       "if Assigned(s) then Writeln('set'); if not Assigned(p) then Writeln('no procedure');",
       "empty\nset\nno procedure\n"},
  });
}

// A caught library error has ExceptionType ordinal 23 and its message as ExceptionParam;
// RaiseException's error text is just its parameter; ExceptionToString keeps the parameter only up
// to the line break; RaiseLastException with no pending error does nothing, while inside a handler
// it passes the same parameter to the outer handler.
TEST(LibraryScriptTest, Exceptions) {
  RunCases({
      {"CaughtLibraryError", "var s: string;",
       "s := 'abc'; try StrGet(s, 9); except Writeln(IntToStr(Ord(ExceptionType)) + ' ' + ExceptionParam); "
       "end; "
       "Writeln('after');",
       "23 Out Of String Range\nafter\n"},
      {"RaiseException", "", "RaiseException(erCustomError, 'abc'); Writeln('not reached');", "", "abc"},
      {"ExceptionToString", "",
       "Writeln(ExceptionToString(erCannotImport, 'FOO' + #13#10 + 'BAR')); "
       "Writeln(ExceptionToString(ErDivideByZero, ''));",
       "Cannot Import FOO\ndivide by Zero\n"},
      {"RaiseLastExceptionWithoutError", "", "RaiseLastException; Writeln('goes on');", "goes on\n"},
      {"ReRaise", "",
       "try try RaiseException(erCustomError, 'inner'); except Writeln('handled ' + ExceptionParam); "
       "RaiseLastException; end; except Writeln('outer ' + ExceptionParam); end;",
       "handled inner\nouter inner\n"},
  });
}

}  // namespace
}  // namespace qova
