#include "bench/engine/allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The engine takes memory both through operator new and straight from malloc (strings, value-cell
// blocks). The benchmark is linked with --wrap for the malloc family, so the engine's own calls come
// here; operator new is replaced to come here too. Sizes are read back with malloc_usable_size, so a
// block allocated elsewhere and freed here only makes the count a little low, never breaks anything.
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);
void __real_free(void* p);
}

namespace qova::bench {
namespace {

std::atomic<std::size_t> g_allocations{0};
std::atomic<std::size_t> g_bytes{0};
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};
std::atomic<long long> g_base{0};

void Took(void* p) {
  if (!p) return;
  const auto size = static_cast<long long>(malloc_usable_size(p));
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_bytes.fetch_add(static_cast<std::size_t>(size), std::memory_order_relaxed);
  const long long live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

void Gave(void* p) {
  if (p) g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

void ResetAllocationCounts() {
  g_allocations = 0;
  g_bytes = 0;
  g_base = g_live.load();
  g_peak = g_live.load();
}

AllocationCounts ReadAllocationCounts() {
  const long long peak = g_peak.load() - g_base.load();
  return {g_allocations.load(), g_bytes.load(), peak > 0 ? static_cast<std::size_t>(peak) : 0};
}

}  // namespace qova::bench

extern "C" {
void* __wrap_malloc(std::size_t size) {
  void* p = __real_malloc(size);
  qova::bench::Took(p);
  return p;
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  void* p = __real_calloc(count, size);
  qova::bench::Took(p);
  return p;
}
void* __wrap_realloc(void* old, std::size_t size) {
  qova::bench::Gave(old);
  void* p = __real_realloc(old, size);
  qova::bench::Took(p ? p : (size == 0 ? nullptr : old));
  return p;
}
void __wrap_free(void* p) {
  qova::bench::Gave(p);
  __real_free(p);
}
}

void* operator new(std::size_t size) {
  void* p = __wrap_malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { __wrap_free(p); }
void operator delete[](void* p) noexcept { __wrap_free(p); }
void operator delete(void* p, std::size_t) noexcept { __wrap_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __wrap_free(p); }
