#include "engine/bridge/invoke_native.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "engine/bridge/call_info.h"
#include "engine/bridge/fault_guard.h"
#include "engine/bridge/native_call.h"
#include "engine/bridge/native_text.h"
#include "engine/exec/exec.h"

namespace qova {
namespace {

NativeType IntegerType(std::uint8_t base) {
  switch (base) {
    case tcU8:
      return NativeType::kU8;
    case tcS8:
      return NativeType::kS8;
    case tcU16:
      return NativeType::kU16;
    case tcS16:
      return NativeType::kS16;
    case tcU32:
      return NativeType::kU32;
    default:
      return NativeType::kS32;
  }
}

std::int64_t IntegerValue(const Cell* cell) {
  switch (cell->Base()) {
    case tcU8:
      return cell->Data.U8;
    case tcS8:
      return cell->Data.S8;
    case tcU16:
      return cell->Data.U16;
    case tcS16:
      return cell->Data.S16;
    case tcU32:
      return cell->Data.U32;
    default:
      return cell->Data.S32;
  }
}

// The state of one call: the callee's arguments and the images that must outlive it.
class CallState {
 public:
  explicit CallState(Executor& exec) : exec_(exec) {}

  // False when the value has no native form (the call is then not made).
  bool Place(Cell* cell, bool byReference) {
    const std::uint8_t base = cell->Base();
    // Native code may write into a PCHAR's bytes: they must be this variable's alone, not shared with
    // another variable that merely holds the same text.
    if (base == tcPChar) EngineStringUnique(&cell->Data.Str);
    if (byReference) {
      if ((base >= tcU8 && base <= tcString) || base == tcS64) {
        args.AddPointer(&cell->Data);
        return true;
      }
      if (base == tcRecord) return PlaceRecord(cell, true);
      if (base == tcArray) return PlaceArray(cell, true);
      return false;
    }
    switch (base) {
      case tcU8:
      case tcS8:
      case tcU16:
      case tcS16:
      case tcU32:
      case tcS32:
        args.AddInt(IntegerType(base), IntegerValue(cell));
        return true;
      case tcSingle:
        args.AddSingle(cell->Data.Single);
        return true;
      case tcDouble:
        args.AddDouble(cell->Data.Double);
        return true;
      case tcExtended:
        args.AddExtended(ExtendedToReal(cell->Data.Extended));
        return true;
      case tcS64:
        args.AddInt(NativeType::kS64, cell->Data.S64);
        return true;
      case tcString:
        args.AddPointer(cell->Data.Str);
        return true;
      case tcPChar:
        args.AddPointer(NativeCText(cell->Data.Str));
        return true;
      case tcRecord:
        return PlaceRecord(cell, false);
      case tcArray:
        return PlaceArray(cell, false);
      default:
        return false;
    }
  }

  // The hidden result argument of a STRING or record function.
  bool PlaceHiddenResult(Cell* result, std::uint8_t convention) {
    const void* address;
    if (result->Base() == tcString) {
      address = &result->Data.Str;
    } else {
      auto image = RecordImage::Build(result, true);
      if (!image) return false;
      address = image->Address();
      infos_.push_back(std::move(image));
    }
    if (HiddenResultGoesFirst(convention))
      args.InsertPointerFirst(address);
    else
      args.AddPointer(address);
    return true;
  }

  // After a completed call: what VAR images hold goes back into the script's values, the last image
  // made first.
  void CopyBack() {
    for (auto it = infos_.rbegin(); it != infos_.rend(); ++it)
      if ((*it)->WriteBack()) (*it)->CopyBack();
  }

  NativeArgs args;

 private:
  bool PlaceRecord(Cell* cell, bool writeBack) {
    auto image = RecordImage::Build(cell, writeBack);
    if (!image) return false;
    args.AddPointer(image->Address());
    infos_.push_back(std::move(image));
    return true;
  }
  bool PlaceArray(Cell* cell, bool writeBack) {
    auto block = ArrayBlock::Build(exec_, cell, writeBack);
    if (!block) return false;
    args.AddPointer(block->Address());
    args.AddInt(NativeType::kS32, block->HighIndex());
    infos_.push_back(std::move(block));
    return true;
  }

