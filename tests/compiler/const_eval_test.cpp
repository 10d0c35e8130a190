// Compile-time constants: precedence, every value family, literal forms, and the failures.
#include <gtest/gtest.h>

#include "engine/compiler/literals.h"
#include "tests/compiler/compile_helpers.h"

namespace qova::test {
namespace {

// Each int is truncated to one char, which gives the expected bytes for one-byte types and
// booleans.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

struct Evaluated {
  std::string typeName;
  std::string value;
  std::vector<std::string> messages;
};

// Parses expression + ";" as a constant expression ending at the semicolon. Host constants of
// byte, shortint, int64 and single width and the enum TCOLOR are declared first so cases can mix
// widths. On failure typeName and value stay empty and messages hold the located errors.
Evaluated Evaluate(const std::string& expression) {
  DeclarationState s(expression + ";");
  // B200 holds 200 and SM1 the byte $FF, which as a shortint is -1. BIG, 5000000000, needs more
  // than 32 bits.
  s.compiler.DeclareConstantOfType("B200", "byte")->value.value = Bytes({200});
  s.compiler.DeclareConstantOfType("SM1", "shortint")->value.value = Bytes({0xFF});
  s.compiler.DeclareConstantOfType("BIG", "int64")->value.value = LittleEndianBytes(5000000000ull, 8);
  s.compiler.DeclareConstantOfType("MAXSINGLE", "single")->value.value = Bytes({0xFF, 0xFF, 0x7F, 0x7F});
  s.compiler.DeclareTypeFromText("TCOLOR", "(Red, Green)");
  Evaluated e;
  std::unique_ptr<ConstValue> v = s.compiler.ReadConstExpression(tkSemicolon);
  if (v) {
    // v->type indexes the declared type table, so the name comes back in its stored upper-case
    // form.
    e.typeName = s.compiler.DeclaredTypes()[v->type]->name;
    e.value = v->value;
  }
  e.messages = s.Messages();
  return e;
}

// Casting to uint32_t first gives two's-complement bytes for negatives, e.g. -3 gives FD FF FF FF.
std::string Int32(int32_t v) { return LittleEndianBytes(static_cast<uint32_t>(v), 4); }
std::string Ext(long double v) { return ExtendedToBytes(v); }

// Worked values: "/" on integers truncates toward zero (7 / 2 = 3, -7 / 2 = -3). "-1 shr 28"
// shifts $FFFFFFFF logically down to 15. "$F0 and $3C" gives $30; "or 1" gives $31; "xor 3" gives
// $32. B200 + 100 = 300 wraps to 44 at byte width. SM1 / 2 is -1 / 2, which truncates to 0.
TEST(ConstantEvaluation, Values) {
  struct Case {
    const char* expression;
    const char* type;
    std::string value;
  } cases[] = {
      {"2 + 3 * 4", "LONGINT", Int32(14)},
      {"(2 + 3) * 4", "LONGINT", Int32(20)},
      {"10 - 4 - 3", "LONGINT", Int32(3)},
      {"2 * 3 + 4 * 5 = 26", "BOOLEAN", Bytes({1})},
      {"7 / 2", "LONGINT", Int32(3)},
      {"-7 / 2", "LONGINT", Int32(-3)},
      {"-7 mod 3", "LONGINT", Int32(-1)},
      {"1 shl 31 shr 31", "LONGINT", Int32(1)},
      {"-1 shr 28", "LONGINT", Int32(15)},
      {"$F0 and $3C or 1 xor 3", "LONGINT", Int32(0x32)},
      {"$FFFFFFFF", "LONGINT", Int32(-1)},
      {"2147483648", "LONGINT", Int32(-2147483647 - 1)},
      {"not 0", "LONGINT", Int32(1)},
      {"not 5", "LONGINT", Int32(0)},
      {"-5 + 2", "LONGINT", Int32(-3)},
      {"7.0 / 2", "EXTENDED", Ext(3.5L)},
      {"1 + 2.5", "EXTENDED", Ext(3.5L)},
      {"-(1.5)", "EXTENDED", Ext(-1.5L)},
      {"3. * 2", "EXTENDED", Ext(6.0L)},
      {"'abc' + 'def'", "STRING", "abcdef"},
      {"'ab' #65 'cd'", "STRING", "abAcd"},
      {"'it''s'", "STRING", "it's"},
      {"#13#$0A", "STRING", "\r\n"},
      {"''", "STRING", ""},
      {"3 = 3", "BOOLEAN", Bytes({1})},
      {"3 <> 3", "BOOLEAN", Bytes({0})},
      {"2.5 > 2", "BOOLEAN", Bytes({1})},
      {"'a' = 'a'", "BOOLEAN", Bytes({1})},
      {"'ab' < 'b'", "BOOLEAN", Bytes({1})},
      {"red < green", "BOOLEAN", Bytes({1})},
      // Host constants of other widths: arithmetic at the left operand's width.
      {"B200 + 100", "BYTE", Bytes({44})},
      {"B200 > -1", "BOOLEAN", Bytes({0})},  // unsigned: 200 against $FFFFFFFF
      {"SM1 shr 1", "SHORTINT", Bytes({0xFF})},
      {"SM1 / 2", "SHORTINT", Bytes({0})},
      {"BIG + 1", "INT64", LittleEndianBytes(5000000001ull, 8)},
      {"BIG * 2 > BIG", "BOOLEAN", Bytes({1})},
      // Int64 shifts by 64 and more empty the value, as when the program runs.
      {"BIG shl 1", "INT64", LittleEndianBytes(10000000000ull, 8)},
      {"BIG shl 64", "INT64", LittleEndianBytes(0, 8)},
      {"BIG shr 100", "INT64", LittleEndianBytes(0, 8)},
  };
  // messages[0] is printed only when present, so an unexpected error shows its located text.
  for (const Case& c : cases) {
    Evaluated e = Evaluate(c.expression);
    EXPECT_TRUE(e.messages.empty()) << c.expression << ": " << (e.messages.empty() ? "" : e.messages[0]);
    EXPECT_EQ(e.typeName, c.type) << c.expression;
    EXPECT_EQ(e.value, c.value) << c.expression;
  }
}

// Each expected text is "line:col" then the message, the column counted from 1 at the byte the
// compiler reports. For "1 / 0" that is column 6, one past the last character of the
// five-character text.
TEST(ConstantEvaluation, Failures) {
  struct Case {
    const char* expression;
    std::string message;
  } cases[] = {
      {"1 / 0", "1:6: [Error] : Divide by Zero"},
      {"1 mod (2 - 2)", "1:14: [Error] : Divide by Zero"},
      {"1.5 / 0", "1:8: [Error] : Divide by Zero"},
      {"1 + 'a'", "1:8: [Error] : Type mismatch"},
      {"'a' + 1", "1:7: [Error] : Type mismatch"},
      {"'a' - 'b'", "1:10: [Error] : Type mismatch"},
      {"7.5 mod 2", "1:9: [Error] : Type mismatch"},
      {"not 1.5", "1:5: [Error] : Type mismatch"},
      {"-'a'", "1:2: [Error] : Type mismatch"},
      {"-(1 + 2)", "1:8: [Error] : Type mismatch"},
      {"not red", "1:8: [Error] : Type mismatch"},
      {"10 div 3", "1:4: [Error] : Syntax error"},
      {"1 2", "1:3: [Error] : Syntax error"},
      {"nothing + 1", "1:1: [Error] : Unknown identifier ''"},
      {"(1 + 2", "1:7: [Error] : Close round expected"},
      {"MAXSINGLE * 2", "1:14: [Error] : Math Error"},
      {"-2147483648 / -1", "1:17: [Error] : Internal error (Integer overflow)"},
  };
  // Exactly one message must come out; a second message or none fails the case.
  for (const Case& c : cases) {
    Evaluated e = Evaluate(c.expression);
    EXPECT_EQ(e.messages, std::vector<std::string>{c.message}) << c.expression;
  }
}

// Constants inside whole scripts. ok must be true exactly when no message is expected.
TEST(ConstantEvaluation, InCompiledScripts) {
  struct Case {
    const char* script;
    std::vector<std::string> messages;
  } cases[] = {
      {"const a = 1; b = a * 2; begin end.", {}},
      {"const a = 1; a = 2; begin end.", {"1:14: [Error] : Duplicate identifier ''"}},
      {"const a = (1)); begin end.", {"1:14: [Error] : Semicolon (';') expected"}},
      {"const a = 1 begin end.", {"1:13: [Error] : Syntax error"}},
      {"const a = 1", {"1:12: [Error] : Unexpected end of file"}},
      {"const a 1; begin end.", {"1:9: [Error] : is ('=') expected"}},
      {"var v: byte; const a = v; begin end.", {"1:24: [Error] : Unknown identifier ''"}},
      {"const x = 1; var x: byte; begin end.", {"1:18: [Error] : Duplicate identifier 'x'"}},
  };
  for (const Case& c : cases) {
    CompileResult r = Compile(c.script);
    EXPECT_EQ(r.ok, c.messages.empty()) << c.script;
    EXPECT_EQ(r.messages, c.messages) << c.script;
  }
}

}  // namespace
}  // namespace qova::test
