#include "engine/exec/small_blocks.h"

#include <cstdlib>

namespace qova {

constinit thread_local SmallBlockCache t_smallBlocks{};

namespace {

void FreeCachedBlocks() {
  for (std::size_t cls = 0; cls < SmallBlockCache::kClassCount; ++cls) {
    while (SmallBlockCache::FreeBlock* block = t_smallBlocks.heads[cls]) {
      t_smallBlocks.heads[cls] = block->next;
      std::free(block);
    }
    t_smallBlocks.counts[cls] = 0;
  }
}

struct BlockCacheCleanup {
  ~BlockCacheCleanup() {
    t_smallBlocks.closed = true;
    FreeCachedBlocks();
  }
};

}  // namespace

void* TakeNewSmallBlock(std::size_t bytes) {
  // A kept size takes its class's whole size, so that the block fits any request of the class later.
  if (QOVA_SMALL_BLOCK_REUSE && SmallBlockCache::Kept(bytes))
    return std::malloc((SmallBlockCache::ClassOf(bytes) + 1) * SmallBlockCache::kClassStep);
  return std::malloc(bytes);
}

void KeepOrFreeSmallBlock(void* block, std::size_t bytes) {
  if (QOVA_SMALL_BLOCK_REUSE && SmallBlockCache::Kept(bytes) && !t_smallBlocks.registered &&
      !t_smallBlocks.closed) {
    // The first block given back on this thread: its blocks are freed when the thread ends.
    thread_local BlockCacheCleanup cleanup;
    t_smallBlocks.registered = true;
    GiveSmallBlock(block, bytes);
    return;
  }
  std::free(block);
}

}  // namespace qova
