#include "engine/exec/engine_string.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/exec/memory_manager.h"

namespace qova {

namespace {
std::size_t g_limit = 0x7FFFFFFF;  // a script's Length is a Longint

std::size_t FootprintOf(std::size_t length) {
  return EngineStringFootprint(length);
}

// Short strings come and go by the dozen in every run (each Copy, IntToStr or concatenation makes one
// and drops the one before), and the C allocator's own caches hold only a few blocks of a size. Each
// thread keeps the blocks of the short strings it frees, by size class, and hands them out again. A
// block is always the whole class's size, so any string of its class fits it. What the memory budget
// is charged does not change: that is the string's footprint, wherever its block comes from.
// Builds that check memory errors free every block at once, so that a use after free is still seen.
#if defined(__SANITIZE_ADDRESS__)
#define QOVA_STRING_BLOCK_REUSE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOVA_STRING_BLOCK_REUSE 0
#endif
#endif
#ifndef QOVA_STRING_BLOCK_REUSE
#define QOVA_STRING_BLOCK_REUSE 1
#endif

constexpr std::size_t kClassStep = 16;
constexpr std::size_t kClassCount = 8;           // footprints up to 128 bytes: strings up to 111 bytes
constexpr std::uint32_t kBlocksPerClass = 64;  // kept per class and thread; the rest go back at once

std::size_t ClassOf(std::size_t footprint) { return (footprint - 1) / kClassStep; }
std::size_t ClassBytes(std::size_t cls) { return (cls + 1) * kClassStep; }

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so that a string released after the thread's cleanup (by a static object's
// destructor, say) still finds it, closed, and frees its block directly.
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

void* TakeBlock(std::size_t footprint) {
  if (QOVA_STRING_BLOCK_REUSE && footprint <= kClassCount * kClassStep) {
    const std::size_t cls = ClassOf(footprint);
    if (FreeBlock* block = t_blocks.heads[cls]) {
      t_blocks.heads[cls] = block->next;
      --t_blocks.counts[cls];
      return block;
    }
    return std::malloc(ClassBytes(cls));
  }
  return std::malloc(footprint);
}

void GiveBlock(void* block, std::size_t footprint) {
  if (QOVA_STRING_BLOCK_REUSE && footprint <= kClassCount * kClassStep && !t_blocks.closed) {
    const std::size_t cls = ClassOf(footprint);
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
}  // namespace

std::size_t EngineStringLimit() {
  return g_limit;
}
void SetEngineStringLimit(std::size_t limit) {
  g_limit = limit;
}

void EngineStringCheckLength(std::size_t length) {
  if (length > g_limit) throw std::bad_alloc();
  if (MemoryBudget* budget = CurrentMemoryBudget(); budget && !budget->Fits(FootprintOf(length)))
    throw std::bad_alloc();
}

char* EngineStringAlloc(std::size_t length) {
  if (length == 0) return nullptr;
  if (length > g_limit) throw std::bad_alloc();
  MemoryBudget* budget = CurrentMemoryBudget();
  if (budget && !budget->Charge(FootprintOf(length))) throw std::bad_alloc();
  auto* header = static_cast<StringHeader*>(TakeBlock(FootprintOf(length)));
  if (!header) {
    if (budget) budget->Refund(FootprintOf(length));
    throw std::bad_alloc();
  }
  header->RefCount = 1;
  header->Length = length;
  char* s = reinterpret_cast<char*>(header + 1);
  s[length] = '\0';
  return s;
}

char* EngineStringNew(std::string_view text) {
  char* s = EngineStringAlloc(text.size());
  if (s) std::memcpy(s, text.data(), text.size());
  return s;
}

void EngineStringRelease(const char* s) {
  if (!s) return;
  StringHeader* header = EngineStringHeader(s);
  if (--header->RefCount == 0) {
    const std::size_t footprint = FootprintOf(header->Length);
    if (MemoryBudget* budget = CurrentMemoryBudget()) budget->Refund(footprint);
    GiveBlock(header, footprint);
  }
}

void EngineStringAssign(char** ref, const char* s) {
  EngineStringAddRef(s);  // first, so that assigning a string to itself keeps it alive
  EngineStringRelease(*ref);
  *ref = const_cast<char*>(s);
}

void EngineStringSet(char** ref, std::string_view text) {
  char* s = EngineStringNew(text);
  EngineStringRelease(*ref);
  *ref = s;
}

char* EngineStringUnique(char** ref) {
  char* s = *ref;
  if (s && EngineStringHeader(s)->RefCount > 1) {
    char* copy = EngineStringNew(EngineStringView(s));
    EngineStringRelease(s);
    *ref = copy;
  }
  return *ref;
}

void EngineStringSetLength(char** ref, std::size_t length) {
  std::size_t old = EngineStringLength(*ref);
  if (length == old) return;
  char* s = EngineStringAlloc(length);
  if (s) {
    std::size_t keep = length < old ? length : old;
    if (keep) std::memcpy(s, *ref, keep);
    if (length > keep) std::memset(s + keep, 0, length - keep);
  }
  EngineStringRelease(*ref);
  *ref = s;
}

void EngineStringAppend(char** ref, std::string_view text) {
  if (text.empty()) return;
  std::size_t old = EngineStringLength(*ref);
  if (text.size() > g_limit || old > g_limit - text.size()) throw std::bad_alloc();
  // `text` may be this very string, so build the new one before letting go of the old.
  char* s = EngineStringAlloc(old + text.size());
  if (old) std::memcpy(s, *ref, old);
  std::memcpy(s + old, text.data(), text.size());
  EngineStringRelease(*ref);
  *ref = s;
}

}  // namespace qova
