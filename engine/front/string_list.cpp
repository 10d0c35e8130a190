/*
 * Keeps each string in its own heap cell referenced from a TypedList and frees the cells itself,
 * since that list does not; a copy makes new cells with the same text.
 */
#include "engine/front/string_list.h"

#include <utility>

namespace qova {

namespace {
const std::string kEmpty;
}  // namespace

StringList::StringList(const StringList& other) {
  for (const std::string* s : other.cells_) Add(*s);
}

StringList& StringList::operator=(const StringList& other) {
  if (this != &other) {
    StringList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

StringList& StringList::operator=(StringList&& other) noexcept {
  if (this != &other) {
    // The strings already held are freed before the other list's cells are taken over.
    Clear();
    cells_ = std::move(other.cells_);
  }
  return *this;
}

StringList::~StringList() {
  Clear();
}

const std::string& StringList::Get(std::uint32_t index) const {
  const std::string* s = cells_.GetItem(index);
  return s ? *s : kEmpty;
}

void StringList::Set(std::uint32_t index, std::string_view text) {
  if (std::string* s = cells_.GetItem(index)) s->assign(text);
}

void StringList::Add(std::string_view text) {
  auto cell = std::make_unique<std::string>(text);
  cells_.Add(cell.get());
  // Released only after Add returns, so the cell is freed if Add throws.
  cell.release();  // the list owns it now
}

void StringList::Delete(std::uint32_t index) {
  // Takes the cell so that it is freed on return; an out-of-range index gives null, and nothing
  // changes.
  std::unique_ptr<std::string> cell(cells_.GetItem(index));
  if (cell) cells_.Delete(index);
}

void StringList::Clear() {
  // Freed back to front so that no entry is shifted on the way.
  for (std::uint32_t i = cells_.Count(); i > 0; --i) Delete(i - 1);
  cells_.Clear();
}

}  // namespace qova
