/*
 * Keeps one script in two forms, the editor's UTF-8 lines and the compiler's converted text, and
 * maps byte offsets in the compiler's text to protocol positions and back. The constructor does
 * all the work once: it converts the text, splits the editor's lines the way the bot does, records
 * where each CR LF line of the compiler's text starts, and marks the lines whose bytes came
 * through unchanged. ToPosition and ToOffset then find the line by those starts and convert the
 * column with the byte-counting helpers on kept lines and the character-counting ones on converted
 * lines.
 */
#include "tools/qovals/document.h"

#include <algorithm>

#include "host/script_file.h"

namespace qova::lsp {
namespace {

// Lines broken as the bot breaks them: CR LF, LF, or CR alone.
std::vector<std::string> SplitLines(const std::string& text) {
  // Starting with one empty line makes empty text one line and leaves an empty last line after a
  // trailing break: "a\r\nb\n" gives "a", "b" and "".
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray continuation byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

Document::Document(std::string editorText) {
  compilerText_ = ScriptTextFromBytes(editorText);
  // The reader drops a byte order mark with the conversion; the editor does not show one either.
  if (editorText.compare(0, 3, "\xEF\xBB\xBF") == 0 && compilerText_.compare(0, 3, "\xEF\xBB\xBF") != 0)
    editorText.erase(0, 3);
  editorLines_ = SplitLines(editorText);
  lineStarts_.push_back(0);
  // Only CR LF is looked for, since the compiler's text has no other break; each start is the byte
  // after the LF.
  for (std::size_t i = 0; i + 1 < compilerText_.size(); ++i)
    if (compilerText_[i] == '\r' && compilerText_[i + 1] == '\n') lineStarts_.push_back(static_cast<std::uint32_t>(i + 2));
  for (std::size_t line = 0; line < lineStarts_.size(); ++line) {
    const std::uint32_t start = lineStarts_[line];
    // Minus 2 leaves the line's CR LF out of its bytes.
    const std::uint32_t end = line + 1 < lineStarts_.size() ? lineStarts_[line + 1] - 2
                                                            : static_cast<std::uint32_t>(compilerText_.size());
    // An all-ASCII line also compares equal, and there both ways of counting give the same column.
    lineKept_.push_back(line < editorLines_.size() &&
                        std::string_view(compilerText_).substr(start, end - start) == editorLines_[line]);
  }
}

Position Document::ToPosition(std::uint32_t offset) const {
  offset = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(compilerText_.size()));
  const auto next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const auto line = static_cast<std::uint32_t>(next - lineStarts_.begin() - 1);
  const std::uint32_t column = offset - lineStarts_[line];
  const std::string& text = line < editorLines_.size() ? editorLines_[line] : std::string();
  return {line, lineKept_[line] ? Utf16UnitsOfBytes(text, column) : Utf16Units(text, column)};
}

std::uint32_t Document::ToOffset(Position position) const {
  if (position.line >= lineStarts_.size()) return static_cast<std::uint32_t>(compilerText_.size());
  const std::uint32_t start = lineStarts_[position.line];
  const std::uint32_t end = position.line + 1 < lineStarts_.size() ? lineStarts_[position.line + 1] - 2
                                                                   : static_cast<std::uint32_t>(compilerText_.size());
  const std::string& text = position.line < editorLines_.size() ? editorLines_[position.line] : std::string();
  const std::uint32_t column = lineKept_[position.line] ? BytesWithin(text, position.character)
                                                       : CodePointsWithin(text, position.character);
  return std::min(end, start + column);
}

std::uint32_t Utf16Units(const std::string& utf8Line, std::uint32_t characters) {
  std::uint32_t units = 0;
  for (std::size_t i = 0; i < utf8Line.size() && characters > 0; --characters) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(utf8Line[i]));
    // A 4-byte sequence is a surrogate pair, two units: a letter followed by a 4-byte character,
    // taken as 2 characters, gives 1 + 2 = 3 units.
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units + characters;  // past the end of the line: one unit each
}

std::uint32_t CodePointsWithin(const std::string& utf8Line, std::uint32_t units) {
  std::uint32_t characters = 0;
  for (std::size_t i = 0; i < utf8Line.size();) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(utf8Line[i]));
    const std::uint32_t width = length == 4 ? 2 : 1;
    // A pair is never split: with 2 units on a letter followed by a 4-byte character only the
    // letter fits, giving 1.
    if (units < width) break;
    units -= width;
    ++characters;
    i += length;
  }
  return characters;
}

std::uint32_t Utf16UnitsOfBytes(const std::string& utf8Line, std::uint32_t bytes) {
  std::uint32_t units = 0;
  std::size_t i = 0;
  // Stepping by whole sequences means a byte inside a character counts the whole character; bytes
  // past the line's end add one unit each.
  while (i < utf8Line.size() && i < bytes) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(utf8Line[i]));
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units + (bytes > i ? static_cast<std::uint32_t>(bytes - i) : 0);
}

std::uint32_t BytesWithin(const std::string& utf8Line, std::uint32_t units) {
  std::size_t i = 0;
  while (i < utf8Line.size()) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(utf8Line[i]));
    const std::uint32_t width = length == 4 ? 2 : 1;
    if (units < width) break;
    units -= width;
    i += length;
  }
  // A sequence cut off at the line's end can push i past the size, hence the min.
  return static_cast<std::uint32_t>(std::min(i, utf8Line.size()));
}

}  // namespace qova::lsp
