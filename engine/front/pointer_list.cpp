/*
 * Implements the slot management of PointerList. Each Add or Delete counts a change, and once more
 * than 128 changes pile up, the slots are trimmed to fit the count; a geometric list skips that
 * counting and doubles when full. Reallocate replaces the slot array and copies only the live
 * entries, and Recompact also runs on every Clear.
 */
#include "engine/front/pointer_list.h"

#include <algorithm>
#include <utility>

namespace qova {

namespace {
constexpr std::uint32_t kInitialCapacity = 16;
constexpr std::uint32_t kGrowth = 32;
constexpr std::uint32_t kMinTrimmedCapacity = 64;
// Trimming costs a copy of the slots, so it waits until enough has changed to be worth it.
constexpr std::uint32_t kChangesBeforeRecompaction = 128;
}  // namespace

PointerList::PointerList()
    : capacity_(kInitialCapacity),
      count_(0),
      items_(std::make_unique<void*[]>(kInitialCapacity)),
      changes_(0) {}

PointerList::PointerList(const PointerList& other)
    : capacity_(other.capacity_),
      count_(other.count_),
      items_(std::make_unique<void*[]>(other.capacity_)),
      changes_(other.changes_),
      geometric_(other.geometric_) {
  std::copy(other.begin(), other.end(), items_.get());
}

PointerList::PointerList(PointerList&& other) noexcept
    : capacity_(std::exchange(other.capacity_, 0)),
      count_(std::exchange(other.count_, 0)),
      items_(std::move(other.items_)),
      changes_(std::exchange(other.changes_, 0)),
      geometric_(other.geometric_) {}

PointerList& PointerList::operator=(const PointerList& other) {
  if (this != &other) {
    PointerList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

PointerList& PointerList::operator=(PointerList&& other) noexcept {
  if (this != &other) {
    capacity_ = std::exchange(other.capacity_, 0);
    count_ = std::exchange(other.count_, 0);
    // The source is left with no slots and a count of 0; its next Add allocates.
    items_ = std::move(other.items_);
    changes_ = std::exchange(other.changes_, 0);
    geometric_ = other.geometric_;
  }
  return *this;
}

PointerList::~PointerList() = default;

void PointerList::SetItem(std::uint32_t index, void* item) {
  if (index < count_) items_[index] = item;
}

void PointerList::Add(void* item) {
  // A moved-from list has no slots; it grows like any full list.
  if (count_ >= capacity_) {
    // Fixed steps give 16, 48, 80 slots; doubling gives 16, 32, 64. A moved-from list (capacity 0)
    // gets 32, or 16 when geometric.
    Reallocate(geometric_ ? std::max(capacity_ * 2, kInitialCapacity) : capacity_ + kGrowth);
  }
  items_[count_++] = item;
  NoteChange();
}

void PointerList::Delete(std::uint32_t index) {
  if (index >= count_) return;
  std::copy(items_.get() + index + 1, items_.get() + count_, items_.get() + index);
  --count_;
  NoteChange();
}

void PointerList::Clear() {
  count_ = 0;
  Recompact();
}

void PointerList::NoteChange() {
  if (geometric_) return;
  // The 129th change since the last trim triggers one.
  if (++changes_ > kChangesBeforeRecompaction) Recompact();
}

void PointerList::Recompact() {
  changes_ = 0;
  // 100 entries trim to 128 slots, and 10 entries or none to 64, so a fresh list of 16 slots grows
  // to 64 on its first Clear.
  const std::uint32_t capacity = std::max((count_ + kGrowth - 1) / kGrowth * kGrowth, kMinTrimmedCapacity);
  // Slots of the size wanted already: a new array would only hold the same entries.
  if (capacity != capacity_ || !items_) Reallocate(capacity);
}

void PointerList::Reallocate(std::uint32_t capacity) {
  auto items = std::make_unique<void*[]>(capacity);
  std::copy(begin(), end(), items.get());
  items_ = std::move(items);
  capacity_ = capacity;
}

}  // namespace qova
