// Protected blocks on the fast path: Try, the EndTry of a block that completed without an error, and
// the Return or jump that leaves protected blocks of the running call.
//
// Each makes the same moves on the executor's exception frames as the reference interpreter
// (exceptions.cpp), through the moves both share (frames.h): a loop of try/finally costs a frame pushed
// and popped, not three trips through the reference. Everything that concerns an error in flight (an
// EndTry whose frame runs for an error, the end of an except block, a frame of another call, a
// malformed frame) is left to the reference, which stays the one implementation of error handling.
#pragma once

#include <cstdint>

#include "engine/exec/fast_path.h"

namespace qova {

// Where a handler below leaves the run.
enum class TryMove : std::uint8_t {
  kNext,       // goes on with the next instruction
  kMoved,      // goes on at the executor's CurrentPosition in the running procedure
  kReference,  // nothing changed: the reference must run the instruction
};

// Decodes Try's four block offsets (`fields`, the bytes after its opcode; `next`, the position after
// the instruction) into positions: `value` holds the end, operands[0..2].index the finally, except
// and second finally blocks (kNone for a block that is not there). False where a position lies outside
// the procedure: the reference reports that.
bool DecodeTryBlocks(const RuntimeProc& proc, const std::uint8_t* fields, std::uint32_t next,
                     FastInstruction& insn);

// Opens the frame of a decoded Try.
void OpenTryFrame(Executor& x, const FastInstruction& insn);

// An EndTry (its kind in insn.sub) of the running call's innermost frame, where no error is pending.
TryMove EndTryWithoutError(Executor& x, const FastInstruction& insn);

// A Return (at insn.start) while the running call has frames open: leaves them, innermost first, until
// one has a finally block to run (kMoved) or none is left (kNext: the Return goes on).
TryMove ReturnThroughFrames(Executor& x, const FastInstruction& insn);

// A jump taken from `insn` to insn.value that leaves the innermost protected construct of the running
// call: counts the tick of a backward jump and leaves the constructs the jump leaves (kMoved). A
// backward jump whose tick runs out goes to the reference, which checks the time budget.
TryMove JumpThroughFrames(Executor& x, const FastInstruction& insn);

// Procedures that open protected blocks get these handlers on their Returns (after fusion): kFastReturn
// becomes kFastTryReturn.
void MarkReturnsThroughTry(std::vector<FastInstruction>& code);

}  // namespace qova
