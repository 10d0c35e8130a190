// Procedure bodies compiled and run: each script prints through Writeln and the printed lines are
// compared. Running the code catches what comparing bytes cannot: a store that reaches the wrong cell,
// a temporary numbered one slot off, a jump that leaves the stack unbalanced.
//
// Needs the executor and the standard library, so it is its own executable (compiler_run_tests),
// not part of compiler_tests.

#include <gtest/gtest.h>

#include <string>

#include "engine/compiler/compiler.h"
#include "engine/exec/exec.h"
#include "engine/exec/stack_access.h"
#include "engine/stdlib/standard_library.h"

namespace qova {
namespace {

// Host handler for the script's Writeln. It reads the string argument from the top of the stack
// (index Count() - 1, the only argument Writeln takes) and appends it plus "\n" to the std::string
// whose address CompileAndRun stored as the proc's Ext1. Returning true lets the run continue.
bool WritelnProc(Executor&, RuntimeProc& proc, CellList&, CellList& stack) {
  std::string text;
  GetStackString(stack, stack.Count() - 1, text);
  *reinterpret_cast<std::string*>(proc.Ext1) += text + "\n";
  return true;
}

// The printed lines, then "error: " and the compiler's first message or the run-time error, if any.
std::string CompileAndRun(const std::string& script) {
  Compiler compiler;
  // The hook runs for SYSTEM and for each used unit. Any other unit is accepted with no
  // declarations. For SYSTEM, Writeln is declared ahead of the standard library, and the library's
  // result decides whether the unit is accepted.
  compiler.OnUseUnit = [](Compiler& c, const std::string& unit) {
    if (unit != "SYSTEM") return true;
    c.DeclareFunction("procedure Writeln(s: string);");
    return DeclareStandardLibrary(c);
  };
  std::string module;
  // A failed compile and a failed GetModule take the same path, so a case expecting an error needs
  // no module.
  if (!compiler.Compile(script) || !compiler.GetModule(module)) {
    const CompilerMessage* m = nullptr;
    // The loop overwrites m at each mkError message, so the one reported is the last error in the
    // list. With no error message the text becomes "no message".
    for (uint32_t i = 0; i < compiler.MessageCount(); ++i)
      if (compiler.GetMessage(i)->kind == mkError) m = compiler.GetMessage(i);
    return "error: " + (m ? MessageToString(*m) : std::string("no message"));
  }
  std::string output;
  Executor exec;
  // The output string's address rides along as the proc's extra value and is cast back in
  // WritelnProc. The string is a local that outlives Run. The name is given in upper case, the
  // form the compiler uses for declared names.
  exec.Procs.RegisterProc("WRITELN", WritelnProc, reinterpret_cast<std::uintptr_t>(&output));
  RegisterStandardLibrary(exec.Procs);
  // A load failure still returns whatever was printed so far (nothing yet) followed by the
  // loader's error text.
  if (!exec.LoadModule(module)) return output + "error: " + ErrorToText(exec.LastError, exec.LastErrorParam);
  exec.Run();
  // A run-time error is appended after the lines printed before it, so a case checks both how far
  // the script got and why it stopped.
  if (exec.LastError != ErNoError) output += "error: " + ErrorToText(exec.LastError, exec.LastErrorParam);
  return output;
}

// One parameterized case. name becomes the gtest test name through CaseName, so it must be unique
// within an instantiation and use only letters, digits and underscores. output is the whole
// expected text, each line ending in "\n".
struct RunCase {
  const char* name;
  const char* script;
  const char* output;
};

class BodyRun : public ::testing::TestWithParam<RunCase> {};

// The whole printed text is compared at once, so a missing, extra or reordered line fails the
// case.
TEST_P(BodyRun, Prints) { EXPECT_EQ(CompileAndRun(GetParam().script), GetParam().output); }

std::string CaseName(const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; }

// Stores into variables, elements and fields, checked by their printed values. With a=2, b=3, c=4:
// a + b * c - 1 = 13, (a + b) * c = 20, 1 - 20 = -19. In element_read_by_its_own_calculation, a[1]
// := 1 - 20 = -19, then i := 2 * -19 = -38. In element_behind_pointer, a[2] := 1 + 5 = 6, then
// a[1] := -6. In the Variant case, 1 < 2 prints 1, and a := 3 < 2 overwrites a with 0.
const RunCase kStores[] = {
    {"arithmetic_and_precedence",
     "var x, a, b, c: Integer; begin a := 2; b := 3; c := 4; x := a + b * c; x := x - 1;\n"
     "Writeln(IntToStr(x)); x := (a + b) * c; Writeln(IntToStr(x)); x := 1 - x; Writeln(IntToStr(x)) end.",
     "13\n20\n-19\n"},
    {"comparison_into_boolean_and_not",
     "var a, b: Integer; f: Boolean; begin a := 1; b := 2; f := a < b; if f then Writeln('lt');\n"
     "f := not (a > b); if f then Writeln('not gt'); f := not f; if not f then Writeln('flipped') end.",
     "lt\nnot gt\nflipped\n"},
    {"strings_and_chars",
     "var s: string; c: Char; begin s := 'ab'; c := 'c'; s := s + c; s := 'x' + s;\n"
     "Writeln(s); c := s[2]; s[1] := c; Writeln(s + Chr(33)) end.",
     "xabc\naabc!\n"},
    {"element_read_by_its_own_calculation",
     "var a: array of Integer; i: Integer; begin a := [10, 20, 30]; i := 1; a[i] := 1 - a[i];\n"
     "i := 2 * a[i]; Writeln(IntToStr(a[1]) + ' ' + IntToStr(i)) end.",
     "-19 -38\n"},
    {"element_behind_pointer",
     "var a: array of Integer; i: Integer; begin a := [1, 2, 3]; i := 0; a[i + 2] := a[0] + 5;\n"
     "a[i + 1] := -a[i + 2]; Writeln(IntToStr(a[1]) + ' ' + IntToStr(a[2])) end.",
     "-6 6\n"},
    {"nested_records_and_arrays",
     "type TIn = record c, d: Integer; end; TR = record a: Integer; b: TIn; s: string; end;\n"
     "var r: TR; arr: array of TR; begin r.b.d := 7; r.s := 'r'; SetArrayLength(arr, 2);\n"
     "arr[1].b.c := 42; arr[1].s := 'q'; Writeln(r.s + IntToStr(r.b.d) + arr[1].s + IntToStr(arr[1].b.c)) end.",
     "r7q42\n"},
    {"variant_local_takes_comparison",
     "procedure P; var v, a, b: Variant; begin a := 1; b := 2; v := a < b; Writeln(IntToStr(v));\n"
     "a := 3; a := a < b; Writeln(IntToStr(a)) end;\n"
     "begin P end.",
     "1\n0\n"},
};
// The "Stores" prefix yields names such as Stores/BodyRun.Prints/arithmetic_and_precedence.
INSTANTIATE_TEST_SUITE_P(Stores, BodyRun, ::testing::ValuesIn(kStores), CaseName);

// Calls and parameters. Sq(3) + Sq(4) = 25, then Add2 makes 27, and Sq(5) = 25 fits in a Byte. In
// the var-element case, a[1] = 6 + 2 = 8 and a[0] = 5 + 2 = 7. For the negation case, a[1] :=
// -F(5) = -5; then N(a[2]) runs 3 → -3 → -F(-3) + 0 = 3 → -F(3) = -3. For High(TC), Ord is 2 and
// Low's is 0, giving "20".
const RunCase kCalls[] = {
    {"functions_and_var_parameters",
     "function Sq(k: Integer): Integer; begin Result := k * k end;\n"
     "procedure Add2(var k: Integer); begin k := k + 2 end;\n"
     "var x: Integer; b: Byte; begin x := Sq(3) + Sq(4); Add2(x); b := Sq(5); Writeln(IntToStr(x) + ' ' + IntToStr(b)) end.",
     "27 25\n"},
    {"var_parameter_reaches_element_behind_pointer",
     "procedure Add2(var k: Integer); begin k := k + 2 end;\n"
     "var a: array of Integer; i: Integer; begin a := [5, 6]; i := 0; Add2(a[i + 1]); Add2(a[i]);\n"
     "Writeln(IntToStr(a[0]) + ' ' + IntToStr(a[1])) end.",
     "7 8\n"},
    {"result_into_element_behind_pointer",
     "function Sq(k: Integer): Integer; begin Result := k * k end;\n"
     "var a: array of Integer; i: Integer; begin a := [0, 0, 0]; i := 1; a[i + 1] := Sq(i + 2);\n"
     "Writeln(IntToStr(a[2])) end.",
     "9\n"},
    {"var_parameter_as_index",
     "var a, b: array of Integer; i: Integer;\n"
     "procedure P(var k: Integer); begin Writeln(IntToStr(a[k])) end;\n"
     "begin a := [10, 20, 30]; b := [0, 2]; i := 0; P(b[i + 1]) end.",
     "30\n"},
    {"negation_through_pointers",
     "function F(k: Integer): Integer; begin Result := k end;\n"
     "procedure N(var k: Integer); begin k := -k; k := -F(k) + 0; k := -F(k) end;\n"
     "var a: array of Integer; i: Integer; begin a := [1, 2, 3]; i := 0; a[i + 1] := -F(5); N(a[i + 2]);\n"
     "Writeln(IntToStr(a[1]) + ' ' + IntToStr(a[2])) end.",
     "-5 -3\n"},
    {"recursion", "function F(n: Integer): Integer; begin if n <= 1 then Result := 1 else Result := n * F(n - 1) end;\n"
     "begin Writeln(IntToStr(F(6))) end.",
     "720\n"},
    {"procedural_values",
     "type TF = function(x: Integer): Integer; var p: TF;\n"
     "function Twice(y: Integer): Integer; begin Result := y * 2 end;\n"
     "begin p := @Twice; if Assigned(p) then Writeln(IntToStr(p^(21))) end.",
     "42\n"},
    {"low_high_ord",
     "type TC = (Red, Green, Blue); var c: TC; ch: Char; begin c := High(TC); ch := 'e';\n"
     "if Ord(ch) = 101 then Writeln('e'); Writeln(IntToStr(Ord(c)) + IntToStr(Ord(Low(TC)))) end.",
     "e\n20\n"},
};
INSTANTIATE_TEST_SUITE_P(Calls, BodyRun, ::testing::ValuesIn(kCalls), CaseName);

// Loop and jump statements. for_final_values pins the counter after each loop: 6 after 1..5 (sum
// 15), 1 after an empty 1 to 0, and 0 after 3 downto 1. With n re-read each pass, i=1 makes n 2
// and i=2 makes n 1, then 3 > 1 ends the loop, giving "3 1". In continue_in_each_loop: repeat adds
// 10 once, while adds 1 for n=4 and n=6, for adds 100 for i=1, 3 and 4, totalling 312.
const RunCase kStatements[] = {
    {"for_final_values",
     "var i, s: Integer; begin s := 0; for i := 1 to 5 do s := s + i; Writeln(IntToStr(s) + ' ' + IntToStr(i));\n"
     "for i := 1 to 0 do s := 0; Writeln(IntToStr(i)); for i := 3 downto 1 do ; Writeln(IntToStr(i)) end.",
     "15 6\n1\n0\n"},
    {"for_limit_evaluated_each_pass",
     "var i, n: Integer; begin n := 3; for i := 1 to n do n := n - 1; Writeln(IntToStr(i) + ' ' + IntToStr(n)) end.",
     "3 1\n"},
    {"continue_in_each_loop",
     "var i, n, w: Integer; begin n := 0; w := 0;\n"
     "repeat n := n + 1; if n < 3 then continue; w := w + 10; until n >= 3;\n"
     "while n < 6 do begin n := n + 1; if n = 5 then continue; w := w + 1 end;\n"
     "for i := 1 to 4 do begin if i = 2 then continue; w := w + 100 end;\n"
     "Writeln(IntToStr(n) + ' ' + IntToStr(w)) end.",
     "6 312\n"},
    {"break_leaves_case_inside_loop",
     "var x, y: Integer; begin x := 0; y := 0;\n"
     "while true do begin x := x + 1; case x of 3: break; 1: continue end; y := y + 1 end;\n"
     "Writeln(IntToStr(x) + ' ' + IntToStr(y)) end.",
     "3 1\n"},
    {"case_on_strings_and_else",
     "var s: string; x: Integer; begin s := 'b'; case s of 'a': Writeln('A'); 'b': Writeln('B') end;\n"
     "x := 7; case x of 1: Writeln('one') else Writeln('other') end; case x of 1: Writeln('none') end end.",
     "B\nother\n"},
    {"try_except_and_finally",
     "var n, x: Integer; begin n := 0; try x := 1 div n; Writeln('not here'); except Writeln('caught') end;\n"
     "try x := 5; finally Writeln('finally') end;\n"
     "try try x := 1 div n; finally Writeln('inner') end; except Writeln('outer') end end.",
     "caught\nfinally\ninner\nouter\n"},
    {"goto_backwards",
     "var n: Integer; label L; begin n := 0; L: n := n + 1; if n < 4 then goto L; Writeln(IntToStr(n)) end.",
     "4\n"},
    {"exit_from_procedure",
     "procedure P(n: Integer); begin if n > 1 then exit; Writeln('small') end; begin P(5); P(1) end.",
     "small\n"},
};
// break_leaves_case_inside_loop: x=1 continues before y grows, x=2 adds 1 to y, x=3 breaks out of
// the loop, not just the case, giving "3 1".
INSTANTIATE_TEST_SUITE_P(Statements, BodyRun, ::testing::ValuesIn(kStatements), CaseName);

}  // namespace
}  // namespace qova
