// CellAllocator: the slab allocator behind every value cell.
//
// Cells are the executor's most frequent allocation (every local, parameter and temporary is one), so
// they come from blocks of 50 fixed-size slots with a free chain inside each block: allocation and
// release are constant time. A block whose last cell is freed goes back to the system, except that one
// empty block is kept aside for the next allocation: a call depth that goes back and forth across a
// block boundary would otherwise free and allocate a block on every call. Blocks with a free slot are
// chained in the free list; every block that holds cells is in the block list.
//
// The memory budget is charged by the count of cells in use, a block's bytes for each 50 cells begun,
// not by the blocks the system holds: those depend on the order in which cells were freed, and on the
// few freed cells the fast path keeps at hand, so two runs of the same script that take and give back
// the same cells in another order would otherwise run out of memory at different budgets. (A script
// that frees cells out of order may hold more blocks than it is charged for; the cell limit still
// bounds them.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qova {

struct Cell;

// Bytes one run may hold in value cells, strings and element blocks. The memory manager charges its
// blocks of cells here; strings and element blocks, which are made without an executor at hand, charge
// the budget of the run in progress on their thread (CurrentMemoryBudget).
class MemoryBudget {
 public:
  std::size_t Limit() const { return limit_; }  // 0: no limit
  std::size_t Used() const { return used_; }
  void SetLimit(std::size_t limit) {
    limit_ = limit;
    Recount();
  }

  // Used + bytes within the limit. Asked on every cell a script's code may make, so it is one
  // comparison against what is left.
  bool Fits(std::size_t bytes) const { return bytes != 0 ? bytes <= room_ : !over_; }
  // False, and nothing charged, when the bytes do not fit.
  bool Charge(std::size_t bytes) {
    if (!Fits(bytes)) return false;
    used_ += bytes;
    // What fitted leaves the budget not over, and the room less by as much (all of it with no limit).
    if (limit_ != 0) room_ -= bytes;
    return true;
  }
  // Memory charged before the run began (or to another run) may come back during it: never below 0.
  void Refund(std::size_t bytes) {
    used_ = bytes < used_ ? used_ - bytes : 0;
    Recount();
  }

 private:
  void Recount() {
    over_ = limit_ != 0 && used_ > limit_;
    room_ = limit_ == 0 ? SIZE_MAX : over_ ? 0 : limit_ - used_;
  }

  std::size_t limit_ = 0;
  std::size_t used_ = 0;
  std::size_t room_ = SIZE_MAX;  // bytes left: limit less used, 0 when over, all with no limit
  bool over_ = false;            // used beyond the limit (a limit lowered below what is held)
};

// The budget of the run in progress on this thread; null outside runs. Read on every string made or
// dropped, so read in place: a pointer needs no initialisation on the thread's first use.
extern constinit thread_local MemoryBudget* t_currentMemoryBudget;
inline MemoryBudget* CurrentMemoryBudget() {
  return t_currentMemoryBudget;
}
// Makes `budget` the current one for its lifetime, and then restores the one before (a host procedure
// may run another executor inside a run).
class MemoryBudgetScope {
 public:
  explicit MemoryBudgetScope(MemoryBudget* budget);
  ~MemoryBudgetScope();
  MemoryBudgetScope(const MemoryBudgetScope&) = delete;
  MemoryBudgetScope& operator=(const MemoryBudgetScope&) = delete;

 private:
  MemoryBudget* previous_;
};

class CellAllocator {
 public:
  static constexpr std::uint32_t kCellsPerBlock = 50;

  CellAllocator() = default;
  CellAllocator(const CellAllocator&) = delete;
  CellAllocator& operator=(const CellAllocator&) = delete;
  // Frees every block, whether its cells are still in use or not.
  ~CellAllocator();

  // A cell with undefined contents, or null when memory (or the cell limit) is exhausted.
  Cell* AllocCell();
  void FreeCell(Cell* cell);

