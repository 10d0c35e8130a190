// Small blocks of memory kept per thread for reuse: the short strings and element blocks that scripts
// make and drop by the dozen on every run.
//
// The C allocator's own caches hold only a few blocks of a size, and a run of the bot's typical script
// frees far more than that of the same size in a row. Each thread keeps the small blocks it is given
// back, by size class, and hands them out again; a block always has its class's whole size, so any
// request of the class fits it. Blocks beyond what the thread keeps, and large ones, go straight to the
// C allocator. What a block costs against a run's memory budget is its owner's business and unchanged.
//
// A block taken here goes back here, with the size it was asked for: on any thread. Taking and giving
// back a kept block is inline, as every string made or dropped does it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qova {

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

// The blocks a thread keeps. Trivially destructible, so that a block given back after the thread's
// cleanup (by a static object's destructor, say) still finds it, closed, and goes straight to the C
// allocator.
struct SmallBlockCache {
  static constexpr std::size_t kClassStep = 16;
  static constexpr std::size_t kClassCount = 8;         // blocks of up to 128 bytes: strings of up to 111
  static constexpr std::uint32_t kBlocksPerClass = 64;  // kept per class and thread; the rest go back at once
  static constexpr std::size_t kLargestKept = kClassCount * kClassStep;
  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* heads[kClassCount];
  std::uint32_t counts[kClassCount];
  bool registered;  // the thread's cleanup is set up: only then are blocks kept
  bool closed;
  static std::size_t ClassOf(std::size_t bytes) { return (bytes - 1) / kClassStep; }
  // A size of 1 to kLargestKept bytes.
  static bool Kept(std::size_t bytes) { return bytes - 1 < kLargestKept; }
};
extern constinit thread_local SmallBlockCache t_smallBlocks;

// The C allocator's side of the two below.
void* TakeNewSmallBlock(std::size_t bytes);
void KeepOrFreeSmallBlock(void* block, std::size_t bytes);

// Null where memory runs out, as malloc.
inline void* TakeSmallBlock(std::size_t bytes) {
  if (QOVA_SMALL_BLOCK_REUSE && SmallBlockCache::Kept(bytes)) {
    SmallBlockCache& cache = t_smallBlocks;
    const std::size_t cls = SmallBlockCache::ClassOf(bytes);
    if (SmallBlockCache::FreeBlock* block = cache.heads[cls]) {
      cache.heads[cls] = block->next;
      --cache.counts[cls];
      return block;
    }
  }
  return TakeNewSmallBlock(bytes);
}

inline void GiveSmallBlock(void* block, std::size_t bytes) {
  if (QOVA_SMALL_BLOCK_REUSE && SmallBlockCache::Kept(bytes)) {
    SmallBlockCache& cache = t_smallBlocks;
    const std::size_t cls = SmallBlockCache::ClassOf(bytes);
    if (cache.registered && !cache.closed && cache.counts[cls] < SmallBlockCache::kBlocksPerClass) {
      auto* free = static_cast<SmallBlockCache::FreeBlock*>(block);
      free->next = cache.heads[cls];
      cache.heads[cls] = free;
      ++cache.counts[cls];
      return;
    }
  }
  KeepOrFreeSmallBlock(block, bytes);
}

}  // namespace qova
