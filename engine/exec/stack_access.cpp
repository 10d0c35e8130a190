/*
 * Each accessor looks up the entry with GetItem, returns a default or does nothing when it is
 * missing, and otherwise acts on the cell's base type.
 */
#include "engine/exec/stack_access.h"

namespace qova {

Extended GetStackReal(const CellList& stack, std::uint32_t index) {
  const Cell* cell = stack.GetItem(index);
  // A missing entry reads as 0; a present one is left to GetReal.
  return cell ? GetReal(cell) : 0;
}

void GetStackString(const CellList& stack, std::uint32_t index, std::string& out) {
  const Cell* cell = stack.GetItem(index);
  if (!cell) {
    // Only a missing entry clears `out`; a present non-string entry leaves it untouched.
    out.clear();
  } else if (cell->Base() == tcString) {
    out.assign(EngineStringView(cell->Data.Str));
  }
}

const char* GetStackStringRef(const CellList& stack, std::uint32_t index) {
  const Cell* cell = stack.GetItem(index);
  // Accepts any base that IsStringBase accepts, not only tcString.
  return cell && IsStringBase(cell->Base()) ? cell->Data.Str : nullptr;
}

void SetStackInt(CellList& stack, std::uint32_t index, std::int32_t value) {
  Cell* cell = stack.GetItem(index);
  if (!cell) return;
  switch (cell->Base()) {
    case tcU8:
    // Signed and unsigned of one width share storage, so only the low bits are kept: 300 becomes
    // 44.
    case tcS8: cell->Data.U8 = static_cast<std::uint8_t>(value); break;
    case tcU16:
    case tcS16: cell->Data.U16 = static_cast<std::uint16_t>(value); break;
    case tcU32:
    case tcS32: cell->Data.S32 = value; break;
    // Sign-extends: -1 stays -1 in 64 bits.
    case tcS64: cell->Data.S64 = value; break;
    case tcString: {
      // Keeps only the low byte: 321 becomes the character with code 65.
      char c = static_cast<char>(value);
      EngineStringSet(&cell->Data.Str, std::string_view(&c, 1));
      break;
    }
    default: break;
  }
}

void SetStackReal(CellList& stack, std::uint32_t index, Extended value) {
  Cell* cell = stack.GetItem(index);
  if (cell) SetReal(cell, value);
}

void SetStackString(CellList& stack, std::uint32_t index, std::string_view text) {
  Cell* cell = stack.GetItem(index);
  if (cell && cell->Base() == tcString) EngineStringSet(&cell->Data.Str, text);
}

}  // namespace qova