  // AllocCell and FreeCell for the interpreter's fast path, which makes and drops a temporary cell on
  // most instructions: a few freed cells wait in a small cache instead of going back to their blocks.
  // They count as free (the cell limit sees no difference) and hold no type.
  Cell* AllocCellCached() {
    if (cached_ == 0 || cellsInUse_ >= quickCap_) return AllocCell();
    ++cellsInUse_;
    return cache_[--cached_];
  }
  // Two cells at once, as a call takes one for an argument and one for its frame: both from the cache
  // where it holds two that fit, else one after the other. False, with nothing taken, where either
  // cannot be had.
  // Inline, in values.h, where a cell's layout is known.
  inline bool AllocCellPairCached(Cell*& first, Cell*& second);
  // AllocCellPairCached where the cache holds both and HasRoomFor(2) holds too, with one look at the
  // counts: a call that checks its room and takes its two cells at once. False, with nothing taken,
  // otherwise (the caller then goes the long way).
  bool TakeCachedPairWithRoom(Cell*& first, Cell*& second) {
    const std::uint32_t at = cached_;
    const std::size_t inUse = cellsInUse_ + 2;
    if (at < 2 || inUse >= quickCap_) [[unlikely]]
      return false;
    cellsInUse_ = inUse;
    cached_ = at - 2;
    first = cache_[at - 1];
    second = cache_[at - 2];
    return true;
  }
  inline void FreeCellCached(Cell* cell);
  // FreeCellCached of a few cells, in their order, with one look at the cache's room and at the charge.
  template <class... Cells>
  inline void FreeCellsCached(Cells*... cells);

  // Calls `visit` for every cell in use, then frees every block. Used to clear out cells that only
  // reference cycles still hold (a pointer aimed at a record that holds it) when their executor empties.
  void FreeAll(void (*visit)(Cell* cell));

  // Blocks holding cells; the empty block kept aside is not one of them.
  std::size_t BlockCount() const { return blockCount_; }
  std::size_t CellsInUse() const { return cellsInUse_; }
  // Caps the cells in use (0: no cap), so that a hostile module cannot make one run take all memory.
  void SetCellLimit(std::size_t limit) {
    cellCap_ = limit != 0 ? limit : SIZE_MAX;
    quickCap_ = std::min(cellCap_, chargedCells_);
  }
  // True when AllocCell would fail for the cell limit or the memory budget.
  bool AtCellLimit() const {
    return cellsInUse_ >= quickCap_ && (cellsInUse_ >= cellCap_ || !Budget.Fits(BlockBytes()));
  }
  // True when `cells` more cells (fewer than a block holds) can certainly be taken one after another
  // with AtCellLimit false before each: the fast path asks this once for a run of instructions that
  // the reference would run taking those cells one at a time. False may also mean "not known".
  bool HasRoomFor(std::size_t cells) const {
    if (cellsInUse_ + cells < quickCap_) return cells < kCellsPerBlock;
    return cells < kCellsPerBlock && cellsInUse_ + cells < cellCap_ &&
           (cellsInUse_ + cells <= chargedCells_ || Budget.Fits(kBlockBytesBound));
  }
  // True when `cells` more cells can be taken one after another without charging the budget anything:
  // the cells in use stay below both the cell limit and the cells already charged for.
  bool HasQuickRoomFor(std::size_t cells) const { return cellsInUse_ + cells < quickCap_; }
  // At least the bytes of a block of cells, known where the block is not.
  static constexpr std::size_t kBlockBytesBound = 4096;
  // A block's bytes for every kCellsPerBlock cells in use, and for the last ones begun, are charged here.
  MemoryBudget Budget;

 private:
  struct Block;
  static std::size_t BlockBytes();
  void Unlink(Block* block, bool freeList, bool blockList);
  // The charge for the cells beyond those charged for so far; false, and nothing charged, where the
  // budget has no room for it.
  bool ChargeBlock();
  void RefundBlock();
  // A cell is given back: the charge follows the count down.
  void CountFreed() {
    --cellsInUse_;
    if (cellsInUse_ + kCellsPerBlock == chargedCells_) RefundBlock();
  }

  Block* firstFree_ = nullptr;  // head of the free list
  Block* firstBlock_ = nullptr;  // head of the block list
  Block* spare_ = nullptr;       // an empty block kept for reuse, in neither list
  static constexpr std::uint32_t kCacheSize = 32;
  Cell* cache_[kCacheSize];  // freed cells still in their blocks (AllocCellCached)
  std::uint32_t cached_ = 0;
  std::size_t blockCount_ = 0;
  std::size_t cellsInUse_ = 0;
  std::size_t cellCap_ = SIZE_MAX;  // the cell limit, or no cap at all where there is none
  std::size_t chargedCells_ = 0;    // the cells charged for: kCellsPerBlock for each block's bytes charged
  // The lower of cellCap_ and chargedCells_: below it, a cell can be taken with no other check.
  std::size_t quickCap_ = 0;
};

}  // namespace qova
