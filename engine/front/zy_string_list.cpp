/*
 * Keeps a list of heap-allocated strings whose pointers live in cells_, with the list owning each
 * one. Add allocates, Delete and Clear free, and the destructor clears. Copying duplicates every
 * string through Add, while moving takes over the other list's pointers.
 */
#include "engine/front/zy_string_list.h"

#include <utility>

namespace qova {

namespace {
// Get returns this when there is no string at an index, so its reference never dangles.
const std::string kEmpty;
}  // namespace

TZyStringList::TZyStringList(const TZyStringList& other) {
  for (const std::string* s : other.cells_) Add(*s);
}

TZyStringList& TZyStringList::operator=(const TZyStringList& other) {
  if (this != &other) {
    // Copying first leaves this list untouched if the copy throws; the move below then frees the
    // old strings.
    TZyStringList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TZyStringList& TZyStringList::operator=(TZyStringList&& other) noexcept {
  if (this != &other) {
    // Frees the strings this list owns before taking the other's pointers, which would otherwise
    // be lost.
    Clear();
    cells_ = std::move(other.cells_);
  }
  return *this;
}

TZyStringList::~TZyStringList() {
  Clear();
}

const std::string& TZyStringList::Get(std::uint32_t index) const {
  const std::string* s = cells_.GetItem(index);
  return s ? *s : kEmpty;
}

void TZyStringList::Set(std::uint32_t index, std::string_view text) {
  if (std::string* s = cells_.GetItem(index)) s->assign(text);
}

void TZyStringList::Add(std::string_view text) {
  // Held by a unique_ptr until the list stores it, so the string is freed if cells_.Add throws.
  auto cell = std::make_unique<std::string>(text);
  cells_.Add(cell.get());
  cell.release();  // the list owns it now
}

void TZyStringList::Delete(std::uint32_t index) {
  // Takes ownership first, so the string is freed on return, after its pointer has left cells_.
  std::unique_ptr<std::string> cell(cells_.GetItem(index));
  if (cell) cells_.Delete(index);
}

void TZyStringList::Clear() {
  // Freed back to front so that no entry is shifted on the way.
  for (std::uint32_t i = cells_.Count(); i > 0; --i) Delete(i - 1);
  cells_.Clear();
}

}  // namespace qova
