// InvokeNative: one call from the executor into native code with script values.
//
// Arguments are value cells in declaration order. A cell whose ExtraRefs carry kBridgeRefMask goes by
// reference wherever it appears in the list (the bridges set the marker; every marker is cleared again
// before InvokeNative returns, also when the call is refused).
//
// How a value reaches the callee:
//   by reference  integers, reals, Int64, STRING: the address of the cell's payload (for a STRING the
//                 address of its reference, so the callee can replace it); a record: the address of
//                 its image, copied back after the call; an array: its block's address and highest
//                 index, copied back after the call
//   by value      integers as their C type; SINGLE, DOUBLE, EXTENDED as float, double, long double;
//                 Int64 as int64_t; STRING as the engine reference (null when empty); PCHAR as a
//                 zero-terminated text; records and arrays as above without the copy back
// A STRING or record result is written by the callee through one more hidden argument, the address of
// the result's reference or image; every other result is the function's return value. Pointers,
// variants and resource pointers cannot be passed, and a variant or array result cannot be returned:
// such a call fails without calling anything.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/exec/values.h"

namespace qova {

class Executor;

// True when the function was called and returned; false when nothing was called or it ended in an
// exception or a fault (the bridges turn false into "Could not call proc"). A call that ran out of
// memory (std::bad_alloc: a value beyond the run's memory budget) is reported to `exec` as "Out Of
// Memory" and counts as called. Never throws.
bool InvokeNative(Executor& exec, const void* address, Cell* resultCell,
                  const std::vector<Cell*>& arguments, std::uint8_t callingConvention);

inline void MarkByReference(Cell* cell) {
  cell->ExtraRefs |= kBridgeRefMask;
}
inline void ClearByReference(Cell* cell) {
  cell->ExtraRefs &= ~kBridgeRefMask;
}
inline bool IsMarkedByReference(const Cell* cell) {
  return (cell->ExtraRefs & kBridgeRefMask) != 0;
}

}  // namespace qova
