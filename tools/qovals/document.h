// One open script as the editor holds it and as the compiler sees it, and positions between the two.
//
// The editor sends Unicode text; the compiler reads the file as the bot does (UTF-8 converted to CP1251,
// every line break as CR LF). CP1251 has one byte for every character, so a byte column of the compiler's
// text is a count of characters on the same line of the editor's text, which the protocol counts in
// UTF-16 code units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qova::lsp {

struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;  // UTF-16 code units from the start of the line
};

class Document {
 public:
  explicit Document(std::string editorText = {});

  // The compiler's text: CP1251, line breaks CR LF.
  const std::string& CompilerText() const { return compilerText_; }

  // Byte offset in the compiler's text (past the end is clamped) -> protocol position.
  Position ToPosition(std::uint32_t offset) const;
  // Protocol position -> byte offset in the compiler's text (clamped to the line and the text).
  std::uint32_t ToOffset(Position position) const;

 private:
  std::vector<std::string> editorLines_;  // UTF-8, without their breaks
  std::string compilerText_;
  std::vector<std::uint32_t> lineStarts_;  // offsets in compilerText_
};

// UTF-16 code units of the first `characters` code points of a UTF-8 line (all of it when shorter).
std::uint32_t Utf16Units(const std::string& utf8Line, std::uint32_t characters);
// Code points of a UTF-8 line that fit in `units` UTF-16 code units.
std::uint32_t CodePointsWithin(const std::string& utf8Line, std::uint32_t units);

}  // namespace qova::lsp
