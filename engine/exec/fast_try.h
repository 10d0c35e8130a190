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

// Opens the frame of a decoded Try. (This and EndTryWithoutError run on every round of a loop around
// a protected block, so the run loop takes them inline.)
inline void OpenTryFrame(Executor& x, const FastInstruction& insn) {
  x.CurrentPosition = insn.next;  // where the reference stands, should the list fail to grow
  ExceptionFrame& frame = x.ExceptionFrames.emplace_back();
  frame.StackBase = x.StackBase;
  frame.StackHeight = x.ValueStack.Count();
  frame.FinallyPos = insn.operands[0].index;
  frame.ExceptPos = insn.operands[1].index;
  frame.SecondFinallyPos = insn.operands[2].index;
  frame.EndPos = insn.value;
  frame.TryPos = insn.start;
  frame.Proc = x.CurrentProc;
}

// The end of the innermost frame whose finally block a Return or a jump entered (ExitPos): it goes,
// and the run goes back to the Return, or on towards the jump's target.
TryMove FinishFrameForExit(Executor& x, std::uint32_t exitPos, bool byJump);

// An EndTry (its kind in insn.sub) of the running call's innermost frame, where no error is pending.
inline TryMove EndTryWithoutError(Executor& x, const FastInstruction& insn) {
  if (x.ExceptionFrames.empty()) return TryMove::kReference;
  ExceptionFrame& frame = x.ExceptionFrames.back();
  // Only a frame of the running call ends here; the reference reports a stray EndTry.
  if (frame.Proc != x.CurrentProc || frame.StackBase != x.StackBase || frame.ErrorPending)
    return TryMove::kReference;
  std::uint32_t* block = nullptr;
  switch (insn.sub) {
    case tryBlock:
      if (frame.FinallyPos != kNone) {
        block = &frame.FinallyPos;
      } else if (frame.SecondFinallyPos != kNone) {
        frame.ExceptPos = kNone;  // no error: the except block is skipped
        block = &frame.SecondFinallyPos;
      }
      break;
    case tryFinallyBlock:
      if (frame.SecondFinallyPos != kNone) block = &frame.SecondFinallyPos;
      break;
    case trySecondFinallyBlock:
      break;
    default:
      // The end of an except block handles an error; other kinds do nothing, which the reference
      // does as well.
      return TryMove::kReference;
  }
  if (block) {
    x.CurrentPosition = *block;
    *block = kNone;
    return TryMove::kMoved;
  }
  // The frame's last block has ended: the run goes on after the construct, unless a Return or a jump
  // entered its finally block.
  if (frame.ExitPos != kNone) return FinishFrameForExit(x, frame.ExitPos, frame.ExitByJump);
  x.CurrentPosition = frame.EndPos;
  x.ExceptionFrames.pop_back();
  return TryMove::kMoved;
}

// A Return (at insn.start) while the running call has frames open: leaves them, innermost first, until
// one has a finally block to run (kMoved) or none is left (kNext: the Return goes on). A frame running
// for an error, or not the call's own, goes to the reference (kReference) with the frames before it left
// just as the reference would have left them, so that it goes on from there.
TryMove ReturnThroughFrames(Executor& x, const FastInstruction& insn);

// A jump taken from `insn` to insn.value that leaves the innermost protected construct of the running
// call: counts the tick of a backward jump and leaves the constructs the jump leaves (kMoved). A
// backward jump whose tick runs out goes to the reference, which checks the time budget.
TryMove JumpThroughFrames(Executor& x, const FastInstruction& insn);

// Procedures that open protected blocks get these handlers on their Returns (after fusion): kFastReturn
// becomes kFastTryReturn.
void MarkReturnsThroughTry(std::vector<FastInstruction>& code);

}  // namespace qova
