// Run-time types and value cells, and the operations every part of the executor shares on them.
//
// A value cell names its run-time type and holds the data in a 16-byte payload whose meaning depends
// on the base type (codes in module_format.h):
//   tcU8..tcS32, tcS64   the integer at the start of the payload
//   tcSingle, tcDouble   the IEEE value
//   tcExtended           the x87 80-bit value in its 10 bytes (GetReal/SetReal convert)
//   tcString, tcPChar    an engine string reference (null: empty)
//   tcRecord             an element block with one cell per flat field (always present once created)
//   tcArray              an element block, or null for an empty array
//   tcPointer            the target cell (holding one extra reference on it), or null
//   tcResourcePointer    two data words and the resource handler (null: none)
//   tcVariant            the content cell; its type is the held value's type, null for Null
//   tcReturnAddress      a call frame: the caller's procedure, position and stack base
// A cell has one owner plus `ExtraRefs` further holders (PushVar, SetPointer); releasing drops a holder.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/exec/engine_string.h"
#include "engine/exec/memory_manager.h"
#include "engine/format/module_format.h"

namespace qova {

struct Cell;
struct RuntimeProc;
struct RecordLayout;
class Executor;

// The real type of the engine: extended precision where the platform has it.
using Extended = long double;

// A run-time type: one per entry of the module's type table.
struct RuntimeType {
  std::unique_ptr<RecordLayout> Record;  // tcRecord: its flat field list
  std::uint32_t ElementType = 0;           // tcArray: type table index of the element type
  std::uint8_t BaseType = 0;
  std::string ExportName;
  std::uint32_t ExportNameHash = 0;
};

// A record's fields after flattening: a field of record type is replaced by the inner record's fields.
struct RecordLayout {
  std::vector<RuntimeType*> Fields;
};

// The process-wide type of call-frame cells; never freed.
RuntimeType* ReturnAddressType();

// Called with mode 0 (release; dest null) when a resource-pointer cell is released or retyped, and
// with mode 1 (copy) when it is assigned to another resource-pointer cell; the result of a copy is the
// result of the assignment.
inline constexpr std::uint8_t kResourceRelease = 0;
inline constexpr std::uint8_t kResourceCopy = 1;
using ResourceHandler = bool (*)(std::uint8_t mode, Cell* source, Cell* dest);

// A record's or array's elements: the count, then that many owned cell references.
struct ElementBlock {
  std::uint32_t Count;
  std::uint32_t Capacity;  // the count it was allocated for (Count may shrink)
  Cell** Items() { return reinterpret_cast<Cell**>(this + 1); }
  // Most elements one block holds: as many as the cells an executor may have by default. A script
  // asking for a longer array gets the failure of exhausted memory instead of a block of gigabytes.
  static constexpr std::uint32_t kMaxCount = 16 * 1024 * 1024;
  // Null when memory (or the memory budget of the run in progress) is exhausted or `count` is above
  // kMaxCount; the items are undefined.
  static ElementBlock* Allocate(std::uint32_t count);
  static void Free(ElementBlock* block);
};

struct ResourceData {
  std::uint32_t Data1;
  std::uint32_t Data2;
  ResourceHandler Handler;
};

struct FrameData {
  RuntimeProc* Proc;
  std::uint32_t Position;
  std::uint32_t StackBase;
};

union CellPayload {
  std::uint8_t U8;
  std::int8_t S8;
  std::uint16_t U16;
  std::int16_t S16;
  std::uint32_t U32;
  std::int32_t S32;
  std::int64_t S64;
  float Single;
  double Double;
  unsigned char Extended[10];
  char* Str;
  ElementBlock* Elements;
  Cell* Target;
  Cell* Content;
  ResourceData Resource;
  FrameData Frame;
  unsigned char Bytes[16];
};
static_assert(sizeof(CellPayload) == 16);

struct Cell {
  RuntimeType* Type;  // null only for the content of a variant holding Null; set with SetType
  // Holders beyond the first. The bits of kBridgeRefMask are set by the native call bridge on cells it
  // passes by reference for the duration of one call; the count itself stays below them.
  std::uint32_t ExtraRefs;
  // Base(), kept beside the type (in what would be padding) so that the fast path's checks read the
  // cell alone instead of following Type.
  std::uint8_t BaseCode;
  // Call frames only (in what would be padding): where the frame was entered from its caller's typed code
  // at a call whose proof held, 1 + the index of the typed instruction the caller resumes at, so that
  // the return goes straight there without looking at the caller's frame or position again; 0 where it
  // was entered otherwise (or the index does not fit). Every frame is made through EnterCall, which
  // clears it.
  std::uint16_t TypedReturn;
  CellPayload Data;

