// TZYVariantMemoryManager: the slab allocator behind every value cell.
//
// Cells are the executor's most frequent allocation (every local, parameter and temporary is one), so
// they come from blocks of 50 fixed-size slots with a free chain inside each block: allocation and
// release are constant time. A block whose last cell is freed goes back to the system, except that one
// empty block is kept aside for the next allocation: a call depth that goes back and forth across a
// block boundary would otherwise free and allocate a block on every call. Blocks with a free slot are
// chained in the free list; every block that holds cells is in the block list.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qova {

struct TZYValue;

class TZYVariantMemoryManager {
 public:
  static constexpr std::uint32_t kCellsPerBlock = 50;

  TZYVariantMemoryManager() = default;
  TZYVariantMemoryManager(const TZYVariantMemoryManager&) = delete;
  TZYVariantMemoryManager& operator=(const TZYVariantMemoryManager&) = delete;
  // Frees every block, whether its cells are still in use or not.
  ~TZYVariantMemoryManager();

  // A cell with undefined contents, or null when memory (or the cell limit) is exhausted.
  TZYValue* AllocCell();
  void FreeCell(TZYValue* cell);

  // AllocCell and FreeCell for the interpreter's fast path, which makes and drops a temporary cell on
  // most instructions: a few freed cells wait in a small cache instead of going back to their blocks.
  // They count as free (the cell limit sees no difference) and hold no type.
  TZYValue* AllocCellCached() {
    if (cached_ == 0 || (cellLimit_ != 0 && cellsInUse_ >= cellLimit_)) return AllocCell();
    ++cellsInUse_;
    return cache_[--cached_];
  }
  void FreeCellCached(TZYValue* cell);

  // Calls `visit` for every cell in use, then frees every block. Used to clear out cells that only
  // reference cycles still hold (a pointer aimed at a record that holds it) when their executor empties.
  void FreeAll(void (*visit)(TZYValue* cell));

  // Blocks holding cells; the empty block kept aside is not one of them.
  std::size_t BlockCount() const { return blockCount_; }
  std::size_t CellsInUse() const { return cellsInUse_; }
  // Caps the cells in use (0: no cap), so that a hostile module cannot make one run take all memory.
  void SetCellLimit(std::size_t limit) { cellLimit_ = limit; }
  // True when AllocCell would fail for the cell limit.
  bool AtCellLimit() const { return cellLimit_ != 0 && cellsInUse_ >= cellLimit_; }

 private:
  struct Block;
  void Unlink(Block* block, bool freeList, bool blockList);

  Block* firstFree_ = nullptr;  // head of the free list
  Block* firstBlock_ = nullptr;  // head of the block list
  Block* spare_ = nullptr;       // an empty block kept for reuse, in neither list
  static constexpr std::uint32_t kCacheSize = 32;
  TZYValue* cache_[kCacheSize];  // freed cells still in their blocks (AllocCellCached)
  std::uint32_t cached_ = 0;
  std::size_t blockCount_ = 0;
  std::size_t cellsInUse_ = 0;
  std::size_t cellLimit_ = 0;
};

}  // namespace qova
