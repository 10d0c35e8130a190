// The block driver and what statements share: block kinds and where they end, and the rendering of
// messages. BREAK and CONTINUE fix-ups, jump patching and labels are in the code shapes of
// body_code_test.cpp; the jump check's errors in body_messages_test.cpp.
#include <gtest/gtest.h>

#include "tests/compiler/compile_helpers.h"

namespace qova::test {
namespace {

// Skips the first 37 bytes, which in these programs come before the main code; a module of 37
// bytes or fewer yields an empty string.
std::string MainCode(const std::string& module) {
  // Programs without types, variables or other procedures: the code follows the one entry.
  return module.size() > 37 ? module.substr(37) : std::string();
}

// Empty statements and nested compound blocks emit no code, so each program yields only the same
// closing byte, and each exit adds one more of that byte.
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

// Each message carries line:column of the token that does not fit, e.g. column 7 for the first
// token after "begin ".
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

// MessageToString renders kind, code and parameter without any position prefix.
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
    // A message built without a position renders without the line:column prefix.
    EXPECT_EQ(MessageToString(m), c.line);
  }
}

}  // namespace
}  // namespace qova::test
