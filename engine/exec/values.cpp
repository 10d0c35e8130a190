/*
 * Creates, releases, reads and assigns the executor's value cells. Record and array contents live
 * in element blocks charged to the run's memory budget and taken from the small-block pool.
 * CreateValue builds a cell and its contents, and ReleaseValue drops one holder. On the last
 * holder it finalises the contents through FinaliseContents, following pointer and variant chains
 * in a loop. The Read functions convert a cell to a number or string, looking through variants.
 * Assign picks a path by the destination's base type: one of those readers, or Copy,
 * AssignResourcePointer or AssignVariant, each of which builds new contents before freeing the old
 * ones.
 */
#include "engine/exec/values.h"

#include <cstdlib>
#include <cstring>

#include "engine/exec/exec.h"
#include "engine/exec/small_blocks.h"
#include "engine/format/operations.h"

namespace qova {

// Built on the first call; every caller gets the same pointer afterwards.
RuntimeType* ReturnAddressType() {
  static RuntimeType type;  // base type 0, no extension, no name
  return &type;
}

// ---- Element blocks ---------------------------------------------------------------------------------

namespace {
// Header plus one pointer slot per element. Allocate, Free and the budget's charge and refund all
// size through this, so the amounts match.
std::size_t BlockBytes(std::uint32_t count) {
  return sizeof(ElementBlock) + sizeof(Cell*) * std::size_t(count);
}
}  // namespace

ElementBlock* ElementBlock::Allocate(std::uint32_t count) {
  // Rejected before anything is charged, so a refused size leaves the budget untouched.
  if (count > kMaxCount) return nullptr;
  MemoryBudget* budget = CurrentMemoryBudget();
  // The budget is charged before the pool is asked; if the pool then fails, the charge is refunded
  // so the budget stays balanced.
  if (budget && !budget->Charge(BlockBytes(count))) return nullptr;
  void* memory = TakeSmallBlock(BlockBytes(count));
  if (!memory) {
    if (budget) budget->Refund(BlockBytes(count));
    return nullptr;
  }
  auto* block = static_cast<ElementBlock*>(memory);
  block->Count = count;
  block->Capacity = count;
  return block;
}

void ElementBlock::Free(ElementBlock* block) {
  if (!block) return;
  // Refunds by Capacity rather than Count: Count may have been lowered (as InitContents does on a
  // partial failure), but the charge was made for Capacity.
  if (MemoryBudget* budget = CurrentMemoryBudget()) budget->Refund(BlockBytes(block->Capacity));
  GiveSmallBlock(block, BlockBytes(block->Capacity));
}

std::uint32_t ElementCount(const Cell* cell) {
  std::uint8_t base = cell->Base();
  if (base != tcRecord && base != tcArray) return 0;
  // An empty array holds no block, which counts as zero elements.
  return cell->Data.Elements ? cell->Data.Elements->Count : 0;
}

Cell* ElementAt(const Cell* cell, std::uint32_t index) {
  // ElementCount is 0 for a missing block or a non-aggregate cell, so this one test covers those
  // cases as well as a too-large index.
  if (index >= ElementCount(cell)) return nullptr;
  return cell->Data.Elements->Items()[index];
}

std::uint32_t ArrayLength(const Cell* cell) {
  return cell->Base() == tcArray ? ElementCount(cell) : 0;
}

namespace {

void FreeElements(CellAllocator& mm, ElementBlock* block) {
  if (!block) return;
  // Releases only the first Count items, last to first, then returns the block to the pool and the
  // budget.
  for (std::uint32_t i = block->Count; i-- > 0;) ReleaseValue(mm, block->Items()[i]);
  ElementBlock::Free(block);
}

// Releases what the cell holds, except a pointer's target and a variant's content, which are returned
// for the caller to release: ReleaseValue walks such chains in a loop rather than by recursion.
Cell* FinaliseContents(CellAllocator& mm, Cell* cell) {
  Cell* next = nullptr;
  switch (cell->Base()) {
    case tcRecord:
    case tcArray:
      FreeElements(mm, cell->Data.Elements);
      cell->Data.Elements = nullptr;
      break;
    case tcString:
    case tcPChar:
      EngineStringRelease(cell->Data.Str);
      cell->Data.Str = nullptr;
      break;
    case tcResourcePointer:
      if (cell->Data.Resource.Handler) {
        ResourceHandler handler = cell->Data.Resource.Handler;
        // The handler is cleared before it runs, so the cell names no handler while the release is
        // in progress and finalising it again does not call it a second time.
        cell->Data.Resource.Handler = nullptr;
        handler(kResourceRelease, cell, nullptr);
      }
      break;
    case tcVariant:
      next = cell->Data.Content;
      cell->Data.Content = nullptr;
      break;
    case tcPointer:
      next = cell->Data.Target;
      cell->Data.Target = nullptr;
      break;
    default:
      break;
  }
  return next;
}

// Initialises a cell whose type is already set; false when memory runs out (the cell is then empty).
bool InitContents(CellAllocator& mm, Cell* cell) {
  // Zeroing the payload first gives numbers 0, strings empty, pointers null and arrays no block;
  // only variants and records need more.
  std::memset(&cell->Data, 0, sizeof(cell->Data));
  switch (cell->Base()) {
    case tcVariant: {
      Cell* content = mm.AllocCell();
      if (!content) return false;
      // A content cell without a type is a variant holding Null.
      content->SetType(nullptr);
      content->ExtraRefs = 0;
      std::memset(&content->Data, 0, sizeof(content->Data));
      cell->Data.Content = content;
      return true;
    }
    case tcRecord: {
      const RecordLayout* record = cell->Type->Record.get();
      // A record type without a layout still gets a block, with zero elements, so every record
      // cell has a block once created.
      auto count = record ? static_cast<std::uint32_t>(record->Fields.size()) : 0;
      ElementBlock* block = ElementBlock::Allocate(count);
      if (!block) return false;
      for (std::uint32_t i = 0; i < count; ++i) {
        Cell* field = CreateValue(mm, record->Fields[i]);
        if (!field) {
          // Count is cut to the fields made so far, so FreeElements releases only real cells;
          // Capacity stays, keeping the refund equal to the charge.
          block->Count = i;
          FreeElements(mm, block);
          return false;
        }
        block->Items()[i] = field;
      }
      cell->Data.Elements = block;
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

Cell* CreateValue(CellAllocator& mm, RuntimeType* type) {
  if (!type) return nullptr;
  Cell* cell = mm.AllocCell();
  if (!cell) return nullptr;
  cell->SetType(type);
  cell->ExtraRefs = 0;
  // If the contents cannot be made, the bare cell goes back to the allocator and the caller gets
  // null.
  if (!InitContents(mm, cell)) {
    mm.FreeCell(cell);
    return nullptr;
  }
  return cell;
}

void ReleaseValue(CellAllocator& mm, Cell* cell) {
  while (cell) {
    // The bridge bits are masked out of this test: a cell whose only extra holders are bridge bits
    // (count 0) is finalised and freed. Any count above zero means another holder remains, so one
    // is dropped and nothing is freed.
    if ((cell->ExtraRefs & ~kBridgeRefMask) != 0) {
      --cell->ExtraRefs;
      return;
    }
    Cell* next = FinaliseContents(mm, cell);
    mm.FreeCell(cell);
    // A pointer's target or a variant's content is released in the next pass of the loop, so long
    // chains do not deepen the stack.
    cell = next;
  }
}

bool ResetValue(CellAllocator& mm, Cell* cell, RuntimeType* type) {
  // The old contents are finalised and any target or content they led to is released before the
  // cell is retyped.
  ReleaseValue(mm, FinaliseContents(mm, cell));
  cell->SetType(type);
  return InitContents(mm, cell);
}

void DiscardContents(Cell* cell) {
  switch (cell->Base()) {
    case tcRecord:
    // Only the block is freed; the element cells it lists, and any pointer target or variant
    // content, are left for the wholesale emptying to reach.
    case tcArray: ElementBlock::Free(cell->Data.Elements); break;
    case tcString:
    case tcPChar: EngineStringRelease(cell->Data.Str); break;
    case tcResourcePointer:
      if (cell->Data.Resource.Handler) cell->Data.Resource.Handler(kResourceRelease, cell, nullptr);
      break;
    default: break;
  }
  // Leaves the cell untyped, so visiting it again finds nothing more to discard.
  cell->SetType(nullptr);
}

// ---- Readers ----------------------------------------------------------------------------------------

namespace {
// The value of an integer cell of 1 to 4 bytes, as a number: unsigned types stay positive.
std::int64_t Int32CellValue(const Cell* cell) {
  const std::uint8_t base = cell->Base();
  const std::uint32_t bits = WidenInt32(base, cell->Data.U32);
  // Signed bases are read as int32 so negative values carry into the 64-bit result; unsigned ones
  // come back as is and are never negative.
  if (IsSignedInt32Base(base)) return static_cast<std::int32_t>(bits);
  return bits;
}
}  // namespace

// `ok` is only ever cleared, never set, so callers must start it true. A U32 above INT32_MAX wraps
// negative, an S64 keeps only its low 32 bits, a one-character string reads as its byte code, and
// a variant holding Null yields 0 with `ok` left untouched.
std::int32_t ReadInt32(const Cell* cell, bool& ok) {
  if (cell) {
    switch (cell->Base()) {
      case tcU8: return cell->Data.U8;
      case tcS8: return cell->Data.S8;
      case tcU16: return cell->Data.U16;
      case tcS16: return cell->Data.S16;
      case tcU32: return static_cast<std::int32_t>(cell->Data.U32);
      case tcS32: return cell->Data.S32;
      case tcS64: return static_cast<std::int32_t>(static_cast<std::uint32_t>(cell->Data.S64));
      case tcString:
        if (EngineStringLength(cell->Data.Str) == 1) return static_cast<unsigned char>(cell->Data.Str[0]);
        break;
      case tcVariant:
        if (!cell->Data.Content || !cell->Data.Content->Type) return 0;
        return ReadInt32(cell->Data.Content, ok);
      default: break;
    }
  }
  ok = false;
  return 0;
}

// Accepts the same cases as ReadInt32, but at full width; real cells clear `ok`.
std::int64_t ReadInt64(const Cell* cell, bool& ok) {
  if (cell) {
    switch (cell->Base()) {
      case tcU8:
      case tcS8:
      case tcU16:
      case tcS16:
      case tcU32:
      case tcS32: return Int32CellValue(cell);
      case tcS64: return cell->Data.S64;
      case tcString:
        if (EngineStringLength(cell->Data.Str) == 1) return static_cast<unsigned char>(cell->Data.Str[0]);
        break;
      case tcVariant:
        if (!cell->Data.Content || !cell->Data.Content->Type) return 0;
        return ReadInt64(cell->Data.Content, ok);
      default: break;
    }
  }
  ok = false;
  return 0;
}

// Integers of 1 to 4 bytes and the three real types convert; a variant holding Null yields 0 with
// `ok` unchanged.
Extended ReadReal(const Cell* cell, bool& ok) {
  if (cell) {
    switch (cell->Base()) {
      case tcU8:
      case tcS8:
      case tcU16:
      case tcS16:
      case tcU32:
      case tcS32: return Int32CellValue(cell);
      case tcSingle:
      case tcDouble:
      case tcExtended: return GetReal(cell);
      case tcVariant:
        if (!cell->Data.Content || !cell->Data.Content->Type) return 0;
        return ReadReal(cell->Data.Content, ok);
      default: break;
    }
  }
  ok = false;
  return 0;
}

// A one-byte integer becomes a one-character string of that byte; string cells are returned
// through EngineString::Share; a variant holding Null yields the empty string with `ok` unchanged.
EngineString ReadString(const Cell* cell, bool& ok) {
  if (cell) {
    switch (cell->Base()) {
      case tcU8:
      case tcS8: {
        char c = static_cast<char>(cell->Data.U8);
        return EngineString(std::string_view(&c, 1));
      }
      case tcString:
      case tcPChar: return EngineString::Share(cell->Data.Str);
      case tcVariant:
        if (!cell->Data.Content || !cell->Data.Content->Type) return EngineString();
        return ReadString(cell->Data.Content, ok);
      default: break;
    }
  }
  ok = false;
  return EngineString();
}

// ---- Assignment -------------------------------------------------------------------------------------

namespace {

enum class AssignResult { Ok, Mismatch, Silent };  // Silent: failed, but nothing is to be reported

AssignResult Assign(Executor& exec, Cell* dest, Cell* source);

AssignResult Copy(Executor& exec, Cell* dest, Cell* source) {
  // A variant holding an array is looked through, so an array can be copied out of a variant.
  if (source && source->Base() == tcVariant && source->Data.Content && source->Data.Content->Base() == tcArray)
    source = source->Data.Content;
  // A null source gets a base outside record and array, so it falls into the mismatch below.
  std::uint8_t sourceBase = source ? source->Base() : tcReturnAddress;
  std::uint8_t destBase = dest->Base();
  if ((sourceBase != tcRecord && sourceBase != tcArray) || (destBase != tcRecord && destBase != tcArray))
    return AssignResult::Mismatch;
  if (dest == source) return AssignResult::Ok;
  // The new elements are built before the old ones go: the source may live inside the destination
  // (an element of it, or reached through a pointer), and must survive until it has been copied.
  ElementBlock* copy = nullptr;
  std::uint32_t count = ElementCount(source);
  // A record source with a block but no fields still gets a fresh empty block, so the destination
  // record keeps one. An array source without elements leaves `copy` null, which empties the
  // destination.
  if (count > 0 || (sourceBase == tcRecord && source->Data.Elements)) {
    copy = ElementBlock::Allocate(count);
    if (!copy) return AssignResult::Mismatch;
    Cell** from = source->Data.Elements->Items();
    for (std::uint32_t i = count; i-- > 0;) {
      // Each new element takes the source element's type, so the destination ends up with the
      // source's element types.
      Cell* element = CreateValue(exec.MemoryManager, from[i]->Type);
      AssignResult result = element ? Assign(exec, element, from[i]) : AssignResult::Mismatch;
      if (result != AssignResult::Ok) {
        if (element) ReleaseValue(exec.MemoryManager, element);
        // Elements are built from last to first, so the ones made so far are those above i. They
        // are released and the destination is left as it was.
        for (std::uint32_t j = i + 1; j < count; ++j) ReleaseValue(exec.MemoryManager, copy->Items()[j]);
        ElementBlock::Free(copy);
        return result;
      }
      copy->Items()[i] = element;
    }
  }
  ElementBlock* old = dest->Data.Elements;
  dest->Data.Elements = copy;
  FreeElements(exec.MemoryManager, old);
  return AssignResult::Ok;
}

AssignResult AssignResourcePointer(Executor& exec, Cell* dest, Cell* source) {
  if (source->Base() == tcVariant) {
    source = source->Data.Content;
    // Every failure on this path is Silent, as the header promises: nothing is reported.
    if (!source || !source->Type) return AssignResult::Silent;
  }
  if (source->Base() != tcResourcePointer) return AssignResult::Silent;
  if (source == dest) return AssignResult::Ok;
  if (source->Data.Resource.Handler)
    return source->Data.Resource.Handler(kResourceCopy, source, dest) ? AssignResult::Ok : AssignResult::Silent;
  // The destination's old resource is given back before it is overwritten, or it would leak.
  ReleaseValue(exec.MemoryManager, FinaliseContents(exec.MemoryManager, dest));
  // Without a handler, the destination ends up as a resource with zero data words and no handler.
  dest->Data.Resource = ResourceData{0, 0, nullptr};
  return AssignResult::Ok;
}

AssignResult AssignVariant(Executor& exec, Cell* dest, Cell* source) {
  if (source->Base() == tcVariant) {
    if (source == dest) return AssignResult::Ok;
    source = source->Data.Content;
    if (!source) return AssignResult::Mismatch;
  }
  // A fresh content cell is filled before the old content goes: the source may be part of the old
  // content (an element of the array the variant holds).
  Cell* content;
  if (source->Type) {
    // A source that is not a variant is wrapped: the new content takes the source's type and is
    // assigned from it.
    content = CreateValue(exec.MemoryManager, source->Type);
    if (!content) return AssignResult::Mismatch;
    AssignResult result = Assign(exec, content, source);
    if (result != AssignResult::Ok) {
      ReleaseValue(exec.MemoryManager, content);
      return result;
    }
  } else {
    // A source without a type (Null content) gives the variant fresh Null content.
    content = exec.MemoryManager.AllocCell();
    if (!content) return AssignResult::Mismatch;
    content->SetType(nullptr);
    content->ExtraRefs = 0;
    std::memset(&content->Data, 0, sizeof(content->Data));
  }
  Cell* old = dest->Data.Content;
  dest->Data.Content = content;
  ReleaseValue(exec.MemoryManager, old);
  return AssignResult::Ok;
}

AssignResult Assign(Executor& exec, Cell* dest, Cell* source) {
  // Both cells must exist; a null on either side is a mismatch.
  if (!dest || !source) return AssignResult::Mismatch;
  bool ok = true;
  switch (dest->Base()) {
    case tcU8:
    case tcS8: {
      std::int32_t v = ReadInt32(source, ok);
      if (!ok) return AssignResult::Mismatch;
      // Narrow destinations keep the low bits: 300 assigned to a U8 stores 44.
      dest->Data.U8 = static_cast<std::uint8_t>(v);
      return AssignResult::Ok;
    }
    case tcU16:
    case tcS16: {
      std::int32_t v = ReadInt32(source, ok);
      if (!ok) return AssignResult::Mismatch;
      dest->Data.U16 = static_cast<std::uint16_t>(v);
      return AssignResult::Ok;
    }
    case tcU32:
    case tcS32: {
      std::int32_t v = ReadInt32(source, ok);
      if (!ok) return AssignResult::Mismatch;
      // The value comes through ReadInt32, so an S64 source larger than 32 bits is truncated here.
      dest->Data.S32 = v;
      return AssignResult::Ok;
    }
    case tcSingle:
    case tcDouble:
    case tcExtended: {
      Extended v = ReadReal(source, ok);
      if (!ok) return AssignResult::Mismatch;
      SetReal(dest, v);
      return AssignResult::Ok;
    }
    case tcS64: {
      std::int64_t v = ReadInt64(source, ok);
      if (!ok) return AssignResult::Mismatch;
      dest->Data.S64 = v;
      return AssignResult::Ok;
    }
    case tcString:
    case tcPChar: {
      EngineString v = ReadString(source, ok);
      if (!ok) return AssignResult::Mismatch;
      EngineStringAssign(&dest->Data.Str, v.Ref());
      return AssignResult::Ok;
    }
    case tcRecord:
    case tcArray: return Copy(exec, dest, source);
    case tcResourcePointer: return AssignResourcePointer(exec, dest, source);
    case tcVariant: return AssignVariant(exec, dest, source);
    // Pointer and call-frame destinations, and any other base, are mismatches.
    default: return AssignResult::Mismatch;
  }
}

}  // namespace

bool AssignValue(Executor& exec, Cell* dest, Cell* source) {
  AssignResult result = Assign(exec, dest, source);
  // Only Mismatch is reported; a Silent failure still returns false, but without an error.
  if (result == AssignResult::Mismatch) exec.ReportError(ErTypeMismatch);
  return result == AssignResult::Ok;
}

}  // namespace qova
