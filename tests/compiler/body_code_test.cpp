// Code shapes of procedure bodies: the instruction sequences that the executor relies on, for stores,
// calls, built-ins and every statement. Each case lists the main body's code in the format of
// body_helpers.h.
#include <gtest/gtest.h>

#include "tests/compiler/body_helpers.h"

namespace qova::test {
namespace {

struct ShapeCase {
  const char* name;
  const char* script;
  std::vector<std::string> code;  // of the main body
};

class BodyShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(BodyShape, MainBodyCode) {
  const ShapeCase& c = GetParam();
  BodyResult r = CompileBody(c.script);
  ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
  EXPECT_EQ(CodeOf(r), c.code);
}

// The store table: plain values, calculations through the destination, a calculation that reads its
// own destination through a temporary, a comparison into a Boolean, NOT in place, and no code at all
// for x := x.
const ShapeCase kStores[] = {
    {"constant", "var x: Integer; begin x := 5 end.", {"Assign g0, 5:t0", "Return"}},
    {"calculation_into_destination", "var x, a, b, c: Integer; begin x := a + b * c end.",
     {"Assign g0, g1", "PushType t0", "Assign s1, g2", "Calc mul s1, g3", "Calc add g0, s1", "Pop", "Return"}},
    {"reads_own_destination", "var x: Integer; begin x := x + 1 end.",
     {"PushType t0", "Assign s1, g0", "Calc add s1, 1:t0", "Assign g0, s1", "Pop", "Return"}},
    {"comparison_into_boolean", "var a, b: Integer; f: Boolean; begin f := a < b end.",
     {"Compare < g2, g0, g1", "Return"}},
    {"not_in_place", "var x: Integer; begin x := not x end.", {"Not g0", "Return"}},
    {"self_assignment", "var x: Integer; begin x := x end.", {"Return"}},
    {"negated_calculation", "var a, b, f: Boolean; begin f := not (a and b) end.",
     {"Assign g2, g0", "Calc and g2, g1", "Not g2", "Return"}},
    // A comparison whose result goes into a Variant local changes the local's stack type first.
    {"comparison_into_variant_local",
     "var a, b: Variant; procedure P; var v: Variant; begin v := a < b end; begin P end.",
     {"Call 1", "Return"}},
    // A cast to the destination's own type is one unchecked store.
    {"cast_to_destination_type", "var x: Longint; c: Byte; begin x := Longint(c) end.",
     {"Assign g0, g1", "Return"}},
    {"char_from_one_character_string", "var c: Char; begin c := 'A' end.", {"Assign g0, 65:t0", "Return"}},
};
INSTANTIATE_TEST_SUITE_P(Stores, BodyShape, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BodyShapeProc, ComparisonIntoVariantLocalSetsStackType) {
  BodyResult r = CompileBody("var a, b: Variant; procedure P; var v: Variant; begin v := a < b end; begin P end.");
  ASSERT_TRUE(r.ok);
  // Variant is t0; the local's prologue, then the comparison through a Boolean temporary; Longint enters
  // the module for the new stack type.
  EXPECT_EQ(CodeOf(r, 1), (std::vector<std::string>{"PushType t0", "PushType t1", "Compare < s2, g0, g1",
                                                     "SetStackType t2, 1", "Assign s1, s2", "Pop", "Return"}));
}

// Calls: the result place, arguments from the last to the first, the pops in argument order.
const ShapeCase kCalls[] = {
    {"result_through_temporary",
     "var x, a: Integer; b: Byte; function F(p: Integer; q: Byte): Byte; begin Result := q end;\n"
     "begin x := F(a, b) end.",
     {"PushType t1", "PushType t1", "Assign s2, g2", "PushType t0", "Assign s3, g1", "PushVar s1", "Call 1", "Pop",
      "Pop", "Pop", "Assign g0, s1", "Pop", "Return"}},
    {"result_into_destination",
     "var y: Byte; a: Integer; b: Byte; function F(p: Integer; q: Byte): Byte; begin Result := q end;\n"
     "begin y := F(a, b) end.",
     {"PushType t0", "Assign s1, g2", "PushType t1", "Assign s2, g1", "PushVar g0", "Call 1", "Pop", "Pop", "Pop",
      "Return"}},
    {"function_as_statement", "function F: Integer; begin Result := 1 end; begin F end.",
     {"PushType t0", "PushVar s1", "Call 1", "Pop", "Pop", "Return"}},
    {"var_arguments", "var a, b: Integer; begin Swap(a, b) end.",
     {"PushVar g1", "PushVar g0", "Call 1", "Pop", "Pop", "Return"}},
    // An element behind a pointer, for a script procedure: the pointer stays in the argument's place
    // after PushVar is popped, and the callee follows it.
    {"var_argument_through_pointer",
     "procedure P(var x, y: Integer); begin end;\n"
     "var a: array of Integer; i, b: Integer; begin P(a[i + 1], b) end.",
     {"PushVar g2", "PushType t2", "SetPointer s2, g0", "PushType t3", "Assign s3, g1", "Calc add s3, 1:t0",
      "SetPointer s2, s2[s3]", "Pop", "PushVar s2", "Pop", "Call 1", "Pop", "Pop", "Return"}},
    // A result element behind a pointer is prepared before the arguments, so that its pointer lies
    // below them, and released after them.
    {"result_into_element_behind_pointer",
     "function F(k: Integer): Integer; begin Result := k end;\n"
     "var a: array of Integer; i: Integer; begin a[i + 1] := F(i) end.",
     {"PushType t2", "SetPointer s1, g0", "PushType t3", "Assign s2, g1", "Calc add s2, 1:t0",
      "SetPointer s1, s1[s2]", "Pop", "PushType t0", "Assign s2, g1", "PushVar s1", "Call 1", "Pop", "Pop", "Pop",
      "Return"}},
    {"string_character_read", "var s: string; c: Char; begin c := s[2] end.",
     {"PushType t2", "Assign s1, 2:t2", "PushVar g0", "PushVar g1", "Call 1", "Pop", "Pop", "Pop", "Return"}},
    {"string_character_write", "var s: string; begin s[2] := 'x' end.",
     {"PushVar g0", "PushType t1", "Assign s2, 2:t1", "PushType t2", "Assign s3, 120:t2", "Call 1", "Pop", "Pop",
      "Pop", "Return"}},
};
INSTANTIATE_TEST_SUITE_P(Calls, BodyShape, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// Operands: elements reached directly, through a pointer temporary, and flattened record fields.
const ShapeCase kOperands[] = {
    {"element_with_index_variable", "var x: Integer; a: array of Integer; i: Integer; begin x := a[i] end.",
     {"Assign g0, g1[g2]", "Return"}},
    {"element_with_computed_index", "var x: Integer; a: array of Integer; i: Integer; begin x := a[i + 1] end.",
     {"PushType t2", "SetPointer s1, g1", "PushType t3", "Assign s2, g2", "Calc add s2, 1:t0",
      "SetPointer s1, s1[s2]", "Pop", "Assign g0, s1", "Pop", "Return"}},
    {"nested_record_field",
     "type TIn = record c, d: Integer; end; TOut = record a: Integer; b: TIn; end;\n"
     "var x: Integer; r: TOut; begin x := r.b.d end.",
     {"Assign g0, g1[2]", "Return"}},
    {"negated_element_leaves_element", "var x: Integer; a: array of Integer; begin x := -a[1] end.",
     {"PushType t0", "Assign s1, g1[1]", "Negate s1", "Assign g0, s1", "Pop", "Return"}},
    {"array_constructor",
     "var a: array of Integer; begin a := [1, 2] end.",
     {"PushType t1", "PushType t0", "Assign s2, 2:t0", "PushVar s1", "Call 1", "Pop", "Pop", "Assign s1[0], 1:t0",
      "Assign s1[1], 2:t0", "Assign g0, s1", "Pop", "Return"}},
    {"procedure_address",
     "type TP = procedure(x: Integer); var p: TP; procedure Q(y: Integer); begin end; begin p := @Q end.",
     {"Assign g0, 1:t1", "Return"}},
    {"procedure_variable_call",
     "type TF = function(x: Integer): Integer; var p: TF; r: Integer;\n"
     "function Q(y: Integer): Integer; begin Result := y end; begin p := @Q; r := p^(3) end.",
     {"Assign g0, 1:t1", "PushType t0", "Assign s1, 3:t0", "PushVar g1", "CallVar g0", "Pop", "Pop", "Return"}},
};
INSTANTIATE_TEST_SUITE_P(Operands, BodyShape, ::testing::ValuesIn(kOperands),
                         [](const auto& info) { return std::string(info.param.name); });

// Places that the element operands cannot reach in one step, where the code has to keep a place put:
// a FOR variable behind a pointer (its step writes the whole instruction before the pointer goes), an
// element for a library routine (which does not follow pointers: the pointer is made below the
// arguments and the element itself is pushed), and record-typed fields used as a whole (copied leaf by
// leaf; by reference into a slot of the field's type and back after the call).
#define RECORD_TYPES "type TIn = record c: Integer; s: string; end; TOut = record a: Integer; b: TIn; end;\n"
const ShapeCase kHeldPlaces[] = {
    {"for_variable_behind_pointer", "var a: array of Integer; i: Integer; begin for a[i + 1] := 1 to 2 do ; end.",
     {"PushType t2", "SetPointer s1, g0", "PushType t3", "Assign s2, g1", "Calc add s2, 1:t0", "SetPointer s1, s1[s2]",
      "Pop", "Assign s1, 1:t0", "Pop", "PushType t4", "PushType t2", "SetPointer s2, g0", "PushType t3",
      "Assign s3, g1", "Calc add s3, 1:t0", "SetPointer s2, s2[s3]", "Pop", "Compare <= s1, s2, 2:t0", "Pop",
      "JumpIfFalse ->30, s1", "PushType t2", "SetPointer s2, g0", "PushType t3", "Assign s3, g1",
      "Calc add s3, 1:t0", "SetPointer s2, s2[s3]", "Pop", "Calc add s2, 1:t0", "Pop", "Jump ->10", "Pop",
      "Return"}},
    {"library_var_argument_behind_pointer", "var a: array of Integer; i, b: Integer; begin Swap(a[i + 1], b) end.",
     {"PushType t2", "SetPointer s1, g0", "PushType t3", "Assign s2, g1", "Calc add s2, 1:t0", "SetPointer s1, s1[s2]",
      "Pop", "PushVar g2", "PushVar s1", "Call 1", "Pop", "Pop", "Pop", "Return"}},
    {"record_part_assignment", RECORD_TYPES "var r, q: TOut; begin q.b := r.b end.",
     {"Assign g1[1], g0[1]", "Assign g1[2], g0[2]", "Return"}},
    {"record_part_into_record", RECORD_TYPES "var r: TOut; t: TIn; begin t := r.b end.",
     {"Assign g1[0], g0[1]", "Assign g1[1], g0[2]", "Return"}},
    {"record_part_of_element", RECORD_TYPES "var rs: array of TOut; i: Integer; t: TIn; begin rs[i].b := t end.",
     {"PushType t5", "SetPointer s1, g0", "PushType t6", "Assign s2, g1", "SetPointer s1, s1[s2]", "Pop",
      "Assign s1[1], g2[0]", "Assign s1[2], g2[1]", "Pop", "Return"}},
    {"record_part_by_value", RECORD_TYPES "procedure P(x: TIn); begin end; var r: TOut; begin P(r.b) end.",
     {"PushType t2", "Assign s1[0], g0[1]", "Assign s1[1], g0[2]", "Call 1", "Pop", "Return"}},
    {"record_part_by_reference", RECORD_TYPES "procedure P(var x: TIn); begin end; var r: TOut; begin P(r.b) end.",
     {"PushType t2", "Assign s1[0], g0[1]", "Assign s1[1], g0[2]", "Call 1", "Assign g0[1], s1[0]",
      "Assign g0[2], s1[1]", "Pop", "Return"}},
    {"record_part_of_element_by_reference",
     RECORD_TYPES "procedure P(var x: TIn); begin end; var rs: array of TOut; i: Integer; begin P(rs[i].b) end.",
     {"PushType t5", "SetPointer s1, g0", "PushType t6", "Assign s2, g1", "SetPointer s1, s1[s2]", "Pop",
      "PushType t2", "Assign s2[0], s1[1]", "Assign s2[1], s1[2]", "Call 1", "Assign s1[1], s2[0]",
      "Assign s1[2], s2[1]", "Pop", "Pop", "Return"}},
};
#undef RECORD_TYPES
INSTANTIATE_TEST_SUITE_P(HeldPlaces, BodyShape, ::testing::ValuesIn(kHeldPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Statements, with their jumps resolved to instruction indexes.
const ShapeCase kStatements[] = {
    {"if_else", "var x: Integer; f: Boolean; begin if f then x := 1 else x := 2 end.",
     {"PushType t1", "Assign s1, g1", "SetFlag s1, 1", "Pop", "JumpIfFlag ->7", "Assign g0, 1:t0", "Jump ->8",
      "Assign g0, 2:t0", "Return"}},
    {"while", "var a, b: Integer; begin while a < b do a := b end.",
     {"PushType t1", "Compare < s1, g0, g1", "JumpIfFalse ->5, s1", "Assign g0, g1", "Jump ->1", "Pop", "Return"}},
    {"repeat", "var a, b: Integer; begin repeat a := b; until a > b end.",
     {"PushType t1", "Assign g0, g1", "Compare > s1, g0, g1", "JumpIfFalse ->1, s1", "Pop", "Return"}},
    {"for_to", "var i, n, x: Integer; begin for i := 1 to n do x := i end.",
     {"Assign g0, 1:t0", "PushType t1", "Compare <= s1, g0, g1", "JumpIfFalse ->7, s1", "Assign g2, g0",
      "Calc add g0, 1:t0", "Jump ->2", "Pop", "Return"}},
    {"for_downto_byte", "var i: Byte; begin for i := 3 downto 1 do ; end.",
     {"Assign g0, 3:t1", "PushType t2", "Compare >= s1, g0, 1:t1", "JumpIfFalse ->6, s1", "Calc sub g0, 1:t0",
      "Jump ->2", "Pop", "Return"}},
    {"case_with_else", "var x, a: Integer; begin case a of 1: x := 1; 2: x := 2 else x := 3 end end.",
     {"PushType t0", "Assign s1, g1", "PushType t1", "Compare = s2, 1:t0, s1", "JumpIfFalse ->7, s2",
      "Assign g0, 1:t0", "Jump ->12", "Compare = s2, 2:t0, s1", "JumpIfFalse ->11, s2", "Assign g0, 2:t0",
      "Jump ->12", "Assign g0, 3:t0", "Pop", "Pop", "Return"}},
    {"try_except", "var x: Integer; begin try x := 1; except x := 2 end end.",
     {"Try -, ->3, -, ->5", "Assign g0, 1:t0", "EndTry 0", "Assign g0, 2:t0", "EndTry 2", "Return"}},
    {"try_finally_except", "var x: Integer; begin try x := 1; finally x := 2; except x := 3 end end.",
     {"Try ->3, ->5, -, ->7", "Assign g0, 1:t0", "EndTry 0", "Assign g0, 2:t0", "EndTry 1", "Assign g0, 3:t0",
      "EndTry 2", "Return"}},
    {"try_except_finally", "var x: Integer; begin try x := 1; except x := 2; finally x := 3 end end.",
     {"Try -, ->3, ->5, ->7", "Assign g0, 1:t0", "EndTry 0", "Assign g0, 2:t0", "EndTry 2", "Assign g0, 3:t0",
      "EndTry 3", "Return"}},
    {"goto_backwards", "var x: Integer; label L; begin L: x := 1; goto L end.",
     {"Assign g0, 1:t0", "Jump ->0", "Return"}},
    {"goto_forwards", "var x: Integer; label L; begin goto L; x := 1; L: x := 2 end.",
     {"Jump ->2", "Assign g0, 1:t0", "Assign g0, 2:t0", "Return"}},
    // Every BREAK and CONTINUE of a loop is patched, not only the first or the last.
    {"breaks_and_continue", "var a: Integer; begin while a < 3 do begin break; continue; break end end.",
     {"PushType t1", "Compare < s1, g0, 3:t0", "JumpIfFalse ->7, s1", "Jump ->7", "Jump ->1", "Jump ->7",
      "Jump ->1", "Pop", "Return"}},
    {"break_and_continue", "var a: Integer; begin while a < 3 do begin if a = 1 then continue; break end end.",
     {"PushType t1", "Compare < s1, g0, 3:t0", "JumpIfFalse ->11, s1", "PushType t1", "Compare = s2, g0, 1:t0",
      "SetFlag s2, 1", "Pop", "JumpIfFlag ->9", "Jump ->1", "Jump ->11", "Jump ->1", "Pop", "Return"}},
};
INSTANTIATE_TEST_SUITE_P(Statements, BodyShape, ::testing::ValuesIn(kStatements),
                         [](const auto& info) { return std::string(info.param.name); });

// Places that the store must not corrupt: a calculation whose destination is an element that the
// calculation also reads, an index that the calculation reads, and an element behind a pointer that
// a multi-step calculation writes.
const ShapeCase kSound[] = {
    {"element_read_by_its_own_calculation", "var a: array of Integer; i: Integer; begin a[i] := 1 - a[i] end.",
     {"PushType t0", "Assign s1, 1:t0", "Calc sub s1, g0[g1]", "Assign g0[g1], s1", "Pop", "Return"}},
    {"index_read_by_calculation", "var a: array of Integer; i: Integer; begin i := 2 * a[i] end.",
     {"PushType t0", "Assign s1, 2:t0", "Calc mul s1, g0[g1]", "Assign g1, s1", "Pop", "Return"}},
    {"pointer_element_prepared_once",
     "var a: array of Integer; i, b, c: Integer; begin a[i + 1] := b + c end.",
     {"PushType t0", "Assign s1, g2", "Calc add s1, g3", "PushType t2", "SetPointer s2, g0", "PushType t3",
      "Assign s3, g1", "Calc add s3, 1:t0", "SetPointer s2, s2[s3]", "Pop", "Assign s2, s1", "Pop", "Pop",
      "Return"}},
    {"ord_in_comparison", "var c: Char; f: Boolean; begin f := Ord(c) = 65 end.",
     {"PushType t2", "Assign s1, g0", "Compare = g1, s1, 65:t3", "Pop", "Return"}},
};
INSTANTIATE_TEST_SUITE_P(Sound, BodyShape, ::testing::ValuesIn(kSound),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BodyShapeProc, FunctionResultAndParameters) {
  BodyResult r = CompileBody(
      "function F(p: Integer; q: Byte): Byte; begin Result := q end;\n"
      "procedure P(a, b: Integer); begin a := b end; begin end.");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(CodeOf(r, 1), (std::vector<std::string>{"Assign s-1, s-3", "Return"}));
  EXPECT_EQ(CodeOf(r, 2), (std::vector<std::string>{"Assign s-1, s-2", "Return"}));
}

TEST(BodyShapeProc, BreakInsideCasePopsTheCaseValues) {
  // The selector and the test value are on the stack inside the CASE; BREAK leaves through a stub that
  // pops both before it jumps to the loop's exit, where the loop pops its own condition.
  BodyResult r = CompileBody("var a: Integer; begin while a < 3 do case a of 1: break end end.");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(CodeOf(r), (std::vector<std::string>{
                           "PushType t1", "Compare < s1, g0, 3:t0", "JumpIfFalse ->17, s1", "PushType t0",
                           "Assign s2, g0", "PushType t1", "Compare = s3, 1:t0, s2", "JumpIfFalse ->10, s3",
                           "Jump ->13", "Jump ->10", "Pop", "Pop", "Jump ->16", "Pop", "Pop", "Jump ->17", "Jump ->1",
                           "Pop", "Return"}));
}

TEST(BodyShapeProc, ChainFromVarParameterStartsAtItsElement) {
  // The parameter may hold the caller's pointer to an element; SetPointer would take that pointer itself
  // as its target, so the first step is taken by an element operand, which follows it.
  BodyResult r = CompileBody(
      "type TR = record n: Integer; l: array of Integer; end;\n"
      "procedure P(var r: TR; k: Integer); begin r.l[k + 1] := 5 end; begin end.");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(CodeOf(r, 1), (std::vector<std::string>{"PushType t3", "SetPointer s1, s-1[1]", "PushType t4",
                                                     "Assign s2, s-2", "Calc add s2, 1:t0", "SetPointer s1, s1[s2]",
                                                     "Pop", "Assign s1, 5:t0", "Pop", "Return"}));
}

TEST(BodyShapeProc, RegisteredProcedureEntersModuleOnceOnFirstCall) {
  BodyResult r = CompileBody("begin Say('a'); Say('b') end.");
  ASSERT_TRUE(r.ok);
  ModuleParts parts = SplitModule(r.module);
  EXPECT_EQ(parts.importNames, (std::vector<std::string>{"", "SAY"}));
}

}  // namespace
}  // namespace qova::test
