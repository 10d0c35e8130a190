// Messages of procedure bodies: each script must fail (or compile) with exactly these message lines,
// "LINE:COL: " and the rendered message.
#include <gtest/gtest.h>

#include "tests/compiler/body_helpers.h"

namespace qova::test {
namespace {

// One message case: the gtest name, the whole script, whether the compile must succeed, and the
// exact message lines it must produce. The status and the messages are checked separately, so a
// case can succeed and still expect lines, as local_shadows_global does with its hint and the
// warning cases do with their warnings.
struct MessageCase {
  const char* name;
  const char* script;
  bool ok;
  // Compared whole with EXPECT_EQ, so the order and the count of lines matter: one extra hint or
  // warning fails the case, and an empty list demands that the compile reports nothing at all.
  // Each line is "LINE:COL: [Kind] : text", with LINE and COL counted from 1.
  std::vector<std::string> messages;
};

// Holds no state of its own; each instantiation below feeds it one table of MessageCase values.
class BodyMessages : public ::testing::TestWithParam<MessageCase> {};

// Runs once per table row. CompileBody declares the SYSTEM routines of body_helpers.h, so names
// such as Swap and Say resolve and their argument checks can be the subject of a case.
TEST_P(BodyMessages, Reported) {
  const MessageCase& c = GetParam();
  BodyResult r = CompileBody(c.script);
  // EXPECT rather than ASSERT, so a case that gets the status wrong still shows its messages as
  // well, which usually tells why.
  EXPECT_EQ(r.ok, c.ok);
  EXPECT_EQ(r.messages, c.messages);
}

// Turns a row into its gtest parameter name. Names must be unique within one table and use only
// letters, digits and underscores; the same name may appear in two tables, since each
// instantiation adds its own prefix.
std::string CaseName(const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; }

// Operands: names, subscripts, fields, casts.
const MessageCase kOperandCases[] = {
    {"result_in_procedure", "procedure P; begin Result := 1 end; begin end.", false,
     {"1:20: [Error] : Unknown identifier 'Result'"}},
    {"subscript_on_integer", "var x: Integer; begin x[1] := 2 end.", false,
     {"1:24: [Error] : Semicolon (';') expected"}},
    {"unknown_field", "var r: record a: Integer; end; begin r.z := 1 end.", false,
     {"1:40: [Error] : Unknown identifier ''"}},
    {"real_cast_to_integer", "var x: Integer; begin x := Longint(3.5) end.", false,
     {"1:39: [Error] : Type mismatch"}},
    {"real_cast_to_alias", "var x: Integer; begin x := INTEGER(3.5) end.", false,
     {"1:39: [Error] : Type mismatch"}},
    {"integer_cast_narrows", "var x: Byte; begin x := Byte(300) end.", true, {}},
    {"cast_stored_into_string", "var s: string; c: Byte; begin s := Longint(c) end.", false,
     {"1:36: [Error] : Type mismatch"}},
    {"cast_as_statement", "var x: Integer; begin Longint(x) end.", false, {"1:23: [Error] : Variable Expected"}},
    {"type_name_as_var_argument", "var a: Integer; begin Swap(Integer, a) end.", false,
     {"1:28: [Error] : Variable Expected"}},
    {"int64_index_out_of_range", "var a: array of Integer; begin a[4294967296] := 1 end.", false,
     {"1:44: [Error] : Type mismatch"}},
    // The local hides the global, so only the global stays unused.
    {"local_shadows_global", "var g: Integer; procedure P; var g: Integer; begin g := 1 end; begin P end.", true,
     {"1:15: [Hint] : Variable 'G' never used"}},
    {"dereference_of_non_procedural", "var x: Integer; begin x^ end.", false, {"1:24: [Error] : Type mismatch"}},
};
// Gives names such as Operands/BodyMessages.Reported/subscript_on_integer.
INSTANTIATE_TEST_SUITE_P(Operands, BodyMessages, ::testing::ValuesIn(kOperandCases), CaseName);

// Expressions and type rules.
const MessageCase kExpressionCases[] = {
    {"minus_on_integer_calculation", "var i, x: Integer; begin x := -(i + 1) end.", false,
     {"1:38: [Error] : Type mismatch"}},
    {"minus_on_real_calculation", "var r: Extended; begin r := -(r + 1) end.", true, {}},
    {"minus_on_integer_variable", "var i, x: Integer; begin x := -i end.", true, {}},
    {"double_not", "var x: Boolean; begin x := not not x end.", false, {"1:32: [Error] : Syntax error"}},
    {"parenthesised_double_not", "var x: Boolean; begin x := not (not x) end.", true, {}},
    {"string_plus_number", "var x: string; begin x := 'abc' + 5 end.", false, {"1:35: [Error] : Type mismatch"}},
    {"char_ordering", "var c1, c2: Char; f: Boolean; begin f := c1 < c2 end.", false,
     {"1:47: [Error] : Type mismatch"}},
    {"char_equality", "var c1, c2: Char; f: Boolean; begin f := c1 = c2 end.", true, {}},
    {"string_and_char", "var s: string; c: Char; begin s := s + c end.", true, {}},
    {"enumerations_only_equal", "type T = (a, b); var x, y: T; f: Boolean; begin f := x < y end.", false,
     {"1:58: [Error] : Type mismatch"}},
    {"missing_semicolon_before_until", "var x, a, b: Integer; begin repeat x := a + b until x > 1 end.", false,
     {"1:47: [Error] : Syntax error"}},
    {"two_characters_into_char", "var c: Char; begin c := 'AB' end.", false, {"1:25: [Error] : Type mismatch"}},
    {"procedure_in_expression", "var x: Integer; procedure P; begin end; begin x := P end.", false,
     {"1:52: [Error] : Type mismatch"}},
    {"unknown_name", "begin x := 1 end.", false, {"1:7: [Error] : Unknown identifier 'x'"}},
    {"end_of_text", "var x: Integer; begin x := ", false, {"1:28: [Error] : Unexpected end of file"}},
    {"folded_division_by_zero", "var x: Integer; begin x := 1 div 0 end.", false,
     {"1:36: [Error] : Divide by Zero"}},
};
// Mixes failing rows with rows that must compile silently, such as the minus on a plain variable
// or on a Real calculation, to pin the boundary of each rule from both sides.
INSTANTIATE_TEST_SUITE_P(Expressions, BodyMessages, ::testing::ValuesIn(kExpressionCases), CaseName);

// A constant Boolean operand of AND or OR: one warning, at the constant, and the compile goes on.
const MessageCase kWarningCases[] = {
    {"true_and", "var b, f: Boolean; begin f := True and b end.", true,
     {"1:31: [Warning] : \"True and\" is not needed"}},
    {"and_true", "var b, f: Boolean; begin if b and True then f := b end.", true,
     {"1:35: [Warning] : \"and True\" is not needed"}},
    {"false_and", "var b, f: Boolean; begin f := False and b end.", true,
     {"1:31: [Warning] : Calculation always evaluates to False"}},
    {"or_true", "var b, f: Boolean; begin f := b or True end.", true,
     {"1:36: [Warning] : Calculation always evaluates to True"}},
    {"false_or", "var b, f: Boolean; begin f := False or b end.", true,
     {"1:31: [Warning] : \"False or\" is not needed"}},
    {"or_false", "var b, f: Boolean; begin f := b or False end.", true,
     {"1:36: [Warning] : \"or False\" is not needed"}},
    {"xor_is_silent", "var b, f: Boolean; begin f := b xor True end.", true, {}},
};
// Every row here compiles; each AND or OR row expects exactly one warning, at the constant's
// column, and the XOR row expects none.
INSTANTIATE_TEST_SUITE_P(Warnings, BodyMessages, ::testing::ValuesIn(kWarningCases), CaseName);

// Stores and calls.
const MessageCase kCallCases[] = {
    {"comparison_into_global_variant", "var a, b, v: Variant; begin v := a < b end.", false,
     {"1:29: [Error] : Type mismatch"}},
    {"comparison_reading_global_into_it", "var g: Integer; begin g := g < 5 end.", false,
     {"1:23: [Error] : Type mismatch"}},
    {"procedure_address_of_other_type",
     "type TP = procedure(x: string); var p: TP; procedure Q(y: Integer); begin end; begin p := @Q end.", false,
     {"1:91: [Error] : Type mismatch"}},
    {"arguments_to_parameterless", "procedure P; begin end; begin P(1) end.", false,
     {"1:33: [Error] : Close round expected"}},
    {"empty_parentheses", "procedure P; begin end; begin P(); P end.", true, {}},
    {"var_argument_of_other_type", "var a: Integer; b: Byte; begin Swap(a, b) end.", false,
     {"1:41: [Error] : Type mismatch"}},
    {"literal_as_var_argument", "var a: Integer; begin Swap(a, 1) end.", false,
     {"1:31: [Error] : Identifier expected"}},
    {"constant_as_var_argument", "const K = 1; var a: Integer; begin Swap(a, K) end.", false,
     {"1:44: [Error] : Variable Expected"}},
    {"string_character_as_var_argument", "var s: string; a: Integer; begin Swap(a, s[1]) end.", false,
     {"1:42: [Error] : Variable Expected"}},
    {"missing_comma", "var a, b: Integer; begin Swap(a b) end.", false, {"1:33: [Error] : comma (',') expected"}},
    {"missing_open_round", "begin Say end.", false, {"1:11: [Error] : open round ('(')expected"}},
    {"string_character_of_two", "var s: string; begin s[2] := 'xy' end.", false, {"1:35: [Error] : Type mismatch"}},
    {"low_of_integer", "var n, x: Integer; begin x := Low(n) end.", false, {"1:36: [Error] : Type mismatch"}},
    // Enumerations have no arithmetic, constant or not: folding must not pass Low(T) off as Low(T) + 1.
    {"low_plus_one", "type T = (r, g, b); var x: T; begin x := Low(T) + 1 end.", false,
     {"1:51: [Error] : Type mismatch"}},
    {"high_of_variable", "type T = (r, g, b); var x: T; begin x := High(x) end.", true, {}},
    {"ord_of_number", "var x: Byte; begin x := Ord(5) end.", false, {"1:30: [Error] : Type mismatch"}},
    {"chr_of_string", "var c: Char; begin c := Chr('a') end.", false, {"1:32: [Error] : Type mismatch"}},
    {"assigned_of_integer", "var x: Integer; f: Boolean; begin f := Assigned(x) end.", false,
     {"1:50: [Error] : Type mismatch"}},
    {"nested_array_constructor", "var a: array of Integer; begin a := [1, [2]] end.", false,
     {"1:37: [Error] : Identifier expected"}},
    {"nil_store", "var s: string; begin s := nil end.", false, {"1:31: [Error] : Type mismatch"}},
};
// Besides the errors, empty_parentheses and high_of_variable must compile with no message, so a
// change that rejects them fails here.
INSTANTIATE_TEST_SUITE_P(Calls, BodyMessages, ::testing::ValuesIn(kCallCases), CaseName);

// Statements.
const MessageCase kStatementCases[] = {
    {"for_with_int64", "var i: Int64; begin for i := 1 to 2 do ; end.", false, {"1:27: [Error] : Type mismatch"}},
    {"for_with_char", "var i: Char; begin for i := 'a' to 'b' do ; end.", false, {"1:26: [Error] : Type mismatch"}},
    {"for_with_enumeration", "type T = (a, b); var i: T; begin for i := a to b do ; end.", false,
     {"1:40: [Error] : Type mismatch"}},
    {"for_with_variant", "var i: Variant; begin for i := 1 to 2 do ; end.", false, {"1:29: [Error] : Type mismatch"}},
    {"for_with_byte", "var i: Byte; begin for i := 1 to 2 do ; end.", true, {}},
    {"for_without_to", "var i: Integer; begin for i := 1 end.", false, {"1:34: [Error] : 'TO' expected"}},
    {"for_with_do_for_to", "var i: Integer; begin for i := 1 do ; end.", false, {"1:34: [Error] : Syntax error"}},
    {"if_on_integer", "var x: Integer; begin if x then x := 1 end.", false, {"1:26: [Error] : Type mismatch"}},
    {"if_on_variant", "var v: Variant; begin if v then v := 1 end.", true, {}},
    {"if_without_then", "var f: Boolean; begin if f f := True end.", false, {"1:28: [Error] : Syntax error"}},
    {"while_without_do", "var f: Boolean; begin while f ; end.", false, {"1:31: [Error] : 'DO' expected"}},
    {"case_without_of", "var x: Integer; begin case x 1: ; end end.", false, {"1:30: [Error] : Syntax error"}},
    {"case_value_list", "var x: Integer; begin case x of 1, 2: ; end end.", false,
     {"1:34: [Error] : colon (':') expected"}},
    {"case_else_two_statements", "var x: Integer; begin case x of 1: ; else x := 1; x := 2 end end.", false,
     {"1:51: [Error] : 'END' expected"}},
    {"variable_alone", "var x: Integer; begin x; end.", false, {"1:24: [Error] : Assignment expected"}},
    {"function_as_statement", "function F: Integer; begin Result := 1 end; begin F; end.", true, {}},
    {"exit_in_then_branch", "var x: Integer; f: Boolean; begin if f then exit else x := 1 end.", true, {}},
    {"goto_unknown", "begin goto Nowhere end.", false, {"1:12: [Error] : Unknown identifier 'Nowhere'"}},
    {"goto_into_loop", "var x: Integer; label L; begin goto L; while x < 1 do begin L: x := 1 end end.", false,
     {"1:75: [Error] : Invalid jump"}},
    {"goto_out_of_loop", "var x: Integer; label L; begin while x < 1 do begin goto L end; L: x := 1 end.", false,
     {"1:63: [Error] : Invalid jump"}},
    {"goto_inside_loop", "var x: Integer; label L; begin while x < 1 do begin L: x := 1; goto L end end.", true, {}},
    {"goto_out_of_try", "label L; begin try goto L; except end; L: end.", false,
     {"1:38: [Error] : Invalid jump"}},
    {"goto_inside_try", "label L; begin try L: goto L; except end end.", true, {}},
    {"try_without_handler", "begin try ; end end.", false, {"1:13: [Error] : Identifier expected"}},
    {"break_in_case_outside_loop", "var x: Integer; begin case x of 1: break end end.", false,
     {"1:36: [Error] : Not in a loop"}},
};
// The GOTO rows pair each rejected jump, into or out of a loop or a TRY, with one that stays
// inside and must compile.
INSTANTIATE_TEST_SUITE_P(Statements, BodyMessages, ::testing::ValuesIn(kStatementCases), CaseName);

}  // namespace
}  // namespace qova::test

