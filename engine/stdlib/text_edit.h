// The string editing routines of the standard library, on plain byte strings.
//
// Positions are 1-based character positions, as scripts count them. Every routine accepts any position
// and count, however far out of range, and clips instead of failing: scripts compute them from chat
// text they do not control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qova {

// Up to `count` characters from position `from`: a `from` below 1 counts as 1 (count unchanged); a
// `from` past the end or a negative count give the empty string; the count is clipped at the end.
std::string CopyText(std::string_view s, std::int32_t from, std::int32_t count);
// The same characters, as a part of `s`.
std::string_view CopyView(std::string_view s, std::int32_t from, std::int32_t count);
// Removes `count` characters from position `from`; nothing happens for a `from` below 1 or past the end
// or a count of 0 or less; the count is clipped at the end.
void DeleteText(std::string& s, std::int32_t from, std::int32_t count);
// The characters DeleteText removes: where they start (0-based) and how many; 0 of them where it
// removes nothing.
struct TextRange {
  std::size_t start = 0;
  std::size_t count = 0;
};
TextRange DeletedRange(std::string_view s, std::int32_t from, std::int32_t count);
// Inserts `piece` before position `pos`: below 1 inserts at the start, past the end appends.
void InsertText(std::string_view piece, std::string& s, std::int32_t pos);
// Position of the first occurrence of `piece` in `s`; 0 when absent or when either is empty.
std::int32_t PosText(std::string_view piece, std::string_view s);
// Without leading and trailing spaces (byte 32 only: tabs and line breaks are kept).
std::string TrimSpaces(std::string_view s);
std::string_view TrimView(std::string_view s);
// `s` preceded (PadLeft) or followed (PadRight) by `fill` up to `width` characters; unchanged when it is
// that long already.
std::string PadLeft(std::string_view s, std::int32_t width, char fill);
std::string PadRight(std::string_view s, std::int32_t width);
// `count` copies of `c`; empty for a count of 0 or less.
std::string ReplicateChar(char c, std::int32_t count);

}  // namespace qova
