#include "engine/exec/small_blocks.h"

#include <cstdint>
#include <cstdlib>

namespace qova {
namespace {

// Builds that check memory errors give every block back at once, so that a use after free is still seen.
#if defined(__SANITIZE_ADDRESS__)
#define QOVA_SMALL_BLOCK_REUSE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOVA_SMALL_BLOCK_REUSE 0
#endif
#endif
#ifndef QOVA_SMALL_BLOCK_REUSE
#define QOVA_SMALL_BLOCK_REUSE 1
#endif

constexpr std::size_t kClassStep = 16;
constexpr std::size_t kClassCount = 8;         // blocks of up to 128 bytes: strings of up to 111
constexpr std::uint32_t kBlocksPerClass = 64;  // kept per class and thread; the rest go back at once
constexpr std::size_t kLargestKept = kClassCount * kClassStep;

std::size_t ClassOf(std::size_t bytes) { return (bytes - 1) / kClassStep; }
std::size_t ClassBytes(std::size_t cls) { return (cls + 1) * kClassStep; }

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so that a block given back after the thread's cleanup (by a static object's
// destructor, say) still finds it, closed, and goes straight to the C allocator.
struct BlockCache {
  FreeBlock* heads[kClassCount];
  std::uint32_t counts[kClassCount];
  bool registered;
  bool closed;
};
thread_local BlockCache t_blocks;

void FreeCachedBlocks() {
  for (std::size_t cls = 0; cls < kClassCount; ++cls) {
    while (FreeBlock* block = t_blocks.heads[cls]) {
      t_blocks.heads[cls] = block->next;
      std::free(block);
    }
    t_blocks.counts[cls] = 0;
  }
}

struct BlockCacheCleanup {
  ~BlockCacheCleanup() {
    t_blocks.closed = true;
    FreeCachedBlocks();
  }
};

}  // namespace

void* TakeSmallBlock(std::size_t bytes) {
  if (QOVA_SMALL_BLOCK_REUSE && bytes != 0 && bytes <= kLargestKept) {
    const std::size_t cls = ClassOf(bytes);
    if (FreeBlock* block = t_blocks.heads[cls]) {
      t_blocks.heads[cls] = block->next;
      --t_blocks.counts[cls];
      return block;
    }
    return std::malloc(ClassBytes(cls));
  }
  return std::malloc(bytes);
}

void GiveSmallBlock(void* block, std::size_t bytes) {
  if (QOVA_SMALL_BLOCK_REUSE && bytes != 0 && bytes <= kLargestKept && !t_blocks.closed) {
    const std::size_t cls = ClassOf(bytes);
    if (t_blocks.counts[cls] < kBlocksPerClass) {
      if (!t_blocks.registered) {
        // The first block kept on this thread: its blocks are freed when the thread ends.
        thread_local BlockCacheCleanup cleanup;
        t_blocks.registered = true;
      }
      auto* free = static_cast<FreeBlock*>(block);
      free->next = t_blocks.heads[cls];
      t_blocks.heads[cls] = free;
      ++t_blocks.counts[cls];
      return;
    }
  }
  std::free(block);
}

}  // namespace qova