namespace qova::test {
namespace {

// Expressions are read, compiled and freed recursively; their size is bounded so that no script can
// exhaust the stack, and the bound is far above what anyone writes.
TEST(BodyLimits, LongAndDeepExpressions) {
  // The chain starts with one operand and gains 1999 more, each with its operator: i = 0 appends "
  // * a", i = 1 appends " + a", and so on, so it holds 2000 operands and 1999 operators and mixes
  // both precedence levels.
  std::string chain = "var x, a: Integer; begin x := a";
  for (int i = 0; i < 1999; ++i) chain += i % 2 ? " + a" : " * a";
  // 2000 operands must still compile, so a lower bound on expression size fails this check.
  EXPECT_TRUE(CompileBody(chain + " end.").ok);
  // Two more subtractions push the chain over the bound. The prefix ends at column 31 and the 1999
  // four-character pieces end at column 8027, so column 8033 falls on the second added '-'.
  EXPECT_EQ(CompileBody(chain + " - a - a end.").messages,
            std::vector<std::string>{"1:8033: [Error] : Expression too complex"});

  // The prefix takes 30 columns, so the first '(' is at column 31 and column 131 is the 101st '(':
  // the error is reported there, far before the 5000th, and the compile stops with that single
  // message.
  const std::string nested = "var x, a: Integer; begin x := " + std::string(5000, '(') + "a" + std::string(5000, ')');
  EXPECT_EQ(CompileBody(nested + " end.").messages, std::vector<std::string>{"1:131: [Error] : Expression too complex"});
}

}  // namespace
}  // namespace qova::test
