/*
 * Builds short substrings and edit ranges for byte strings, clipping any position and count
 * instead of failing. CopyView, DeletedRange and TrimView work out the part or range, and
 * CopyText, DeleteText and TrimSpaces only apply or copy it, so each pair follows one rule.
 * Positions are compared in 64 bits against the size, so no int32 value can overflow them.
 */
#include "engine/stdlib/text_edit.h"

namespace qova {
namespace {

// The size as a signed 64-bit value, so comparing and subtracting it with int32 positions and
// counts stays signed.
std::int64_t Size(std::string_view s) {
  return static_cast<std::int64_t>(s.size());
}

}  // namespace

std::string_view CopyView(std::string_view s, std::int32_t from, std::int32_t count) {
  std::int64_t start = from < 1 ? 1 : from;
  // Example: "hello" with from 0 and count 3 starts at 1 and gives "hel"; from 4 and count 10 has
  // 2 characters available and gives "lo".
  if (start > Size(s) || count < 0) return {};
  std::int64_t available = Size(s) - start + 1;
  return s.substr(start - 1, count < available ? count : available);
}

std::string CopyText(std::string_view s, std::int32_t from, std::int32_t count) {
  return std::string(CopyView(s, from, count));
}

TextRange DeletedRange(std::string_view s, std::int32_t from, std::int32_t count) {
  // Unlike CopyView, a `from` below 1 removes nothing instead of counting as 1. Example: "abc"
  // with from 2 and count 99 gives start 1 and count 2.
  if (from < 1 || from > Size(s) || count <= 0) return {};
  const std::int64_t available = Size(s) - from + 1;
  return {static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count < available ? count : available)};
}

void DeleteText(std::string& s, std::int32_t from, std::int32_t count) {
  const TextRange range = DeletedRange(s, from, count);
  s.erase(range.start, range.count);
}

void InsertText(std::string_view piece, std::string& s, std::int32_t pos) {
  if (piece.empty()) return;
  // Example: pos 0 gives 0 and inserts at the start; pos 10 on "abc" is clipped to 3 and appends.
  std::int64_t at = pos < 1 ? 0 : pos - 1;
  if (at > Size(s)) at = Size(s);
  s.insert(static_cast<std::size_t>(at), piece);
}

std::int32_t PosText(std::string_view piece, std::string_view s) {
  // The empty checks come first because find of an empty piece would match at index 0, giving 1
  // instead of 0.
  if (piece.empty() || s.empty()) return 0;
  std::size_t at = s.find(piece);
  return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

std::string_view TrimView(std::string_view s) {
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot return npos here, because a non-space exists at `first`. Example: "
  // ab " gives first 2, last 3 and "ab".
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string TrimSpaces(std::string_view s) {
  return std::string(TrimView(s));
}

std::string PadLeft(std::string_view s, std::int32_t width, char fill) {
  // A zero or negative width returns the text unchanged; "ab" with width 5 gets three fill
  // characters in front.
  if (width <= Size(s)) return std::string(s);
  std::string padded(static_cast<std::size_t>(width - Size(s)), fill);
  padded.append(s);
  return padded;
}

std::string PadRight(std::string_view s, std::int32_t width) {
  std::string padded(s);
  if (width > Size(s)) padded.append(static_cast<std::size_t>(width - Size(s)), ' ');
  return padded;
}

std::string ReplicateChar(char c, std::int32_t count) {
  // The guard keeps a negative count from being converted to a huge size_t.
  return count <= 0 ? std::string() : std::string(static_cast<std::size_t>(count), c);
}

}  // namespace qova
