// The compilation driver: top-level structure, declaration sections, procedure headers and bodies,
// labels, the finishing checks, and the messages with their positions.
#include <gtest/gtest.h>

#include "tests/compiler/compile_helpers.h"

namespace qova::test {
namespace {

// One expected compilation: the script text, every message it must produce in order (each as
// "line:column: [Kind] : text"), and whether compiling must succeed.
struct ScriptCase {
  const char* script;
  std::vector<std::string> messages;
  bool ok;
};

// Compiles the script and checks the result flag, the full message list in order, and that a
// module exists exactly when compilation succeeds; the script is streamed with each failure so the
// failing row can be found.
void Check(Compiler& compiler, const ScriptCase& c) {
  CompileResult r = Compile(compiler, c.script);
  EXPECT_EQ(r.ok, c.ok) << c.script;
  EXPECT_EQ(r.messages, c.messages) << c.script;
  EXPECT_EQ(!r.module.empty(), c.ok) << c.script;
}

TEST(CompilationDriver, TopLevelStructure) {
  // Each row fails at its first structural error, with one-based line and column; where the text
  // runs out, the column is one past its last character, so "begin" ends at 1:6 and "begin end" at
  // 1:10. Duplicate uses names compare without case, and the second one is reported as written.
  const ScriptCase cases[] = {
      {"", {"1:1: [Error] : Unexpected end of file"}, false},
      {"end.", {"1:1: [Error] : 'BEGIN' expected"}, false},
      {"unit u; end.", {"1:1: [Error] : 'BEGIN' expected"}, false},
      {"var a: byte; uses x; begin end.", {"1:14: [Error] : 'BEGIN' expected"}, false},
      {"uses a, A; begin end.", {"1:9: [Error] : Duplicate identifier 'A'"}, false},
      {"uses a b; begin end.", {"1:8: [Error] : Semicolon (';') expected"}, false},
      {"uses ; begin end.", {"1:6: [Error] : Identifier expected"}, false},
      {"program; begin end.", {"1:8: [Error] : Identifier expected"}, false},
      {"program p begin end.", {"1:11: [Error] : Semicolon (';') expected"}, false},
      {"program p; program q; begin end.", {"1:12: [Error] : 'BEGIN' expected"}, false},
      {"program p; uses a; uses b; begin end.", {"1:20: [Error] : 'BEGIN' expected"}, false},
      {"interface begin end.", {"1:1: [Error] : 'BEGIN' expected"}, false},
      {"program p;\r\nvar\r\n  x: byte\r\nbegin end.", {"4:1: [Error] : Semicolon (';') expected"}, false},
      {"begin", {"1:6: [Error] : Unexpected end of file"}, false},
      {"begin end", {"1:10: [Error] : period ('.') expected"}, false},
      // Nothing after the final period is read, not even a byte the tokenizer would refuse.
      {"begin end. \x01 {", {}, true},
      // A lexical error, then the error of whatever met the end of the text it leaves.
      {"begin 'abc end.", {"1:7: [Error] : String error", "1:7: [Error] : Unexpected end of file"}, false},
      {"{ begin end.", {"1:1: [Error] : Comment error", "1:1: [Error] : Unexpected end of file"}, false},
      {"begin end; \x01", {"1:10: [Error] : period ('.') expected"}, false},
  };
  // A fresh Compiler for every row keeps one script's state out of the next.
  for (const ScriptCase& c : cases) {
    Compiler compiler;
    Check(compiler, c);
  }
}

TEST(CompilationDriver, UnitHeaderWhenAccepted) {
  Compiler compiler;
  // With this flag set, a unit header is accepted, and the text may close with "end." and no main
  // block.
  compiler.AcceptUnitHeader = true;
  CompileResult r = Compile(compiler, "unit u; uses x; const c = 1; end.");
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(compiler.CompiledUnit());
  // A 28-byte header plus the main entry's 9 bytes (a zero byte, then code offset and code length)
  // puts the code at 37; a length of 0 means the main procedure has no code at all.
  EXPECT_EQ(r.module, Header(0, 1, 0) + '\0' + U32(37) + U32(0));  // an empty main procedure
  // The same compiler is reused here: the unit still needs its closing period, and a program
  // header without a block still fails.
  Check(compiler, {"unit u; end", {"1:12: [Error] : period ('.') expected"}, false});
  Check(compiler, {"program p; end.", {"1:12: [Error] : 'BEGIN' expected"}, false});
  // After a plain program compiles, CompiledUnit reports false again, so it describes the last
  // compilation only.
  Check(compiler, {"begin end.", {}, true});
  EXPECT_FALSE(compiler.CompiledUnit());
}

TEST(CompilationDriver, VariablesAndHints) {
  // Hints alone do not fail a compilation, so those rows expect success. Hints and procedure names
  // appear uppercased, while duplicate variables keep the case they were written in. Column 12 of
  // the first row is the semicolon after "byte". An implicit RESULT is hinted at the function's
  // name, column 10.
  const ScriptCase cases[] = {
      // A local may hide a global; both are reported unused, the local first, at the token after
      // their type.
      {"var g: byte; procedure p; var g: string; begin end; begin end.",
       {"1:40: [Hint] : Variable 'G' never used", "1:12: [Hint] : Variable 'G' never used"},
       true},
      {"function f: integer; begin end; begin end.", {"1:10: [Hint] : Variable 'RESULT' never used"}, true},
      {"var a, a: byte; begin end.", {"1:8: [Error] : Duplicate identifier 'a'"}, false},
      {"var result: byte; begin end.", {"1:5: [Error] : Duplicate identifier 'result'"}, false},
      {"var b: byte; procedure p; var b: byte; b: string; begin end; begin end.",
       {"1:40: [Error] : Duplicate identifier 'b'"},
       false},
      {"var p: byte; procedure p; begin end; begin end.", {"1:24: [Error] : Duplicate identifier 'P'"}, false},
      {"var v byte; begin end.", {"1:7: [Error] : colon (':') expected"}, false},
      {"var v: byte begin end.", {"1:13: [Error] : Semicolon (';') expected"}, false},
      {"var v, : byte; begin end.", {"1:8: [Error] : Identifier expected"}, false},
      {"var v: nothing; begin end.", {"1:8: [Error] : Unknown type 'nothing'"}, false},
  };
  for (const ScriptCase& c : cases) {
    Compiler compiler;
    Check(compiler, c);
  }
}

TEST(CompilationDriver, ProcedureDeclarations) {
  // An unsatisfied forward is reported at the procedure's name, column 11, after the main block
  // has been read. A second forward for the same name is refused. A parameter named like the
  // procedure or like RESULT clashes, and a const parameter is not accepted, failing at column 13.
  const ScriptCase cases[] = {
      {"procedure p; forward;\r\nbegin end.", {"1:11: [Error] : Unsatisfied Forward P"}, false},
      {"procedure p; forward; procedure p; begin end; begin end.", {}, true},
      // The forward header stands; the body's own header is only checked.
      {"procedure p(a: byte); forward; procedure p(b: string); begin end; begin end.", {}, true},
      {"procedure p; forward; procedure p; forward; begin end.", {"1:36: [Error] : 'BEGIN' expected"}, false},
      {"procedure p; begin end; procedure p; begin end; begin end.",
       {"1:35: [Error] : Duplicate identifier 'P'"},
       false},
      {"procedure p(a: byte; a: string); begin end; begin end.", {"1:22: [Error] : Duplicate identifier 'a'"},
       false},
      {"procedure p(a: byte; b, a: string); begin end; begin end.", {"1:25: [Error] : Duplicate identifier ''"},
       false},
      {"procedure p(result: byte); begin end; begin end.", {"1:13: [Error] : Duplicate identifier 'result'"},
       false},
      {"procedure p(p: byte); begin end; begin end.", {"1:13: [Error] : Duplicate identifier 'p'"}, false},
      {"procedure p(const x: byte); begin end; begin end.", {"1:13: [Error] : Identifier expected"}, false},
      {"procedure p(x: byte; var y: array of string); begin end; begin end.", {}, true},
      {"procedure p(x: byte) begin end; begin end.", {"1:22: [Error] : Semicolon (';') expected"}, false},
      {"procedure p(x byte); begin end; begin end.", {"1:15: [Error] : colon (':') expected"}, false},
      {"procedure p(x: byte]; begin end; begin end.", {"1:20: [Error] : Semicolon (';') expected"}, false},
      {"function f; begin end; begin end.", {"1:11: [Error] : colon (':') expected"}, false},
      {"procedure p; foo begin end; begin end.", {"1:14: [Error] : 'BEGIN' expected"}, false},
      {"procedure p export; begin end; begin end.", {"1:13: [Error] : Semicolon (';') expected"}, false},
      {"procedure p; begin end", {"1:23: [Error] : Semicolon (';') expected"}, false},
      {"procedure p; begin end. begin end.", {"1:23: [Error] : Semicolon (';') expected"}, false},
      {"procedure p; external x; begin end.", {"1:23: [Error] : String Expected"}, false},
      {"procedure; begin end.", {"1:10: [Error] : Identifier expected"}, false},
  };
  for (const ScriptCase& c : cases) {
    Compiler compiler;
    Check(compiler, c);
  }
}

TEST(CompilationDriver, ExternalDeclarationHook) {
  Compiler compiler;
  // Without an OnExternalDeclaration handler, any external declaration is an error, reported at
  // the token after it, here the BEGIN at column 28.
  Check(compiler, {"procedure p; external 'x'; begin end.",
                   {"1:28: [Error] : External declarations are not available here"},
                   false});

  std::string seen;
  // The handler receives the uppercased name, the parameter declaration string and the quoted
  // text. This one reports its own error and returns nullptr.
  compiler.OnExternalDeclaration = [&](Compiler& c, const std::string& name, const std::string& decl,
                                       const std::string& text) -> std::unique_ptr<ImportedProc> {
    seen = name + "|" + decl + "|" + text;
    c.ReportError(errCustom, "Invalid External");
    return nullptr;
  };
  // Returning nullptr adds a second error with empty text at the same position as the handler's
  // message.
  Check(compiler, {"function Beep(f: longint; var s: string): byte; external 'Beep@k stdcall'; begin end.",
                   {"1:76: [Error] : Invalid External", "1:76: [Error] : "},
                   false});
  // The declaration string gives the result type number first, then each parameter as @ for a
  // value or ! for a var parameter, followed by its uppercased name and its type number.
  EXPECT_EQ(seen, "BEEP|2 @F 0 !S 1|Beep@k stdcall");
}

TEST(CompilationDriver, Labels) {
  // A label must be set in the block that declares it, and setting it twice is accepted. An unset
  // label is reported at the token after that block's closing END, as the period at 1:20. Labels
  // clash with the procedure's own name, its parameters and its locals, but each block may declare
  // the same label name again.
  const ScriptCase cases[] = {
      {"label l1; begin l1: end.", {}, true},
      {"label l1, l2; begin l1: l1: end.", {"1:32: [Error] : Label 'L2' not set"}, false},
      {"label l1; begin end.", {"1:20: [Error] : Label 'L1' not set"}, false},
      {"label l1; begin l1 end.", {"1:20: [Error] : colon (':') expected"}, false},
      {"label a, a; begin end.", {"1:10: [Error] : Duplicate identifier ''"}, false},
      {"label a b; begin end.", {"1:9: [Error] : comma (',') expected"}, false},
      {"procedure p; label p; begin end; begin end.", {"1:20: [Error] : Duplicate identifier ''"}, false},
      {"procedure p(x: byte); label x; begin end; begin end.", {"1:29: [Error] : Duplicate identifier ''"}, false},
      {"procedure p; var v: byte; label v; begin end; begin end.", {"1:33: [Error] : Duplicate identifier ''"},
       false},
      {"procedure p; label x; begin end; begin end.", {"1:34: [Error] : Label 'X' not set"}, false},
      {"procedure p; label x; begin x: end; label x; begin x: end.", {}, true},
  };
  for (const ScriptCase& c : cases) {
    Compiler compiler;
    Check(compiler, c);
  }
}

TEST(CompilationDriver, HostileNestingIsAnErrorNotACrash) {
  // Builds n copies of a piece of text.
  auto repeat = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // Each script nests 100000 levels and must end in a nesting error message rather than a crash.
  struct Case {
    std::string script;
    const char* message;
  } cases[] = {
      {repeat("begin ", 100000), "[Error] : Statements nested too deeply"},
      {"type t = " + repeat("array of ", 100000) + "byte; begin end.", "[Error] : Types nested too deeply"},
      {"const c = " + repeat("(", 100000) + "1", "[Error] : Expression nested too deeply"},
  };
  for (const Case& c : cases) {
    Compiler compiler;
    EXPECT_FALSE(compiler.Compile(c.script));
    // Only the first message is compared, and MessageToString leaves out its position, so the
    // check holds wherever the limit is reached.
    ASSERT_GE(compiler.MessageCount(), 1u);
    EXPECT_EQ(MessageToString(*compiler.GetMessage(0)), c.message);
  }
  // Nesting that people write is far from the limits.
  EXPECT_TRUE(Compile(repeat("begin ", 100) + repeat("end ", 99) + "end.").ok);
}

TEST(CompilationDriver, CompilerObjectIsReusable) {
  Compiler compiler;
  Check(compiler, {"begin", {"1:6: [Error] : Unexpected end of file"}, false});
  std::string module;
  // After a failed compilation, GetModule reports that there is no module.
  EXPECT_FALSE(compiler.GetModule(module));
  Check(compiler, {"var v: byte; begin end.", {"1:12: [Hint] : Variable 'V' never used"}, true});
  EXPECT_TRUE(compiler.GetModule(module));
  // The second compilation's messages replace the first one's, so only its single hint is counted,
  // and an index past the last message yields nullptr.
  EXPECT_EQ(compiler.MessageCount(), 1u);
  EXPECT_EQ(compiler.GetMessage(1), nullptr);
}

}  // namespace
}  // namespace qova::test
