// libFuzzer entry: InvokeNative with arguments of random types, contents and by-reference markers. The
// callee ignores them; what is checked is everything around the call: images and blocks are built,
// copied back and released without faults or leaks, and no marker survives.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/bridge/invoke_native.h"
#include "engine/bridge/native_call.h"
#include "engine/exec/exec.h"

namespace qova {
namespace {

// Target for every fuzzed call: it reads none of its arguments and returns null, so the only work
// done is the bridge's own.
extern "C" const char* FuzzCallee() {
  return nullptr;
}

// Consumes the fuzzer's bytes front to back; once they run out, Byte yields 0 and Text an empty
// view, so every choice still has a defined value.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Decrements the remaining size, reads the current byte and advances; with nothing left it
  // returns 0 without moving.
  std::uint8_t Byte() { return size_ > 0 ? (--size_, *data_++) : 0; }
  std::string_view Text() {
    // The length is 0..7 and clipped to what remains: a length byte of 13 gives 5, and with only 3
    // bytes left the view holds 3.
    std::size_t n = Byte() % 8;
    if (n > size_) n = size_;
    std::string_view text(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    size_ -= n;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// Every base type, an array of each, and two records whose fields include strings, pointers and arrays.
void BuildTypes(Executor& exec) {
  // Appends a type to exec.TypeTable, so each type's index is its position in the order of these
  // calls; the table owns it.
  auto add = [&exec](std::uint8_t base, std::uint32_t element = 0) {
    auto type = std::make_unique<RuntimeType>();
    type->BaseType = base;
    type->ElementType = element;
    exec.TypeTable.push_back(std::move(type));
    return exec.TypeTable.back().get();
  };
  // Indices 0..16 hold bases 1..17, with tcRecord and tcArray replaced by tcS32, so these plain
  // slots never hold a record without fields or an array without an element type.
  for (std::uint8_t base = 1; base <= 17; ++base) add(base == tcRecord || base == tcArray ? tcS32 : base);
  // Indices 17..33 are arrays whose element is plain slot i.
  for (std::uint32_t i = 0; i < 17; ++i) add(tcArray, i);
  RuntimeType* record = add(tcRecord);
  record->Record = std::make_unique<RecordLayout>();
  // Six plain slots and index 17 + 9, the array built above over slot 9; the record itself sits at
  // index 34.
  for (std::uint32_t i : {0u, 9u, 13u, 8u, 12u, 16u, 17u + 9u})
    record->Record->Fields.push_back(exec.TypeTable[i].get());
  // Index 35, the last type, whose element is the record at index 34.
  add(tcArray, static_cast<std::uint32_t>(exec.TypeTable.size() - 1));  // array of that record
}

void Fill(Executor& exec, Cell* cell, Input& in, int depth) {
  if (cell == nullptr || cell->Type == nullptr) return;
  switch (cell->Base()) {
    case tcString:
    case tcPChar:
      EngineStringSet(&cell->Data.Str, in.Text());
      break;
    case tcArray: {
      // Arrays nested deeper than two levels keep what CreateValue gave them, which bounds the
      // recursion through arrays of records holding arrays.
      if (depth > 2) break;
      // 0..3 elements; zero leaves the array as created, so empty arrays are exercised as well.
      std::uint32_t count = in.Byte() % 4;
      if (count == 0) break;
      cell->Data.Elements = ElementBlock::Allocate(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        cell->Data.Elements->Items()[i] = exec.CreateValue(exec.TypeByIndex(cell->Type->ElementType));
        Fill(exec, cell->Data.Elements->Items()[i], in, depth + 1);
      }
      break;
    }
    case tcRecord:
      // Fields count toward the depth too, so an array inside a record inside an array is still
      // limited.
      for (std::uint32_t i = 0; i < ElementCount(cell); ++i) Fill(exec, ElementAt(cell, i), in, depth + 1);
      break;
    case tcPointer:
    case tcResourcePointer:
    case tcVariant:
      break;  // references stay what CreateValue made them
    default:
      for (auto& byte : cell->Data.Bytes) byte = in.Byte();
      break;
  }
}

}  // namespace
}  // namespace qova

// Picks 0..6 arguments, optionally a result and one of five convention numbers. After the call no
// argument or result may still carry a by-reference marker, whether the call succeeded or was
// refused.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qova;
  Executor exec;
  BuildTypes(exec);
  Input in(data, size);
  const std::uint32_t typeCount = static_cast<std::uint32_t>(exec.TypeTable.size());
  std::vector<Cell*> arguments;
  const int count = in.Byte() % 7;
  for (int i = 0; i < count; ++i) {
    std::uint8_t choice = in.Byte();
    // The choice byte picks the type modulo the 36 types, and its high bit separately asks for
    // by-reference: 0x85 gives index 133 % 36 = 25, marked.
    Cell* cell = exec.CreateValue(exec.TypeByIndex(choice % typeCount));
    Fill(exec, cell, in, 0);
    if ((choice & 0x80) != 0) MarkByReference(cell);
    arguments.push_back(cell);
  }
  Cell* result = nullptr;
  std::uint8_t resultChoice = in.Byte();
  // The low bit decides whether there is a result; the remaining bits choose its type.
  if ((resultChoice & 1) != 0) result = exec.CreateValue(exec.TypeByIndex((resultChoice >> 1) % typeCount));
  // The call's outcome is ignored: a refused call must clean up exactly as a successful one does.
  InvokeNative(exec, reinterpret_cast<const void*>(&FuzzCallee), result, arguments, in.Byte() % 5);
  for (Cell* cell : arguments) {
    // A trap is a crash the fuzzer reports, with the input that caused it.
    if (IsMarkedByReference(cell)) __builtin_trap();
    exec.ReleaseValue(cell);
  }
  if (result != nullptr && IsMarkedByReference(result)) __builtin_trap();
  exec.ReleaseValue(result);
  return 0;
}
