// NameIndex: where a name stands in one of the compiler's tables, found in constant time.
//
// Every declaration is checked against every name declared before it, and every identifier in a body
// is looked up; scanning the tables made a script of many declarations compile in quadratic time. The
// tables only grow during a compile (and are emptied at its start), so the index keeps no hooks in
// the places that add entries: each lookup first takes in the entries added since the one before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qova {

class NameIndex {
 public:
  // Which entry a name shared by several stands for: the first (a forward scan) or the last.
  enum class Keep : std::uint8_t { First, Last };
  explicit NameIndex(Keep keep = Keep::First) : keep_(keep) {}

  // Position of `name` among the first `count` entries of the table, or -1. `nameAt(i)` gives the name
  // of entry i, or null for an entry that has none.
  template <class NameAt>
  std::int32_t Find(std::string_view name, std::size_t count, NameAt&& nameAt) {
    if (count < indexed_) Reset();  // the table was emptied and filled again
    for (; indexed_ < count; ++indexed_) {
      const std::string* entryName = nameAt(indexed_);
      if (!entryName) continue;
      const auto position = static_cast<std::int32_t>(indexed_);
      if (keep_ == Keep::First)
        positions_.try_emplace(*entryName, position);
      else
        positions_.insert_or_assign(*entryName, position);
    }
    const auto it = positions_.find(name);
    return it == positions_.end() ? -1 : it->second;
  }

  void Reset() {
    positions_.clear();
    indexed_ = 0;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, std::int32_t, Hash, std::equal_to<>> positions_;
  std::size_t indexed_ = 0;
  Keep keep_;
};

}  // namespace qova
