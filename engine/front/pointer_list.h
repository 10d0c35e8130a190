// PointerList: the engine's growable array of untyped references.
//
// Nearly every engine table is one of these. The list never owns what its entries point to; a table
// that owns its entries derives from it and overrides Clear. Growth and trimming follow fixed steps
// (start at 16 slots, grow by 32, trim to a multiple of 32 but never below 64 after 128 changes) so
// that memory use is predictable when thousands of short-lived tables are built per script run.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>

namespace qova {

class PointerList {
 public:
  PointerList();
  PointerList(const PointerList& other);
  PointerList(PointerList&& other) noexcept;
  PointerList& operator=(const PointerList& other);
  PointerList& operator=(PointerList&& other) noexcept;
  // Frees the slots only; entries are not the list's to free.
  virtual ~PointerList();

  std::uint32_t Count() const { return count_; }
  std::uint32_t Capacity() const { return capacity_; }
  // Additions and deletions since the last recompaction.
  std::uint32_t ChangeCounter() const { return changes_; }

  // Out-of-range reads give null and out-of-range writes are ignored, so callers that walk a table
  // with a stale index never fault. The index is unsigned: a negative index is out of range too.
  void* GetItem(std::uint32_t index) const { return index < count_ ? items_[index] : nullptr; }
  void SetItem(std::uint32_t index, void* item);
  void Add(void* item);
  // Shifts the following entries down; ignored when the index is out of range.
  void Delete(std::uint32_t index);
  // Add, and Delete of the last entry, as the executor's value stack does them on every instruction:
  // inline while a geometric list has room, the same as Add and Delete otherwise.
  void Push(void* item) {
    if (geometric_ && count_ < capacity_)
      items_[count_++] = item;
    else
      Add(item);
  }
  // Push onto a geometric list where the caller has made sure of room (Count() < Capacity()).
  void PushReserved(void* item) { items_[count_++] = item; }
  // Grows the count by n where the caller has made sure of room, and returns the first new slot for it
  // to fill: several pushes with one update of the count.
  void** ExtendReserved(std::uint32_t n) {
    void** first = items_.get() + count_;
    count_ += n;
    return first;
  }
  // ExtendReserved by a caller that knows the count already: the count is not read back, so the update
  // does not wait for the last one.
  void** ExtendReservedFrom(std::uint32_t count, std::uint32_t n) {
    assert(count == count_);
    count_ = count + n;
    return items_.get() + count;
  }
  void DeleteLast() {
    if (geometric_ && count_ > 0)
      --count_;
    else
      Delete(count_ - 1);
  }
  // DeleteLast of a geometric list known not to be empty, as the fast path drops the value stack's top.
  void DropLast() {
    assert(geometric_ && count_ > 0);
    --count_;
  }
  // Drops the last n entries (DropLast n times) for a caller that knows the count already (as
  // ExtendReservedFrom).
  void DropLastFrom(std::uint32_t count, std::uint32_t n = 1) {
    assert(geometric_ && count == count_ && n <= count);
    count_ = count - n;
  }
  // Forgets every entry and trims the slots. Owning tables override it to free their entries first.
  virtual void Clear();
  // From now on the list doubles its slots when full and no longer trims them after changes (Clear
  // still does). For a list that is pushed and popped millions of times at a depth that may reach
  // millions, such as the executor's value stack, where the fixed steps would copy every slot again
  // every 128 changes.
  void GrowGeometrically() { geometric_ = true; }

  void* const* begin() const { return items_.get(); }
  void* const* end() const { return items_.get() + count_; }

 private:
  void NoteChange();
  void Recompact();
  void Reallocate(std::uint32_t capacity);

  std::uint32_t capacity_;
  std::uint32_t count_;
  std::unique_ptr<void*[]> items_;
  std::uint32_t changes_;
  bool geometric_ = false;
};

// A typed view over PointerList for tables whose entries all have one type: the same list, minus the
// casts at every use. The list still does not own the entries.
template <class T>
class TypedList : public PointerList {
 public:
  T* GetItem(std::uint32_t index) const { return static_cast<T*>(PointerList::GetItem(index)); }
  void SetItem(std::uint32_t index, T* item) { PointerList::SetItem(index, item); }
  void Add(T* item) { PointerList::Add(item); }
  void Push(T* item) { PointerList::Push(item); }
  void PushReserved(T* item) { PointerList::PushReserved(item); }
  T** ExtendReserved(std::uint32_t n) { return reinterpret_cast<T**>(PointerList::ExtendReserved(n)); }
  T** ExtendReservedFrom(std::uint32_t count, std::uint32_t n) {
    return reinterpret_cast<T**>(PointerList::ExtendReservedFrom(count, n));
  }

  T* const* begin() const { return reinterpret_cast<T* const*>(PointerList::begin()); }
  T* const* end() const { return reinterpret_cast<T* const*>(PointerList::end()); }
};

}  // namespace qova
