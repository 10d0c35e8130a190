// Reading and writing the arguments of a host procedure on the executor's stack.
//
// Index 0 is the bottom of the stack; a host procedure finds its result variable at Count() - 1 and its
// first argument just below (see exec.h). A missing entry reads as 0 or the empty string and is never
// written, so a host procedure called with too few arguments cannot fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/exec/exec.h"

namespace qova {

// Types 1 to 6 as their value (signed types sign-extended), tcS64 as its low 32 bits, a string of
// length 1 as its character code; 0 otherwise. Inline: the library reads most of its arguments so.
inline std::int32_t GetStackInt(const CellList& stack, std::uint32_t index) {
  const Cell* cell = stack.GetItem(index);
  if (!cell) return 0;
  switch (cell->Base()) {
    case tcU8: return cell->Data.U8;
    case tcS8: return cell->Data.S8;
    case tcU16: return cell->Data.U16;
    case tcS16: return cell->Data.S16;
    case tcU32:
    case tcS32: return cell->Data.S32;
    case tcS64: return static_cast<std::int32_t>(static_cast<std::uint32_t>(cell->Data.S64));
    case tcString:
      return EngineStringLength(cell->Data.Str) == 1 ? static_cast<unsigned char>(cell->Data.Str[0]) : 0;
    default: return 0;
  }
}
// tcSingle, tcDouble, tcExtended; 0 otherwise.
Extended GetStackReal(const CellList& stack, std::uint32_t index);
// tcString only: `out` receives the text (empty for a missing entry); any other type leaves `out` alone.
void GetStackString(const CellList& stack, std::uint32_t index, std::string& out);
// The raw engine string reference of a tcString or tcPChar entry (null when empty or of another type).
const char* GetStackStringRef(const CellList& stack, std::uint32_t index);

// Types 1 and 2 take the low byte, 3 and 4 the low 16 bits, 5 and 6 the value, tcString becomes the
// one-character string of the low byte, tcS64 the sign-extended value; others are left alone.
void SetStackInt(CellList& stack, std::uint32_t index, std::int32_t value);
// tcSingle, tcDouble, tcExtended, rounded to the width; others are left alone.
void SetStackReal(CellList& stack, std::uint32_t index, Extended value);
// tcString only.
void SetStackString(CellList& stack, std::uint32_t index, std::string_view text);

}  // namespace qova
