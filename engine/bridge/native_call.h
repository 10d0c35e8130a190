// One call into native code through libffi, described by the C types of its parameters and result.
//
// This is the machine-level half of a native call: it knows nothing about value cells. InvokeNative
// (invoke_native.h) turns script values into a NativeArgs list and a result type and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qova {

// Calling convention codes, as stored in import data and in Ext2 of a native registration.
inline constexpr std::uint8_t ccRegister = 0;
inline constexpr std::uint8_t ccPascal = 1;
inline constexpr std::uint8_t ccCdecl = 2;
inline constexpr std::uint8_t ccStdCall = 3;

bool IsKnownConvention(std::uint8_t convention);

// Where a callee that returns a string or record through a hidden pointer expects that pointer: after
// the declared parameters for register and pascal, before them for cdecl and stdcall (on 32-bit x86 it is
// the lowest stack word in every case). With the single ABI of x86-64 it is always last.
bool HiddenResultGoesFirst(std::uint8_t convention);

enum class NativeType : std::uint8_t {
  kVoid,
  kU8,
  kS8,
  kU16,
  kS16,
  kU32,
  kS32,
  kS64,
  kSingle,
  kDouble,
  kExtended,
  kPointer,
};

// The arguments of one call in the callee's parameter order, each with its own storage.
class NativeArgs {
 public:
  void AddInt(NativeType type, std::int64_t value);
  void AddSingle(float value);
  void AddDouble(double value);
  void AddExtended(long double value);
  void AddPointer(const void* value);
  void InsertPointerFirst(const void* value);

  std::size_t Count() const { return slots_.size(); }
  NativeType TypeAt(std::size_t i) const { return slots_[i].type; }
  // The bytes of argument i as the callee's C type lays them out.
  void* StorageAt(std::size_t i) { return slots_[i].bytes; }

 private:
  struct Slot {
    NativeType type;
    alignas(16) unsigned char bytes[16];
  };
  std::vector<Slot> slots_;
};

// What came back. Only the member of the result type is meaningful.
struct NativeResult {
  std::int64_t integer = 0;  // every integer type, sign- or zero-extended from its width
  float single = 0;
  double real = 0;
  long double extended = 0;
  void* pointer = nullptr;
};

// Calls `address` exactly once under the given convention. False when nothing was called (null address,
// unknown convention, a signature libffi refuses) or when the callee ended in a C++ exception or a fault
// (fault_guard.h).
bool CallNative(const void* address, std::uint8_t convention, NativeArgs& args, NativeType resultType,
                NativeResult& result);

}  // namespace qova