  Executor& exec_;
  std::vector<std::unique_ptr<CallInfo>> infos_;
};

// How the function returns its result, by the result variable's type; false for a type that cannot
// be returned.
bool ResultType(const Cell* result, NativeType& type) {
  if (result == nullptr) {
    type = NativeType::kVoid;
    return true;
  }
  const std::uint8_t base = result->Base();
  switch (base) {
    case tcU8:
    case tcS8:
    case tcU16:
    case tcS16:
    case tcU32:
    case tcS32:
      type = IntegerType(base);
      return true;
    case tcSingle:
      type = NativeType::kSingle;
      return true;
    case tcDouble:
      type = NativeType::kDouble;
      return true;
    case tcExtended:
      type = NativeType::kExtended;
      return true;
    // Int64 comes back in the return register, as every C compiler and the platform ABI return it.
    case tcS64:
      type = NativeType::kS64;
      return true;
    case tcString:
    case tcRecord:
      type = NativeType::kVoid;
      return true;  // written through the hidden argument
    case tcPChar:
      type = NativeType::kPointer;
      return true;
    default:
      return false;
  }
}

struct CTextCopy {
  const char* text;
  std::string_view view;
};

void MeasureCText(void* context) {
  auto* copy = static_cast<CTextCopy*>(context);
  copy->view = std::string_view(copy->text);
}

// A PCHAR result: a copy of the text at the returned address. The address comes from code that may
// have been declared wrongly, so reading it is guarded like the call.
bool StoreCText(Cell* result, const char* text) {
  CTextCopy copy{text, {}};
  if (text != nullptr && !RunGuarded(MeasureCText, &copy)) return false;
  EngineStringSet(&result->Data.Str, copy.view);
  return true;
}

void StoreResult(Cell* result, const NativeResult& value) {
  switch (result->Base()) {
    case tcU8:
    case tcS8:
      result->Data.U8 = static_cast<std::uint8_t>(value.integer);
      break;
    case tcU16:
    case tcS16:
      result->Data.U16 = static_cast<std::uint16_t>(value.integer);
      break;
    case tcU32:
    case tcS32:
      result->Data.U32 = static_cast<std::uint32_t>(value.integer);
      break;
    case tcS64:
      result->Data.S64 = value.integer;
      break;
    case tcSingle:
      result->Data.Single = value.single;
      break;
    case tcDouble:
      result->Data.Double = value.real;
      break;
    case tcExtended:
      RealToExtended(value.extended, result->Data.Extended);
      break;
    default:
      break;
  }
}

bool Invoke(Executor& exec, const void* address, Cell* result, const std::vector<Cell*>& arguments,
            std::uint8_t convention) {
  if (address == nullptr || !IsKnownConvention(convention)) return false;
  NativeType resultType;
  if (!ResultType(result, resultType)) return false;
  for (Cell* argument : arguments)
    if (argument == nullptr) return false;
  // All markers are read before any is cleared: one variable passed to two VAR parameters is one cell
  // marked once, and must go by reference both times.
  std::vector<bool> byReference(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) byReference[i] = IsMarkedByReference(arguments[i]);
  for (Cell* argument : arguments) ClearByReference(argument);
  CallState state(exec);
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (!state.Place(arguments[i], byReference[i])) return false;
  if (result != nullptr && (result->Base() == tcString || result->Base() == tcRecord) &&
      !state.PlaceHiddenResult(result, convention))
    return false;
  NativeResult value;
  if (!CallNative(address, convention, state.args, resultType, value)) return false;
  // A call that faulted half way leaves the script's values as they were: only a completed call
  // copies back. Copying back reads C texts the callee may have pointed anywhere, so it is guarded too.
  if (!RunGuarded([](void* context) { static_cast<CallState*>(context)->CopyBack(); }, &state)) return false;
  if (result != nullptr && result->Base() == tcPChar)
    return StoreCText(result, static_cast<const char*>(value.pointer));
  if (result != nullptr) StoreResult(result, value);
  return true;
}

}  // namespace

bool InvokeNative(Executor& exec, const void* address, Cell* resultCell,
                  const std::vector<Cell*>& arguments, std::uint8_t callingConvention) {
  bool called = false;
  bool outOfMemory = false;
  TakeGuardedOutOfMemory();
  try {
    called = Invoke(exec, address, resultCell, arguments, callingConvention);
  } catch (const std::bad_alloc&) {
    called = false;  // out of memory while imaging a value: nothing sensible was called
    outOfMemory = true;
  } catch (...) {
    called = false;
  }
  if (!called) outOfMemory = TakeGuardedOutOfMemory() || outOfMemory;
  // Every marker goes, also on arguments never placed: a marker left behind would read as extra holders
  // when the cell is released.
  for (Cell* argument : arguments)
    if (argument != nullptr) ClearByReference(argument);
  if (resultCell != nullptr) ClearByReference(resultCell);
  // A value that would not fit the run's memory is memory exhaustion, as in the script's own code.
  if (outOfMemory) {
    exec.ReportError(erOutOfMemory);
    return true;
  }
  return called;
}

}  // namespace qova
