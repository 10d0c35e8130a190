// A field of an element reached through a subscript, such as Users[K].Name, in one step.
//
// The compiler reaches it through a pointer temporary that it aims, one SetPointer after another, at the
// array, at the element (through an index temporary) and at the field:
//   PushType P (a pointer)      SetPointer P, A
//   PushType T (an integer)     Assign T, K
//   SetPointer P, P[T]          Pop (T)
//   SetPointer P, P[field]
// and leaves P on the stack for the statement to read or write through. The seven instructions do no
// more than push a pointer to the field: every reference they take on the array and the element they
// give back again, and T is made and dropped. The fused handler checks first that each step would
// succeed (room for both temporaries without charging the budget anything, a record or array where one
// is subscripted, each index within its bounds) and then pushes that pointer; where a check fails the
// first PushType runs alone and the reference reports what goes wrong where it goes wrong.
#pragma once

#include "engine/exec/fast_path.h"

namespace qova {

// Whether the seven instructions from `s` (which has that many) are such a run.
bool IsElementPointerRun(const FastInstruction* s);

// Runs the seven instructions from `pc` where every check passes, the executor then standing after the
// last; false, with nothing changed, where one fails.
bool PushElementPointer(Executor& x, const FastInstruction* pc);

// The run, then an Assign to or from the field through the pointer (a variable or a number constant
// on the other side), then the Pop of the pointer: nine instructions that copy one value, where it is a
// 4-byte integer or a string. The pointer is never made.
bool IsElementAssignRun(const FastInstruction* s);
bool AssignElement(Executor& x, const FastInstruction* pc);

}  // namespace qova
