// One open script as the editor holds it and as the compiler sees it, and positions between the two.
//
// The editor sends Unicode text (UTF-8); the compiler gets it as the bot reads a script file: every line
// break as CR LF, and UTF-8 converted to CP1251 when the bot's reader takes the text for UTF-8. A line
// that was converted has one byte for every character, so a byte column there is a count of characters
// of the editor's line; a line the reader kept as it was (text it did not take for UTF-8) has the
// editor's own bytes. Either way the protocol counts the column in UTF-16 code units.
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
  std::vector<bool> lineKept_;             // the compiler's line holds the editor's bytes unchanged
  std::string compilerText_;
  std::vector<std::uint32_t> lineStarts_;  // offsets in compilerText_
};

// UTF-16 code units of the first `characters` code points of a UTF-8 line (all of it when shorter).
std::uint32_t Utf16Units(const std::string& utf8Line, std::uint32_t characters);
// Code points of a UTF-8 line that fit in `units` UTF-16 code units.
std::uint32_t CodePointsWithin(const std::string& utf8Line, std::uint32_t units);
// The same two, counting bytes of the line instead of code points (a byte inside a character takes
// the whole character).
std::uint32_t Utf16UnitsOfBytes(const std::string& utf8Line, std::uint32_t bytes);
std::uint32_t BytesWithin(const std::string& utf8Line, std::uint32_t units);

}  // namespace qova::lsp
