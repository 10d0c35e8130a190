/*
 * Implements TZyList with the same slot rules as PointerList: it starts at 16 slots, grows by 32
 * (or doubles when geometric), counts changes and trims after more than 128 of them. Unlike
 * PointerList, Recompact here always allocates a new slot array, even when the trimmed size equals
 * the current one, so every Clear and every trim copies the live entries.
 */
#include "engine/front/zy_list.h"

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

TZyList::TZyList()
    : capacity_(kInitialCapacity),
      count_(0),
      items_(std::make_unique<void*[]>(kInitialCapacity)),
      changes_(0) {}

TZyList::TZyList(const TZyList& other)
    : capacity_(other.capacity_),
      count_(other.count_),
      items_(std::make_unique<void*[]>(other.capacity_)),
      changes_(other.changes_),
      geometric_(other.geometric_) {
  std::copy(other.begin(), other.end(), items_.get());
}

TZyList::TZyList(TZyList&& other) noexcept
    : capacity_(std::exchange(other.capacity_, 0)),
      count_(std::exchange(other.count_, 0)),
      items_(std::move(other.items_)),
      changes_(std::exchange(other.changes_, 0)),
      geometric_(other.geometric_) {}

TZyList& TZyList::operator=(const TZyList& other) {
  if (this != &other) {
    TZyList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TZyList& TZyList::operator=(TZyList&& other) noexcept {
  if (this != &other) {
    capacity_ = std::exchange(other.capacity_, 0);
    count_ = std::exchange(other.count_, 0);
    items_ = std::move(other.items_);
    changes_ = std::exchange(other.changes_, 0);
    geometric_ = other.geometric_;
  }
  return *this;
}

TZyList::~TZyList() = default;

void TZyList::SetItem(std::uint32_t index, void* item) {
  if (index < count_) items_[index] = item;
}

void TZyList::Add(void* item) {
  // A moved-from list has no slots; it grows like any full list.
  if (count_ >= capacity_) {
    // From 16 slots this gives 48 then 80, or 32 then 64 when geometric; a moved-from list with
    // capacity 0 gets 32, or 16 when geometric.
    Reallocate(geometric_ ? std::max(capacity_ * 2, kInitialCapacity) : capacity_ + kGrowth);
  }
  items_[count_++] = item;
  NoteChange();
}

void TZyList::Delete(std::uint32_t index) {
  if (index >= count_) return;
  // Entries after the index move down one slot, so deleting near the front costs a copy of nearly
  // the whole list.
  std::copy(items_.get() + index + 1, items_.get() + count_, items_.get() + index);
  --count_;
  NoteChange();
}

void TZyList::Clear() {
  count_ = 0;
  Recompact();
}

void TZyList::NoteChange() {
  if (geometric_) return;
  if (++changes_ > kChangesBeforeRecompaction) Recompact();
}

void TZyList::Recompact() {
  changes_ = 0;
  // Rounds the count up to a multiple of 32: 100 entries give 128 slots, while 10 or 0 give 32 or
  // 0, which the next line raises to 64.
  std::uint32_t capacity = (count_ + kGrowth - 1) / kGrowth * kGrowth;
  Reallocate(std::max(capacity, kMinTrimmedCapacity));
}

void TZyList::Reallocate(std::uint32_t capacity) {
  auto items = std::make_unique<void*[]>(capacity);
  std::copy(begin(), end(), items.get());
  items_ = std::move(items);
  capacity_ = capacity;
}

}  // namespace qova
