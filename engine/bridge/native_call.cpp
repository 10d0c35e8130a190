/*
 * Performs one native call through libffi from a list of typed argument slots and a result type.
 * Each NativeArgs slot keeps its value's bytes in its own 16-byte aligned storage, so libffi's
 * value pointers point straight into the slots. CallNative builds matching arrays of ffi types and
 * value pointers and prepares a call interface with the ABI chosen from the convention. It then
 * runs ffi_call inside RunGuarded and narrows the widened return into NativeResult. The convention
 * changes the ABI only on 32-bit x86 outside Windows.
 */
#include "engine/bridge/native_call.h"

#include <ffi.h>

#include <cstring>

#include "engine/bridge/fault_guard.h"

namespace qova {
namespace {

// Returns null only for a value outside the enum.
ffi_type* FfiType(NativeType type) {
  switch (type) {
    case NativeType::kVoid:
      return &ffi_type_void;
    case NativeType::kU8:
      return &ffi_type_uint8;
    case NativeType::kS8:
      return &ffi_type_sint8;
    case NativeType::kU16:
      return &ffi_type_uint16;
    case NativeType::kS16:
      return &ffi_type_sint16;
    case NativeType::kU32:
      return &ffi_type_uint32;
    case NativeType::kS32:
      return &ffi_type_sint32;
    case NativeType::kS64:
      return &ffi_type_sint64;
    case NativeType::kSingle:
      return &ffi_type_float;
    case NativeType::kDouble:
      return &ffi_type_double;
    case NativeType::kExtended:
      return &ffi_type_longdouble;
    case NativeType::kPointer:
      return &ffi_type_pointer;
  }
  return nullptr;
}

// On 32-bit x86 outside Windows, register, pascal and stdcall get their own libffi ABIs, and cdecl
// or any other code falls back to SYSV.
ffi_abi AbiOf(std::uint8_t convention) {
#if defined(__i386__) && !defined(_WIN32)
  switch (convention) {
    case ccRegister:
      return FFI_REGISTER;
    case ccPascal:
      return FFI_PASCAL;
    case ccStdCall:
      return FFI_STDCALL;
    default:
      return FFI_SYSV;
  }
#else
  // One C convention on this platform: the keywords are kept for 32-bit builds and otherwise ignored.
  (void)convention;
  return FFI_DEFAULT_ABI;
#endif
}

// Bundles everything ffi_call needs behind one pointer, the single context RunGuarded passes on.
struct PreparedCall {
  ffi_cif* cif;
  void (*function)();
  void** values;
  void* result;
};

void DoCall(void* context) {
  auto* call = static_cast<PreparedCall*>(context);
  ffi_call(call->cif, call->function, call->result, call->values);
}

// libffi widens integer results to a full register; the buffer must hold one and be suitably aligned.
union ResultBuffer {
  // Integer results arrive widened to a full register word; StoreResult narrows them again.
  ffi_arg word;
  ffi_sarg signed_word;
  std::int64_t s64;
  float single;
  double real;
  long double extended;
  void* pointer;
};

// Narrows by the declared type. For example, a kS8 callee returning -5 leaves signed_word at -5,
// which casts to int8_t -5 and is stored as integer -5. A kU8 result of 200 stays 200.
void StoreResult(NativeType type, const ResultBuffer& buffer, NativeResult& result) {
  switch (type) {
    case NativeType::kU8:
      result.integer = static_cast<std::uint8_t>(buffer.word);
      break;
    case NativeType::kS8:
      result.integer = static_cast<std::int8_t>(buffer.signed_word);
      break;
    case NativeType::kU16:
      result.integer = static_cast<std::uint16_t>(buffer.word);
      break;
    case NativeType::kS16:
      result.integer = static_cast<std::int16_t>(buffer.signed_word);
      break;
    case NativeType::kU32:
      result.integer = static_cast<std::uint32_t>(buffer.word);
      break;
    case NativeType::kS32:
      result.integer = static_cast<std::int32_t>(buffer.signed_word);
      break;
    case NativeType::kS64:
      result.integer = buffer.s64;
      break;
    case NativeType::kSingle:
      result.single = buffer.single;
      break;
    case NativeType::kDouble:
      result.real = buffer.real;
      break;
    case NativeType::kExtended:
      result.extended = buffer.extended;
      break;
    case NativeType::kPointer:
      result.pointer = buffer.pointer;
      break;
    case NativeType::kVoid:
      break;
  }
}

}  // namespace

bool IsKnownConvention(std::uint8_t convention) {
  // The codes run from 0 to 3, and ccStdCall is the highest.
  return convention <= ccStdCall;
}

bool HiddenResultGoesFirst(std::uint8_t convention) {
#if defined(__i386__)
  return convention == ccCdecl || convention == ccStdCall;
#else
  (void)convention;
  return false;
#endif
}

// Keeps only the low bytes of the argument's width, so signed and unsigned types of one width
// store the same bits. For example, AddInt(kU8, 300) stores 44.
void NativeArgs::AddInt(NativeType type, std::int64_t value) {
  Slot slot{type, {}};
  switch (type) {
    case NativeType::kU8:
    case NativeType::kS8: {
      auto v = static_cast<std::uint8_t>(value);
      std::memcpy(slot.bytes, &v, sizeof v);
      break;
    }
    case NativeType::kU16:
    case NativeType::kS16: {
      auto v = static_cast<std::uint16_t>(value);
      std::memcpy(slot.bytes, &v, sizeof v);
      break;
    }
    case NativeType::kU32:
    case NativeType::kS32: {
      auto v = static_cast<std::uint32_t>(value);
      std::memcpy(slot.bytes, &v, sizeof v);
      break;
    }
    // Any other type is stored as all 8 bytes and retyped kS64.
    default:
      std::memcpy(slot.bytes, &value, sizeof value);
      slot.type = NativeType::kS64;
      break;
  }
  slots_.push_back(slot);
}

void NativeArgs::AddSingle(float value) {
  Slot slot{NativeType::kSingle, {}};
  std::memcpy(slot.bytes, &value, sizeof value);
  slots_.push_back(slot);
}

void NativeArgs::AddDouble(double value) {
  Slot slot{NativeType::kDouble, {}};
  std::memcpy(slot.bytes, &value, sizeof value);
  slots_.push_back(slot);
}

void NativeArgs::AddExtended(long double value) {
  Slot slot{NativeType::kExtended, {}};
  std::memcpy(slot.bytes, &value, sizeof value);
  slots_.push_back(slot);
}

void NativeArgs::AddPointer(const void* value) {
  Slot slot{NativeType::kPointer, {}};
  std::memcpy(slot.bytes, &value, sizeof value);
  slots_.push_back(slot);
}

// Shifts every argument added so far one place later.
void NativeArgs::InsertPointerFirst(const void* value) {
  Slot slot{NativeType::kPointer, {}};
  std::memcpy(slot.bytes, &value, sizeof value);
  slots_.insert(slots_.begin(), slot);
}

bool CallNative(const void* address, std::uint8_t convention, NativeArgs& args, NativeType resultType,
                NativeResult& result) {
  // Rejects the call before any libffi work, so nothing is called.
  if (address == nullptr || !IsKnownConvention(convention)) return false;

  // The value pointers point into the slots of args, so args must not change until the call
  // returns.
  std::vector<ffi_type*> types(args.Count());
  std::vector<void*> values(args.Count());
  for (std::size_t i = 0; i < args.Count(); ++i) {
    types[i] = FfiType(args.TypeAt(i));
    values[i] = args.StorageAt(i);
  }
  ffi_cif cif;
  // The cif keeps a pointer to the types array, which lives until this function returns.
  if (ffi_prep_cif(&cif, AbiOf(convention), static_cast<unsigned>(args.Count()), FfiType(resultType),
                   types.data()) != FFI_OK)
    return false;

  // Zeroed, so a void result leaves defined bytes that StoreResult never reads.
  ResultBuffer buffer{};
  PreparedCall call{&cif, reinterpret_cast<void (*)()>(const_cast<void*>(address)), values.data(), &buffer};
  // On an exception or fault, result is left as it was.
  if (!RunGuarded(DoCall, &call)) return false;
  StoreResult(resultType, buffer, result);
  return true;
}

}  // namespace qova
