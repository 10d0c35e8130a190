#include "engine/exec/fast_try.h"

#include "engine/exec/frames.h"

namespace qova {

namespace {

// Whether one of the frames a jump to `target` leaves, from the frame at `from` outwards, until the first
// one with a finally block still to run, is running for an error: leaving it ends that error, which is
// the reference's business.
bool JumpMeetsError(const Executor& x, std::uint32_t target, std::size_t from) {
  for (std::size_t i = from; i-- > 0;) {
    const ExceptionFrame& frame = x.ExceptionFrames[i];
    if (frame.Proc != x.CurrentProc || frame.StackBase != x.StackBase) return false;
    if (target > frame.TryPos && target < frame.EndPos) return false;
    if (frame.ErrorPending) return true;
    if (frame.FinallyPos != kNone || frame.SecondFinallyPos != kNone) return false;
  }
  return false;
}

// Goes on to `target` from a construct just left by a jump: the next constructs out that the jump
// leaves are left in turn, as the reference's JumpTo does.
TryMove ContinueJump(Executor& x, std::uint32_t target) {
  while (JumpLeavesFrame(x, target)) {
    if (LeaveExceptionFrame(x, target, true)) return TryMove::kMoved;
  }
  x.CurrentPosition = target;
  return TryMove::kMoved;
}

}  // namespace

bool DecodeTryBlocks(const RuntimeProc& proc, const std::uint8_t* fields, std::uint32_t next,
                     FastInstruction& insn) {
  std::uint32_t positions[4];
  for (int k = 0; k < 4; ++k) {
    const std::uint32_t offset = ReadU32LE(fields + 4 * k);
    if (offset == kNoTryBlock) {
      positions[k] = kNone;
      continue;
    }
    positions[k] = offset + next;  // modulo 2^32, as the reference adds
    if (positions[k] >= proc.CodeLength) return false;
  }
  insn.operands[0].index = positions[0];
  insn.operands[1].index = positions[1];
  insn.operands[2].index = positions[2];
  insn.value = positions[3];
  return true;
}

TryMove FinishFrameForExit(Executor& x, std::uint32_t exitPos, bool byJump) {
  if (byJump && JumpMeetsError(x, exitPos, x.ExceptionFrames.size() - 1)) return TryMove::kReference;
  x.ExceptionFrames.pop_back();
  if (byJump) return ContinueJump(x, exitPos);
  x.CurrentPosition = exitPos;  // the Return, which examines the next frame
  return TryMove::kMoved;
}

TryMove ReturnThroughFrames(Executor& x, const FastInstruction& insn) {
  while (ReturnLeavesFrame(x)) {
    const ExceptionFrame& frame = x.ExceptionFrames.back();
    // Frames already left are left as the reference leaves them; it goes on from here.
    if (frame.ErrorPending || frame.Proc != x.CurrentProc || frame.StackBase != x.StackBase)
      return TryMove::kReference;
    if (LeaveExceptionFrame(x, insn.start, false)) return TryMove::kMoved;
  }
  return TryMove::kNext;
}

TryMove JumpThroughFrames(Executor& x, const FastInstruction& insn) {
  // A backward jump counts a tick, which may call for the time budget's check: the reference does both.
  if (insn.value <= insn.start || JumpMeetsError(x, insn.value, x.ExceptionFrames.size()))
    return TryMove::kReference;
  return ContinueJump(x, insn.value);
}

void MarkReturnsThroughTry(std::vector<FastInstruction>& code) {
  bool opensFrames = false;
  for (const FastInstruction& insn : code) opensFrames = opensFrames || insn.opcode == opTry;
  if (!opensFrames) return;
  for (FastInstruction& insn : code) {
    if (insn.handler == kFastReturn) insn.handler = kFastTryReturn;
  }
}

}  // namespace qova
