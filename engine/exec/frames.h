// Calls, returns, the time budget's tick and leaving protected constructs: the moves on the executor's
// state that every interpreter makes the same way, written once so that the reference interpreter and
// the faster loops cannot drift apart on them.
#pragma once

#include <cstdint>

#include "engine/exec/exec.h"

namespace qova {

// ---- Time budget --------------------------------------------------------------------------------------

// Counts a backward jump or a call; true when the count has run out and the budget check is due.
inline bool TickRunsOut(Executor& x) {
  return --x.TicksToBudgetCheck <= 0;
}

// Whether the next count runs out: a handler that makes two counts' worth of moves at once asks first.
inline bool TickWouldRunOut(const Executor& x) {
  return x.TicksToBudgetCheck <= 1;
}

// Counts and, when due, checks: false when the budget is spent (or a stop was requested) and the run has
// ended.
inline bool TickWithinBudget(Executor& x) {
  return !TickRunsOut(x) || x.CheckTimeBudget();
}

// ---- Call frames --------------------------------------------------------------------------------------

// Whether one more script call fits under the call-depth limit; a call beyond it is out of memory.
// A limit of 0 is none: less 1, it wraps to the highest depth, which no count reaches.
inline bool CallDepthAllows(const Executor& x) {
  return x.CallDepth <= x.CallDepthLimit - 1u;
}

// EnterCall of the running procedure by itself, for a frame cell already on the stack at `frameSlot`,
// its top (a handler that pushes the arguments and the frame together, and writes the frame's head):
// the running procedure stays. `callerBase` is the running call's stack base, which the handler holds.
inline void EnterPlacedSelfCall(Executor& x, Cell* frame, std::uint32_t returnPosition, std::uint32_t callerBase,
                                std::uint32_t frameSlot) {
  frame->Data.Frame = FrameData{x.CurrentProc, returnPosition, callerBase};
  ++x.CallDepth;
  x.StackBase = frameSlot;
  x.CurrentPosition = 0;
}

// Enters `callee` at its start: `frame`, a fresh return-address cell, records where the caller goes on
// (`returnPosition`) and becomes the new frame's base.
// `kRoomMade`: the caller has made sure the stack has room for the frame (a fast handler that pushes an
// argument and the frame at once checks for both).
template <bool kRoomMade = false>
inline void EnterCall(Executor& x, Cell* frame, RuntimeProc* callee, std::uint32_t returnPosition) {
  frame->Data.Frame = FrameData{x.CurrentProc, returnPosition, x.StackBase};
  frame->TypedReturn = 0;
  if constexpr (kRoomMade) {
    x.ValueStack.PushReserved(frame);
  } else {
    x.ValueStack.Push(frame);
  }
  ++x.CallDepth;
  x.StackBase = x.ValueStack.Count() - 1;
  x.CurrentProc = callee;
  x.CurrentPosition = 0;
}

// Leaves the running call: releases its frame and everything above it, and continues where the frame
// cell says. The caller has checked that the cell at StackBase is a frame cell. A frame without a caller
// procedure (a call the host entered) pauses the run.
void LeaveCall(Executor& x);

// Continues where the frame cell of a call just left said: in the caller, at its position, with its
// stack base; false when the frame has no caller procedure (a call the host entered) and the run pauses.
inline bool ResumeCaller(Executor& x, const FrameData& caller) {
  x.CurrentProc = caller.Proc;
  x.CurrentPosition = caller.Position;
  x.StackBase = caller.StackBase;
  if (caller.Proc) return true;
  x.Status = esPaused;
  return false;
}

// ---- Exception frames ---------------------------------------------------------------------------------

// Whether the innermost exception frame belongs to the running call, so that a Return must leave it
// first. Frames of the running call have a stack base at or above its own (the main body's is -1).
// `stackBase`: the running call's, where the caller holds it already.
inline bool ReturnLeavesFrame(const Executor& x, std::uint32_t stackBase) {
  return !x.ExceptionFrames.empty() &&
         static_cast<std::int32_t>(x.ExceptionFrames.back().StackBase) >= static_cast<std::int32_t>(stackBase);
}
inline bool ReturnLeavesFrame(const Executor& x) {
  return ReturnLeavesFrame(x, x.StackBase);
}

// Whether a jump to `target` in the running procedure leaves the innermost protected construct: the
// frame is the running call's own, and the target is not strictly inside the construct (a loop within
// the try, or within one of its blocks, stays in it).
inline bool JumpLeavesFrame(const Executor& x, std::uint32_t target) {
  if (x.ExceptionFrames.empty()) return false;
  const ExceptionFrame& frame = x.ExceptionFrames.back();
  if (frame.Proc != x.CurrentProc || frame.StackBase != x.StackBase) return false;
  return !(target > frame.TryPos && target < frame.EndPos);
}

// Takes the innermost frame out of the way of a Return or a jump that leaves its construct: enters its
// pending finally block and remembers `exitPos` (true), or removes the frame when nothing is pending
// (false).
bool LeaveExceptionFrame(Executor& x, std::uint32_t exitPos, bool byJump);

}  // namespace qova
