// The block driver and what statements share: block kinds and where they end, BREAK and CONTINUE
// fix-ups, jump patching, label resolution and the jump check.
#include <gtest/gtest.h>

#include "engine/compiler/literals.h"
#include "tests/compiler/compile_helpers.h"

namespace qova::test {
namespace {

std::string MainCode(const std::string& module) {
  // Programs without types, variables or other procedures: the code follows the one entry.
  return module.size() > 37 ? module.substr(37) : std::string();
}

TEST(BlockDriver, EmptyStatementsCompoundsAndExit) {
  struct Case {
    const char* script;
    std::string code;
  } cases[] = {
      {"begin end.", "\x09"},
      {"begin ; ; end.", "\x09"},
      {"begin begin end; ; begin begin end end end.", "\x09"},
      {"begin exit end.", "\x09\x09"},
      {"begin exit; exit end.", "\x09\x09\x09"},
  };
  for (const Case& c : cases) {
    CompileResult r = Compile(c.script);
    ASSERT_TRUE(r.ok) << c.script;
    EXPECT_EQ(MainCode(r.module), c.code) << c.script;
  }
}

TEST(BlockDriver, TokensThatDoNotFitTheBlock) {
  struct Case {
    const char* script;
    std::string message;
  } cases[] = {
      {"begin break; end.", "1:7: [Error] : Not in a loop"},
      {"procedure p; begin continue end; begin end.", "1:20: [Error] : Not in a loop"},
      {"begin until end.", "1:7: [Error] : Identifier expected"},
      {"begin else end.", "1:7: [Error] : Identifier expected"},
      {"begin except end.", "1:7: [Error] : 'END' expected"},
      {"begin finally end.", "1:7: [Error] : 'END' expected"},
      {"begin with end.", "1:7: [Error] : Identifier expected"},
      {"begin 5 end.", "1:7: [Error] : Identifier expected"},
      {"begin begin end.", "1:16: [Error] : Identifier expected"},
  };
  for (const Case& c : cases) {
    CompileResult r = Compile(c.script);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_EQ(r.messages, std::vector<std::string>{c.message}) << c.script;
  }
}

struct BodyState : DeclarationState {
  ProcDecl proc;
  explicit BodyState(std::string_view text = "") : DeclarationState(text) {
    compiler.Body.proc = &proc;
    compiler.Body.procNumber = 0;
  }
};

TEST(BlockDriver, BreakAndContinueJoinTheLoopsLists) {
  BodyState s("break; continue; break");
  std::vector<uint32_t> breaks, continues;
  s.compiler.Body.breaks = &breaks;
  s.compiler.Body.continues = &continues;
  // One statement per bkStatement block: each call stops after it.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(s.compiler.CompileBlock(bkStatement, 0, &s.proc));
  EXPECT_EQ(breaks, (std::vector<uint32_t>{5, 15}));
  EXPECT_EQ(continues, (std::vector<uint32_t>{10}));
  EXPECT_EQ(s.proc.code.substr(0, 5), std::string("\x06\x78\x56\x34\x12", 5));
}

TEST(BlockDriver, PatchJumpCountsFromTheEndOfTheInstruction) {
  BodyState s;
  Compiler& c = s.compiler;
  const uint32_t jump = c.EmitJumpPlaceholder(opJump);
  const uint32_t conditional = c.EmitJumpPlaceholder(opJumpIfFalse);
  c.EmitByte(okVariable);
  c.EmitU32(kFirstLocalVar);
  c.PatchJump(jump, 30);
  c.PatchJump(conditional, 0);
  EXPECT_EQ(s.proc.code.substr(1, 4), LittleEndianBytes(25, 4));
  EXPECT_EQ(s.proc.code.substr(6, 4), LittleEndianBytes(static_cast<uint32_t>(-15), 4));
}

TEST(BlockDriver, TemporariesMirrorTheStack) {
  BodyState s;
  Compiler& c = s.compiler;
  s.proc.locals.resize(2);
  OperandPtr t = c.NewTemp(7);
  OperandPtr slot = c.NewRefSlot(3);
  EXPECT_EQ(t->kind, OpKind::Temp);
  EXPECT_EQ(t->varNumber, kFrameBaseVar + 3);
  EXPECT_EQ(slot->varNumber, kFrameBaseVar + 4);
  EXPECT_EQ(s.proc.code, '\x0B' + U32(7));
  c.FreeTemp(slot);
  c.FreeTemp(t);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(s.proc.locals.size(), 2u);
  EXPECT_EQ(s.proc.code, '\x0B' + U32(7) + "\x04\x04");
}

TEST(BlockDriver, LabelsResolveAndJumpsAreChecked) {
  BodyState s;
  Compiler& c = s.compiler;
  s.proc.code.assign(24, '\0');
  s.proc.labels = {{3, NameHash("IN"), "IN"}, {12, NameHash("OUT"), "OUT"}, {kLabelNotPlaced, 0, "NOWHERE"}};

  // A block [2, 8] that holds a value on the stack: jumps inside it and jumps that stay outside are
  // fine, entering or leaving it is not; an unplaced label lies in no block.
  struct Case {
    uint32_t position;
    uint32_t label;
    bool invalid;
  } cases[] = {{5, 0, false}, {20, 1, false}, {5, 1, true}, {20, 0, true}, {20, 2, false}, {5, 2, true}};
  for (const Case& k : cases) {
    s.proc.labelRefs = {{k.position, k.label}};
    EXPECT_EQ(c.CheckJumps(2, 8), k.invalid) << k.position << " -> " << k.label;
  }
  EXPECT_EQ(s.Messages().back(), "1:1: [Error] : Invalid jump");

  EXPECT_FALSE(c.ResolveLabels(s.proc));
  EXPECT_EQ(s.Messages().back(), "1:1: [Error] : Label 'NOWHERE' not set");

  s.proc.labels.pop_back();
  s.proc.labelRefs = {{20, 0}, {8, 1}};
  ASSERT_TRUE(c.ResolveLabels(s.proc));
  EXPECT_EQ(s.proc.code.substr(16, 4), LittleEndianBytes(static_cast<uint32_t>(3 - 20), 4));  // backwards
  EXPECT_EQ(s.proc.code.substr(4, 4), LittleEndianBytes(4, 4));
}

TEST(Messages, Rendering) {
  struct Case {
    uint8_t kind;
    uint8_t code;
    const char* parameter;
    const char* line;
  } cases[] = {
      {mkError, errSemicolonExpected, "", "[Error] : Semicolon (';') expected"},
      {mkError, errDuplicateIdentifier, "", "[Error] : Duplicate identifier ''"},
      {mkError, errUnknownIdentifier, "Foo", "[Error] : Unknown identifier 'Foo'"},
      {mkError, errInternalError, "0001B", "[Error] : Internal error (0001B)"},
      {mkError, errCustom, "Invalid External", "[Error] : Invalid External"},
      {mkError, errCustom, "", "[Error] : "},
      {mkError, errUnsatisfiedForward, "P", "[Error] : Unsatisfied Forward P"},
      {mkError, errOpenRoundExpected, "", "[Error] : open round ('(')expected"},
      {mkError, errLabelNotSet, "L1", "[Error] : Label 'L1' not set"},
      {mkWarning, warnNotNeeded, "\"and True\"", "[Warning] : \"and True\" is not needed"},
      {mkWarning, warnAlwaysEvaluatesTo, "False", "[Warning] : Calculation always evaluates to False"},
      {mkHint, hintVariableNeverUsed, "RESULT", "[Hint] : Variable 'RESULT' never used"},
      {mkError, errCustom, "100%", "[Error] : 100%"},
  };
  for (const Case& c : cases) {
    CompilerMessage m;
    m.kind = c.kind;
    m.code = c.code;
    m.parameter = c.parameter;
    EXPECT_EQ(MessageToString(m), c.line);
  }
}

}  // namespace
}  // namespace qova::test
