// Where in the source each statement's code begins: a map the compiler gives beside the module, never
// inside it (the module's bytes are the same with or without it).
//
// An entry says that the code of procedure `proc` (its number in the module's procedure table) from byte
// `code` on belongs to the statement whose first token is at byte `source` of the compiled text. Code
// after a statement's own (a loop's step and jump back) counts for the last statement before it: a
// position names the statement to look at, not the instruction.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qova {

struct SourcePosition {
  std::uint32_t line = 0;    // 1-based
  std::uint32_t column = 0;  // 1-based, in bytes of the compiled text
};

// 1-based line and byte column of a byte offset in a text whose lines end in CR LF, LF or CR.
SourcePosition LineAndColumn(std::string_view text, std::uint32_t offset);
// The line of the text that holds `offset`, without its line break.
std::string_view SourceLineAt(std::string_view text, std::uint32_t offset);

class SourceMap {
 public:
  struct Entry {
    std::uint32_t proc;
    std::uint32_t code;
    std::uint32_t source;
  };

  void Clear() { entries_.clear(); }
  // Statements are recorded in the order they are compiled: within one procedure, at growing code offsets.
  void Record(std::uint32_t proc, std::uint32_t code, std::uint32_t source);
  // The source offset of the statement whose code holds `code` in `proc`, if any.
  std::optional<std::uint32_t> SourceAt(std::uint32_t proc, std::uint32_t code) const;
  // Every entry of `proc`, in code order.
  std::vector<Entry> EntriesOf(std::uint32_t proc) const;

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t Bytes() const { return entries_.capacity() * sizeof(Entry); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace qova
