#include "engine/exec/fast_try.h"

#include "engine/exec/frames.h"

namespace qova {

namespace {

// The innermost frame, where it belongs to the running call; null where it does not (the reference
// reports a stray EndTry).
ExceptionFrame* OwnInnermostFrame(Executor& x) {
  if (x.ExceptionFrames.empty()) return nullptr;
  ExceptionFrame& frame = x.ExceptionFrames.back();
  if (frame.Proc != x.CurrentProc || frame.StackBase != x.StackBase) return nullptr;
  return &frame;
}

// Enters `block` of the innermost frame and marks it entered.
TryMove Enter(Executor& x, std::uint32_t& block) {
  x.CurrentPosition = block;
  block = kNone;
  return TryMove::kMoved;
}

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

// The frame's last block has ended with no error pending: the frame goes, and the run continues after
// the construct, or where the Return or jump that entered its finally block was going.
TryMove FinishFrame(Executor& x, const ExceptionFrame& frame) {
  const std::uint32_t exitPos = frame.ExitPos;
  const bool byJump = frame.ExitByJump;
  const std::uint32_t endPos = frame.EndPos;
  if (exitPos != kNone && byJump && JumpMeetsError(x, exitPos, x.ExceptionFrames.size() - 1))
    return TryMove::kReference;
  x.ExceptionFrames.pop_back();
  if (exitPos == kNone) {
    x.CurrentPosition = endPos;
    return TryMove::kMoved;
  }
  if (byJump) return ContinueJump(x, exitPos);
  x.CurrentPosition = exitPos;  // the Return, which examines the next frame
  return TryMove::kMoved;
}

}  // namespace

bool DecodeTryBlocks(const RuntimeProc& proc, const std::uint8_t* fields, std::uint32_t next,
                     FastInstruction& insn) {
  std::uint32_t positions[4];
  for (int k = 0; k < 4; ++k) {
    const std::uint32_t offset = ReadU32LE(fields + 4 * k);
    positions[k] = offset == kNoTryBlock ? kNone : offset + next;  // modulo 2^32, as the reference adds
    if (positions[k] != kNone && positions[k] >= proc.CodeLength) return false;
  }
  insn.operands[0].index = positions[0];
  insn.operands[1].index = positions[1];
  insn.operands[2].index = positions[2];
  insn.value = positions[3];
  return true;
}

void OpenTryFrame(Executor& x, const FastInstruction& insn) {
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

TryMove EndTryWithoutError(Executor& x, const FastInstruction& insn) {
  ExceptionFrame* frame = OwnInnermostFrame(x);
  if (!frame || frame->ErrorPending) return TryMove::kReference;
  switch (insn.sub) {
    case tryBlock:
      if (frame->FinallyPos != kNone) return Enter(x, frame->FinallyPos);
      if (frame->SecondFinallyPos != kNone) {
        frame->ExceptPos = kNone;  // no error: the except block is skipped
        return Enter(x, frame->SecondFinallyPos);
      }
      return FinishFrame(x, *frame);
    case tryFinallyBlock:
      if (frame->SecondFinallyPos != kNone) return Enter(x, frame->SecondFinallyPos);
      return FinishFrame(x, *frame);
    case trySecondFinallyBlock:
      return FinishFrame(x, *frame);
    default:
      // The end of an except block handles an error; other kinds do nothing, which the reference
      // does as well.
      return TryMove::kReference;
  }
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
