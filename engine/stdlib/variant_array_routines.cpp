// VarGetType, Null, GetArrayLength and SetArrayLength: the routines that look inside variants and
// dynamic arrays rather than at converted values.
#include "engine/stdlib/routines.h"

namespace qova {
namespace {

// TVarType ordinals, in the order of the script's enumeration.
enum VarTypeOrdinal : std::int32_t {
  vtNull = 0,
  vtString = 1,
  vtU64 = 2,  // named so for scripts, but it is what an Int64 gives
  vtS32 = 3,
  vtU32 = 4,
  vtS16 = 5,
  vtU16 = 6,
  vtS8 = 7,
  vtU8 = 8,
  vtSingle = 9,
  vtDouble = 10,
  vtExtended = 11,
  vtResourcePointer = 12,
  vtArray = 13,
  vtRecord = 14,
};

std::int32_t VarTypeOf(const Cell* content) {
  if (content == nullptr || content->Type == nullptr) return vtNull;
  switch (content->Base()) {
    case tcU8:
      return vtU8;
    case tcS8:
      return vtS8;
    case tcU16:
      return vtU16;
    case tcS16:
      return vtS16;
    case tcU32:
      return vtU32;
    case tcS32:
      return vtS32;
    case tcSingle:
      return vtSingle;
    case tcDouble:
      return vtDouble;
    case tcExtended:
      return vtExtended;
    case tcString:
    case tcPChar:
      return vtString;
    case tcRecord:
      return vtRecord;
    case tcArray:
      return vtArray;
    case tcResourcePointer:
      return vtResourcePointer;
    case tcS64:
      return vtU64;
    default:
      return vtNull;
  }
}

// The array an untyped argument stands for: the cell itself, or the content of a variant; null when it
// is neither an array nor a variant holding one.
Cell* ArrayArgument(Cell* cell) {
  if (cell != nullptr && cell->Base() == tcVariant) cell = cell->Data.Content;
  return cell != nullptr && cell->Type != nullptr && cell->Base() == tcArray ? cell : nullptr;
}

// Element `count` onwards of the block are released and the block shortened; the block itself is
// kept (it is at least as large as needed) unless nothing is left.
void Shrink(Executor& exec, Cell* array, std::uint32_t length) {
  ElementBlock* block = array->Data.Elements;
  for (std::uint32_t i = length; i < block->Count; ++i) exec.ReleaseValue(block->Items()[i]);
  block->Count = length;
  if (length == 0) {
    ElementBlock::Free(block);
    array->Data.Elements = nullptr;
  }
}

// A new block of `length` elements that keeps the old ones and fills the rest with fresh cells, made
// from the last to the first. On failure the array is left exactly as it was.
bool Grow(Executor& exec, Cell* array, RuntimeType* elementType, std::uint32_t length) {
  ElementBlock* old = array->Data.Elements;
  std::uint32_t kept = old != nullptr ? old->Count : 0;
  ElementBlock* block = ElementBlock::Allocate(length);
  if (block == nullptr) return false;
  block->Count = length;
  for (std::uint32_t i = length; i-- > kept;) {
    Cell* cell = exec.CreateValue(elementType);
    if (cell == nullptr) {
      for (std::uint32_t j = i + 1; j < length; ++j) exec.ReleaseValue(block->Items()[j]);
      ElementBlock::Free(block);
      return false;
    }
    block->Items()[i] = cell;
  }
  for (std::uint32_t i = 0; i < kept; ++i) block->Items()[i] = old->Items()[i];
  if (old != nullptr) ElementBlock::Free(old);
  array->Data.Elements = block;
  return true;
}

}  // namespace

bool VarGetTypeRoutine(Executor&, RoutineArgs& a) {
  // The type of what the variant holds.
  Cell* x = a.CellAt(1);
  if (x == nullptr || x->Base() != tcVariant) return false;
  a.ReturnInt(VarTypeOf(x->Data.Content));
  return true;
}

bool NullRoutine(Executor& exec, RoutineArgs& a) {
  // The result variable's content becomes Null.
  Cell* result = a.Result();
  if (result == nullptr || result->Base() != tcVariant || result->Data.Content == nullptr) return false;
  ResetValue(exec.MemoryManager, result->Data.Content, nullptr);
  return true;
}

bool GetArrayLengthRoutine(Executor&, RoutineArgs& a) {
  Cell* array = ArrayArgument(a.CellAt(1));
  if (array == nullptr) return false;
  a.ReturnInt(static_cast<std::int32_t>(ArrayLength(array)));
  return true;
}

bool SetArrayLengthRoutine(Executor& exec, RoutineArgs& a) {
  Cell* array = ArrayArgument(a.CellAt(1));
  if (array == nullptr) return false;
  RuntimeType* elementType = exec.TypeByIndex(array->Type->ElementType);
  if (elementType == nullptr) return false;
  // A negative length empties the array, as 0 does.
  std::int32_t requested = a.Int(2);
  std::uint32_t length = requested < 0 ? 0 : static_cast<std::uint32_t>(requested);
  std::uint32_t count = ArrayLength(array);
  if (length < count) Shrink(exec, array, length);
  // Memory running out (or the run's memory budget) is the script's error, not a failed call.
  if (length > count && !Grow(exec, array, elementType, length)) exec.ReportError(erOutOfMemory);
  return true;
}

}  // namespace qova
