#include "engine/exec/memory_manager.h"

#include <cstddef>
#include <cstdlib>
#include <utility>

#include "engine/exec/values.h"

namespace qova {

namespace {

struct Slot {
  // While free: index of the next free slot (-1 ends the chain). In use: the owning block, so that a
  // cell finds its block without a search.
  union {
    std::intptr_t NextFree;
    void* Owner;
  } Head;
  Cell cell;
};

// One empty block of cells kept per thread for the next allocator made on it: the bot makes an executor
// for every script it runs, and each would otherwise take its first block from the C allocator and give
// it back at its end. (Builds that check memory errors give every block back at once, so that a use
// after free is still seen.)
#if defined(__SANITIZE_ADDRESS__)
#define QOVA_CELL_BLOCK_REUSE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOVA_CELL_BLOCK_REUSE 0
#endif
#endif
#ifndef QOVA_CELL_BLOCK_REUSE
#define QOVA_CELL_BLOCK_REUSE 1
#endif

// Trivially destructible, so that a block given back after the thread's cleanup (by a static executor's
// destructor, say) still finds it, closed, and goes straight to the C allocator.
struct BlockStash {
  void* block;
  bool registered;
  bool closed;
};
thread_local BlockStash t_stash;

struct BlockStashCleanup {
  ~BlockStashCleanup() {
    t_stash.closed = true;
    std::free(t_stash.block);
    t_stash.block = nullptr;
  }
};

void* TakeStashedBlock() {
  return std::exchange(t_stash.block, nullptr);
}

// A block no allocator holds any more: kept for the thread's next one where none is kept yet.
void GiveBackBlock(void* block) {
  if (QOVA_CELL_BLOCK_REUSE && block && !t_stash.closed && !t_stash.block) {
    if (!t_stash.registered) {
      thread_local BlockStashCleanup cleanup;
      t_stash.registered = true;
    }
    t_stash.block = block;
    return;
  }
  std::free(block);
}

}  // namespace

constinit thread_local MemoryBudget* t_currentMemoryBudget = nullptr;

MemoryBudgetScope::MemoryBudgetScope(MemoryBudget* budget) : previous_(t_currentMemoryBudget) {
  t_currentMemoryBudget = budget;
}
MemoryBudgetScope::~MemoryBudgetScope() {
  t_currentMemoryBudget = previous_;
}

struct CellAllocator::Block {
  std::uint32_t Used;
  std::int32_t FirstFree;
  Block* PrevBlock;
  Block* NextBlock;
  Block* PrevFree;
  Block* NextFree;
  Slot Slots[kCellsPerBlock];
};

std::size_t CellAllocator::BlockBytes() {
  static_assert(sizeof(Block) <= kBlockBytesBound);
  return sizeof(Block);
}

CellAllocator::~CellAllocator() {
  GiveBackBlock(spare_);
  Block* block = firstBlock_;
  while (block) {
    Block* next = block->NextBlock;
    GiveBackBlock(block);
    block = next;
  }
}

void CellAllocator::FreeAll(void (*visit)(Cell* cell)) {
  // With no cell in use, the blocks hold at most the cached cells, which have no type: nothing to visit
  // (the usual case, an executor whose run gave back every cell).
  for (Block* block = cellsInUse_ != 0 ? firstBlock_ : nullptr; block; block = block->NextBlock) {
    for (Slot& slot : block->Slots) {
      if (slot.Head.Owner == block) visit(&slot.cell);
    }
  }
  Block* block = firstBlock_;
  while (block) {
    Block* next = block->NextBlock;
    GiveBackBlock(block);
    block = next;
  }
  firstBlock_ = firstFree_ = nullptr;
  blockCount_ = cellsInUse_ = 0;
  cached_ = 0;
  GiveBackBlock(spare_);
  spare_ = nullptr;
  while (chargedCells_ != 0) RefundBlock();
}

bool CellAllocator::ChargeBlock() {
  if (!Budget.Charge(sizeof(Block))) return false;
  chargedCells_ += kCellsPerBlock;
  quickCap_ = std::min(cellCap_, chargedCells_);
  return true;
}

void CellAllocator::RefundBlock() {
  Budget.Refund(sizeof(Block));
  chargedCells_ -= kCellsPerBlock;
  quickCap_ = std::min(cellCap_, chargedCells_);
}

Cell* CellAllocator::AllocCell() {
  if (cellsInUse_ >= cellCap_) return nullptr;
  const bool charging = cellsInUse_ == chargedCells_;
  if (charging && !ChargeBlock()) return nullptr;
  if (!firstFree_) {
    Block* block = std::exchange(spare_, nullptr);
    if (!block) block = static_cast<Block*>(TakeStashedBlock());
    if (!block) {
      block = static_cast<Block*>(std::malloc(sizeof(Block)));
      if (!block) {
        if (charging) RefundBlock();
        return nullptr;
      }
    }
    block->Used = 0;
    for (std::uint32_t i = 0; i < kCellsPerBlock; ++i) block->Slots[i].Head.NextFree = std::intptr_t(i) - 1;
    block->FirstFree = kCellsPerBlock - 1;
    block->PrevBlock = nullptr;
    block->NextBlock = firstBlock_;
    if (firstBlock_) firstBlock_->PrevBlock = block;
    firstBlock_ = block;
    block->PrevFree = nullptr;
    block->NextFree = nullptr;
    firstFree_ = block;
    ++blockCount_;
  }
  Block* block = firstFree_;
  ++block->Used;
  Slot& slot = block->Slots[block->FirstFree];
  block->FirstFree = static_cast<std::int32_t>(slot.Head.NextFree);
  slot.Head.Owner = block;
  if (block->FirstFree < 0) Unlink(block, true, false);
  ++cellsInUse_;
  return &slot.cell;
}

void CellAllocator::FreeCell(Cell* cell) {
  if (!cell) return;
  auto* slot = reinterpret_cast<Slot*>(reinterpret_cast<char*>(cell) - offsetof(Slot, cell));
  auto* block = static_cast<Block*>(slot->Head.Owner);
  auto index = static_cast<std::int32_t>(slot - block->Slots);
  slot->Head.NextFree = block->FirstFree;
  block->FirstFree = index;
  --block->Used;
  CountFreed();
  if (block->Used == 0) {
    Unlink(block, true, true);
    --blockCount_;
    if (spare_) {
      GiveBackBlock(block);
    } else {
      spare_ = block;
    }
  } else if (block->Used == kCellsPerBlock - 1) {
    block->PrevFree = nullptr;
    block->NextFree = firstFree_;
    if (firstFree_) firstFree_->PrevFree = block;
    firstFree_ = block;
  }
}

void CellAllocator::Unlink(Block* block, bool freeList, bool blockList) {
  if (freeList) {
    // A full block is in no free list; only unlink blocks that are.
    if (block->PrevFree) block->PrevFree->NextFree = block->NextFree;
    else if (firstFree_ == block) firstFree_ = block->NextFree;
    if (block->NextFree) block->NextFree->PrevFree = block->PrevFree;
    block->PrevFree = block->NextFree = nullptr;
  }
  if (blockList) {
    if (block->PrevBlock) block->PrevBlock->NextBlock = block->NextBlock;
    else firstBlock_ = block->NextBlock;
    if (block->NextBlock) block->NextBlock->PrevBlock = block->PrevBlock;
  }
}

}  // namespace qova
