// An executor with hand-made types and cells, for calling native functions without a compiled script.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/exec/exec.h"

namespace qova::testing {

class BridgeFixture : public ::testing::Test {
 protected:
  // Releases every cell made through New, newest first; array elements made in NewArray are not
  // tracked here.
  ~BridgeFixture() override {
    for (auto it = cells_.rbegin(); it != cells_.rend(); ++it) exec.ReleaseValue(*it);
  }

  // Appends a fresh type with the given base code to the executor's type table and returns it. The
  // table holds each type through a unique_ptr, so the pointer stays valid as the table grows.
  RuntimeType* Type(std::uint8_t base) {
    auto type = std::make_unique<RuntimeType>();
    type->BaseType = base;
    exec.TypeTable.push_back(std::move(type));
    return exec.TypeTable.back().get();
  }
  RuntimeType* ArrayOf(std::uint8_t elementBase) {
    Type(elementBase);
    RuntimeType* array = Type(tcArray);
    // The element type is appended just before the array type, so it sits at size() - 2. For
    // example, with 5 types already present, the element lands at index 5, the array at 6, the
    // size becomes 7, and 7 - 2 gives 5.
    array->ElementType = static_cast<std::uint32_t>(exec.TypeTable.size() - 2);
    return array;
  }
  RuntimeType* RecordOf(std::initializer_list<std::uint8_t> fieldBases) {
    std::vector<RuntimeType*> fields;
    // Each field type is appended before the record type, and the layout lists the fields in the
    // order given.
    for (std::uint8_t base : fieldBases) fields.push_back(Type(base));
    RuntimeType* record = Type(tcRecord);
    record->Record = std::make_unique<RecordLayout>();
    record->Record->Fields = fields;
    return record;
  }

  // A cell released when the test ends.
  Cell* New(RuntimeType* type) {
    Cell* cell = exec.CreateValue(type);
    cells_.push_back(cell);
    return cell;
  }
  Cell* NewInt(std::uint8_t base, std::int32_t value) {
    Cell* cell = New(Type(base));
    // S64 is zeroed before S32 is written, so the wider member starts from zero rather than from
    // whatever CreateValue left.
    cell->Data.S64 = 0;
    cell->Data.S32 = value;
    return cell;
  }
  Cell* NewString(std::string_view text, std::uint8_t base = tcString) {
    Cell* cell = New(Type(base));
    EngineStringSet(&cell->Data.Str, text);
    return cell;
  }
  // An array cell with `count` fresh elements.
  Cell* NewArray(std::uint8_t elementBase, std::uint32_t count) {
    RuntimeType* type = ArrayOf(elementBase);
    Cell* array = New(type);
    // With a count of zero no element block is allocated. Each element is created from the array
    // type's element type and is not added to cells_.
    if (count > 0) {
      array->Data.Elements = ElementBlock::Allocate(count);
      for (std::uint32_t i = 0; i < count; ++i)
        array->Data.Elements->Items()[i] = exec.CreateValue(exec.TypeByIndex(type->ElementType));
    }
    return array;
  }
  static std::string Text(const Cell* cell) { return std::string(EngineStringView(cell->Data.Str)); }

  Executor exec;

 private:
  std::vector<Cell*> cells_;
};

}  // namespace qova::testing