  void SetType(RuntimeType* type) {
    Type = type;
    BaseCode = type ? type->BaseType : tcReturnAddress;
  }
  // A new value of `type` held by nothing else, its payload zero: what a number, string or pointer cell
  // starts as (a record or variant needs its contents made too).
  void MakeEmpty(RuntimeType* type) {
    SetType(type);
    ExtraRefs = 0;
    std::memset(&Data, 0, sizeof(Data));
  }
  // BaseCode, which every write of the type keeps in step: one load, where the type's own field would be
  // a second one behind a test for null.
  std::uint8_t Base() const {
    assert(BaseCode == (Type ? Type->BaseType : tcReturnAddress));
    return BaseCode;
  }
};
inline constexpr std::uint32_t kBridgeRefMask = 0x60000000;

void CellAllocator::FreeCellCached(Cell* cell) {
  if (cached_ == kCacheSize) {
    FreeCell(cell);
    return;
  }
  cell->SetType(nullptr);  // without a type, FreeAll's visit finds nothing to discard in it
  cache_[cached_++] = cell;
  CountFreed();
}

template <class... Cells>
void CellAllocator::FreeCellsCached(Cells*... cells) {
  constexpr std::uint32_t kCount = sizeof...(cells);
  static_assert(kCount >= 2 && kCount < kCellsPerBlock);
  // The counts are read once: storing a cell's base code (a byte) may alias anything.
  const std::uint32_t at = cached_;
  if (at + kCount > kCacheSize) {
    (FreeCellCached(cells), ...);
    return;
  }
  std::uint32_t slot = at;
  ((cells->SetType(nullptr), cache_[slot++] = cells), ...);
  cached_ = at + kCount;
  // CountFreed for each: the charge goes down where one of the counts on the way would have met it
  // (chargedCells_ is never below cellsInUse_, so a difference below a block's cells wraps high).
  const std::size_t inUse = cellsInUse_ - kCount;
  cellsInUse_ = inUse;
  if (chargedCells_ - inUse - kCellsPerBlock < kCount) RefundBlock();
}

bool CellAllocator::AllocCellPairCached(Cell*& first, Cell*& second) {
  if (cached_ >= 2 && cellsInUse_ + 2 <= quickCap_) {
    cellsInUse_ += 2;
    first = cache_[--cached_];
    second = cache_[--cached_];
    return true;
  }
  first = AllocCellCached();
  if (!first) return false;
  second = AllocCellCached();
  if (second) return true;
  FreeCellCached(first);
  return false;
}

// Longint and Longword: the integers whose cells hold all 32 bits.
inline bool IsFourByteIntBase(std::uint8_t base) {
  return IsInt32Base(base) && BaseWidth(base) == 4;
}

// x87 80-bit extended <-> the platform's long double.
Extended ExtendedToReal(const unsigned char bytes[10]);
void RealToExtended(Extended value, unsigned char bytes[10]);

// The value of a tcSingle, tcDouble or tcExtended cell; 0 for any other.
Extended GetReal(const Cell* cell);
// Stores into a tcSingle, tcDouble or tcExtended cell, rounded to its width; other cells are left alone.
void SetReal(Cell* cell, Extended value);

// ---- Life of a cell ---------------------------------------------------------------------------------

// A new, initialised cell of the type (numbers 0, strings empty, arrays empty, records with every field,
// variants Null); null for a null type or when memory runs out.
Cell* CreateValue(CellAllocator& mm, RuntimeType* type);
// Drops one holder; the last one finalises the contents and frees the cell. Null is ignored.
void ReleaseValue(CellAllocator& mm, Cell* cell);
// Finalises the contents and re-initialises the cell in place for another type (null: Null content).
// Returns false when a record's elements could not be created; the cell is then a record without
// elements, which every operation treats as having none.
bool ResetValue(CellAllocator& mm, Cell* cell, RuntimeType* type);

// Frees what a cell holds outside the memory manager (string bytes, an element block, a resource)
// without touching the cells it references. Only for emptying a memory manager wholesale.
void DiscardContents(Cell* cell);

// ---- Reading with conversion ------------------------------------------------------------------------
// Each clears `ok` (and yields 0 or the empty string) when the source cannot be read that way; none
// reports an error by itself.

std::int32_t ReadInt32(const Cell* cell, bool& ok);
std::int64_t ReadInt64(const Cell* cell, bool& ok);
Extended ReadReal(const Cell* cell, bool& ok);
EngineString ReadString(const Cell* cell, bool& ok);

// Element count of an array (0 when empty); 0 for any other type.
std::uint32_t ArrayLength(const Cell* cell);
// Elements of a record or array: the count and the cell at an index (null out of range).
std::uint32_t ElementCount(const Cell* cell);
Cell* ElementAt(const Cell* cell, std::uint32_t index);

// ---- Assignment -------------------------------------------------------------------------------------

// dest := source with the conversions of the destination's type. A failure reports "Type Mismatch"
// through the executor once, however deep it arose (resource-pointer failures report nothing).
bool AssignValue(Executor& exec, Cell* dest, Cell* source);

}  // namespace qova
