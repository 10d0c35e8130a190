// Compiler messages: recording them and rendering one as a line for the log.
#include <array>

#include "engine/compiler/compiler.h"

namespace qova {

namespace {

// Texts by error code; `%` marks where the parameter goes. The odd spacing and capitals are part of
// what script authors have always seen, so they stay as they are.
constexpr std::array<std::string_view, 40> kErrorTexts = {
    "Unknown identifier '%'",
    "Identifier expected",
    "Comment error",
    "String error",
    "Char error",
    "Syntax error",
    "Unexpected end of file",
    "Semicolon (';') expected",
    "'BEGIN' expected",
    "period ('.') expected",
    "Duplicate identifier '%'",
    "colon (':') expected",
    "Unknown type '%'",
    "Close round expected",
    "Type mismatch",
    "Internal error (%)",
    "Assignment expected",
    "'THEN' expected",
    "'DO' expected",
    "No result",
    "open round ('(')expected",
    "comma (',') expected",
    "'TO' expected",
    "is ('=') expected",
    "'OF' expected",
    "Close block(']') expected",
    "Variable Expected",
    "String Expected",
    "'END' expected",
    "Label '%' not set",
    "Not in a loop",
    "Invalid jump",
    "Open Block ('[') expected",
    "Write-only property",
    "Read-only property",
    "Class type expected",
    "%",
    "Divide by Zero",
    "Math Error",
    "Unsatisfied Forward %",
};

constexpr std::array<std::string_view, 2> kWarningTexts = {
    "Calculation always evaluates to %",
    "% is not needed",
};

constexpr std::array<std::string_view, 1> kHintTexts = {
    "Variable '%' never used",
};

std::string Fill(std::string_view pattern, std::string_view parameter) {
  std::string out;
  for (char c : pattern) {
    if (c == '%')
      out += parameter;
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string MessageToString(const CompilerMessage& message) {
  std::string_view prefix;
  std::string_view pattern;
  switch (message.kind) {
    case mkError:
      prefix = "[Error] ";
      if (message.code < kErrorTexts.size()) pattern = kErrorTexts[message.code];
      break;
    case mkWarning:
      prefix = "[Warning] ";
      if (message.code < kWarningTexts.size()) pattern = kWarningTexts[message.code];
      break;
    case mkHint:
      prefix = "[Hint] ";
      if (message.code < kHintTexts.size()) pattern = kHintTexts[message.code];
      break;
    default:
      break;
  }
  std::string line(prefix);
  line += ": ";
  line += Fill(pattern, message.parameter);
  return line;
}

const CompilerMessage* Compiler::GetMessage(uint32_t index) const {
  return index < Messages.size() ? Messages[index].get() : nullptr;
}

CompilerMessage* Compiler::Report(uint8_t kind, uint8_t code,
                                                        std::string_view parameter) {
  auto message = std::make_unique<CompilerMessage>();
  message->parameter = std::string(parameter);
  message->position = Parser->CurrentPos();
  message->kind = kind;
  message->code = code;
  Messages.push_back(std::move(message));
  return Messages.back().get();
}

CompilerMessage* Compiler::ReportError(uint8_t code, std::string_view parameter) {
  return Report(mkError, code, parameter);
}

CompilerMessage* Compiler::ReportWarning(uint8_t code, std::string_view parameter) {
  return Report(mkWarning, code, parameter);
}

CompilerMessage* Compiler::ReportHint(uint8_t code, std::string_view parameter) {
  return Report(mkHint, code, parameter);
}

void Compiler::Fail(uint8_t code, std::string_view parameter) {
  ReportError(code, parameter);
  throw CompileAbort{};
}

void Compiler::FailAt(uint8_t code, uint32_t position, std::string_view parameter) {
  ReportError(code, parameter)->position = position;
  throw CompileAbort{};
}

void Compiler::Abandon() { throw CompileAbort{}; }

void Compiler::InternalError(const char* code) { Fail(errInternalError, code); }

}  // namespace qova
