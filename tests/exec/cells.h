// Builds value cells of any base type directly, for the tests of values and arithmetic.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/exec/exec.h"

namespace qova::test {

class Cells {
 public:
  explicit Cells(Executor& exec) : exec_(exec) {
    for (std::uint8_t i = 0; i < types_.size(); ++i) types_[i].BaseType = i;
  }
  ~Cells() {
    for (Cell* cell : made_) exec_.ReleaseValue(cell);
  }

  RuntimeType* Type(std::uint8_t base) { return &types_.at(base); }

  Cell* New(std::uint8_t base) {
    Cell* cell = exec_.CreateValue(Type(base));
    made_.push_back(cell);
    return cell;
  }
  Cell* Int(std::uint8_t base, std::int64_t v) {
    Cell* cell = New(base);
    switch (base) {
      case tcU8: case tcS8: cell->Data.U8 = static_cast<std::uint8_t>(v); break;
      case tcU16: case tcS16: cell->Data.U16 = static_cast<std::uint16_t>(v); break;
      case tcS64: cell->Data.S64 = v; break;
      default: cell->Data.U32 = static_cast<std::uint32_t>(v); break;
    }
    return cell;
  }
  Cell* Real(std::uint8_t base, long double v) {
    Cell* cell = New(base);
    SetReal(cell, v);
    return cell;
  }
  Cell* Str(const std::string& text, std::uint8_t base = tcString) {
    Cell* cell = New(base);
    EngineStringSet(&cell->Data.Str, text);
    return cell;
  }
  // A variant holding a copy of `inner`, or Null when `inner` is null.
  Cell* Variant(Cell* inner = nullptr) {
    Cell* cell = New(tcVariant);
    if (inner) AssignValue(exec_, cell, inner);
    return cell;
  }
  // The Null content of a fresh variant (what Compare sees for a Null operand).
  Cell* Null() { return Variant()->Data.Content; }
  // An array of the given elements (which it takes over).
  Cell* Array(const std::vector<Cell*>& elements) {
    Cell* cell = New(tcArray);
    Adopt(cell, elements);
    return cell;
  }
  // A record of the given elements (which it takes over); its type has no field list.
  Cell* Record(const std::vector<Cell*>& elements) {
    Cell* cell = exec_.MemoryManager.AllocCell();
    cell->SetType(Type(tcRecord));
    cell->ExtraRefs = 0;
    cell->Data.Elements = nullptr;
    made_.push_back(cell);
    Adopt(cell, elements);
    return cell;
  }

 private:
  void Adopt(Cell* cell, const std::vector<Cell*>& elements) {
    ElementBlock* block = ElementBlock::Allocate(static_cast<std::uint32_t>(elements.size()));
    for (std::size_t i = 0; i < elements.size(); ++i) {
      block->Items()[i] = elements[i];
      std::erase(made_, elements[i]);
    }
    cell->Data.Elements = block;
  }

  Executor& exec_;
  std::array<RuntimeType, kLastBaseType + 1> types_;
  std::vector<Cell*> made_;
};

}  // namespace qova::test
