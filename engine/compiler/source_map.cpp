/*
 * Turns a byte offset of the compiled text into a line and column, or into the text of its line,
 * and keeps the entries that tie a procedure's code offsets to source offsets. Record appends
 * entries in compile order and folds together entries that follow each other at one code offset.
 * SourceAt and EntriesOf scan the whole list and filter by procedure, so entries of different
 * procedures may interleave.
 */
#include "engine/compiler/source_map.h"

#include <algorithm>

namespace qova {

SourcePosition LineAndColumn(std::string_view text, std::uint32_t offset) {
  SourcePosition at{1, 1};
  const std::size_t end = std::min<std::size_t>(offset, text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++at.line;
      at.column = 1;
    } else if (text[i] != '\r') {
      ++at.column;
    }
  }
  return at;
}

std::string_view SourceLineAt(std::string_view text, std::uint32_t offset) {
  const std::size_t at = std::min<std::size_t>(offset, text.size());
  // At offset 0 there is nothing before to search; an offset past the end is clamped to the text's
  // end, which gives the last line.
  const std::size_t breakBefore = at == 0 ? std::string_view::npos : text.find_last_of("\r\n", at - 1);
  const std::size_t start = breakBefore == std::string_view::npos ? 0 : breakBefore + 1;
  const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
  return text.substr(start, end - start);
}

void SourceMap::Record(std::uint32_t proc, std::uint32_t code, std::uint32_t source) {
  // Several statements that emit nothing start at the same code offset: the last one owns it.
  if (!entries_.empty() && entries_.back().proc == proc && entries_.back().code == code) {
    entries_.back().source = source;
    return;
  }
  entries_.push_back({proc, code, source});
}

std::optional<std::uint32_t> SourceMap::SourceAt(std::uint32_t proc, std::uint32_t code) const {
  std::optional<std::uint32_t> found;
  std::uint32_t best = 0;
  for (const Entry& entry : entries_) {
    if (entry.proc != proc || entry.code > code) continue;
    // The >= lets the later of two entries at one code offset win, as in Record; the result is the
    // source of the entry with the largest code offset not past `code`.
    if (!found || entry.code >= best) {
      best = entry.code;
      found = entry.source;
    }
  }
  return found;
}

std::vector<SourceMap::Entry> SourceMap::EntriesOf(std::uint32_t proc) const {
  std::vector<Entry> result;
  for (const Entry& entry : entries_)
    if (entry.proc == proc) result.push_back(entry);
  // A stable sort keeps the recording order among entries at equal code offsets.
  std::stable_sort(result.begin(), result.end(), [](const Entry& a, const Entry& b) { return a.code < b.code; });
  return result;
}

}  // namespace qova
