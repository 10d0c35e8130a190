#include "engine/exec/engine_string.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/exec/memory_manager.h"
#include "engine/exec/small_blocks.h"

namespace qova {

namespace {
std::size_t g_limit = 0x7FFFFFFF;  // a script's Length is a Longint

std::size_t FootprintOf(std::size_t length) {
  return EngineStringFootprint(length);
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
  auto* header = static_cast<StringHeader*>(TakeSmallBlock(FootprintOf(length)));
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
    GiveSmallBlock(header, footprint);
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

namespace {

// Whether a string of `old` bytes held by `s` alone can take `length` bytes where it is: its block has
// the whole size of its class (small_blocks.h), and the longer string still belongs to that class.
bool GrowsInPlace(const char* s, std::size_t old, std::size_t length) {
  if (!QOVA_SMALL_BLOCK_REUSE || !s || EngineStringHeader(s)->RefCount != 1) return false;
  const std::size_t footprint = FootprintOf(length);
  return SmallBlockCache::Kept(footprint) &&
         SmallBlockCache::ClassOf(footprint) == SmallBlockCache::ClassOf(FootprintOf(old));
}

}  // namespace

void EngineStringAppend(char** ref, std::string_view text) {
  if (text.empty()) return;
  std::size_t old = EngineStringLength(*ref);
  if (text.size() > g_limit || old > g_limit - text.size()) throw std::bad_alloc();
  const std::size_t length = old + text.size();
  if (GrowsInPlace(*ref, old, length)) {
    // Charged as a new string made before the old one goes, so that a run near its memory budget
    // fails here exactly when a copy would. `text` may lie in this string, but only before `old`.
    MemoryBudget* budget = CurrentMemoryBudget();
    if (budget && !budget->Charge(FootprintOf(length))) throw std::bad_alloc();
    if (budget) budget->Refund(FootprintOf(old));
    char* s = *ref;
    std::memcpy(s + old, text.data(), text.size());
    s[length] = '\0';
    EngineStringHeader(s)->Length = length;
    return;
  }
  // `text` may be this very string, so build the new one before letting go of the old.
  char* s = EngineStringAlloc(old + text.size());
  if (old) std::memcpy(s, *ref, old);
  std::memcpy(s + old, text.data(), text.size());
  EngineStringRelease(*ref);
  *ref = s;
}

}  // namespace qova
