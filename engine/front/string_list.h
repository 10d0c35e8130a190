// StringList: an owning list of byte strings, used for the compiler's string tables and for the
// lines and names that the host and the standard library pass around.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/front/pointer_list.h"

namespace qova {

class StringList {
 public:
  StringList() = default;
  StringList(const StringList& other);
  StringList(StringList&& other) noexcept = default;
  StringList& operator=(const StringList& other);
  StringList& operator=(StringList&& other) noexcept;
  ~StringList();

  std::uint32_t Count() const { return cells_.Count(); }
  // The empty string when the index is out of range. The reference stays valid until that entry is
  // set, deleted or the list is destroyed: every string lives in a cell of its own.
  const std::string& Get(std::uint32_t index) const;
  // Ignored when the index is out of range.
  void Set(std::uint32_t index, std::string_view text);
  void Add(std::string_view text);
  // Ignored when the index is out of range.
  void Delete(std::uint32_t index);
  void Clear();

 private:
  // One heap cell per string, so that entries keep their address while the list grows and shifts.
  TypedList<std::string> cells_;
};

}  // namespace qova
