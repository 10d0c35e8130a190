// Compiler messages: recording them and rendering one as a line for the log.
#include <string_view>

#include "engine/compiler/compiler.h"

namespace qova {

namespace {

// Each row's text becomes one array entry in row order, so an entry's index equals the enumerator
// value the same row gets in messages.h.
#define QOVA_MESSAGE_TEXT(id, text) text,
constexpr std::string_view kErrorTexts[] = {QOVA_COMPILER_ERRORS(QOVA_MESSAGE_TEXT)};
constexpr std::string_view kWarningTexts[] = {QOVA_COMPILER_WARNINGS(QOVA_MESSAGE_TEXT)};
constexpr std::string_view kHintTexts[] = {QOVA_COMPILER_HINTS(QOVA_MESSAGE_TEXT)};
#undef QOVA_MESSAGE_TEXT

// The text of message `code` of a table; empty for a code it does not have.
template <std::size_t N>
std::string_view TextOf(const std::string_view (&texts)[N], uint8_t code) {
  // A code past the table's end yields an empty pattern, so the rendered line then has no message
  // text.
  return code < N ? texts[code] : std::string_view();
}

// Every `%` in the pattern is replaced by the whole parameter, and there is no escape for a
// literal percent. For example, "Unknown identifier '%'" with "FOO" gives "Unknown identifier
// 'FOO'".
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
      pattern = TextOf(kErrorTexts, message.code);
      break;
    case mkWarning:
      prefix = "[Warning] ";
      pattern = TextOf(kWarningTexts, message.code);
      break;
    case mkHint:
      prefix = "[Hint] ";
      pattern = TextOf(kHintTexts, message.code);
      break;
    // An unknown kind leaves both prefix and pattern empty, so the line is just ": ".
    default:
      break;
  }
  // The line is prefix, then ": ", then the filled text, for example "[Error] : Type mismatch";
  // the message position is not included.
  std::string line(prefix);
  line += ": ";
  line += Fill(pattern, message.parameter);
  return line;
}

// Returns null for an index past the last recorded message.
const CompilerMessage* Compiler::GetMessage(uint32_t index) const {
  return index < Messages.size() ? Messages[index].get() : nullptr;
}

CompilerMessage* Compiler::Report(uint8_t kind, uint8_t code,
                                                        std::string_view parameter) {
  // Each message lives on the heap behind a unique_ptr, so the pointer returned below stays valid
  // while later reports grow `Messages`.
  auto message = std::make_unique<CompilerMessage>();
  message->parameter = std::string(parameter);
  // The position is the parser's current token when the report is made; FailAt overwrites it
  // afterwards.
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

// The error is recorded first and then CompileAbort is thrown, so control never returns to the
// caller and the message stays in `Messages`.
void Compiler::Fail(uint8_t code, std::string_view parameter) {
  ReportError(code, parameter);
  throw CompileAbort{};
}

void Compiler::FailAt(uint8_t code, uint32_t position, std::string_view parameter) {
  // Report has already set the parser's position; this replaces it with the given one before
  // throwing.
  ReportError(code, parameter)->position = position;
  throw CompileAbort{};
}

// Throws without recording anything, for a caller that has already reported its own message.
void Compiler::Abandon() { throw CompileAbort{}; }

// The code string becomes the `%` parameter, so "00014" renders as "Internal error (00014)".
void Compiler::InternalError(const char* code) { Fail(errInternalError, code); }

}  // namespace qova
