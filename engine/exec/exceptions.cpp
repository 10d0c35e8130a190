// Raising errors, exception frames (Try, EndTry) and leaving a procedure through pending finally blocks.
//
// A frame is opened by Try and remembers the stack, the procedure and the positions of its blocks.
// Unwinding goes to the innermost frame with a block left to enter and marks that block entered; the
// frame keeps the error it is running for and raises it again when its last block ends, unless an
// except block has handled it. A Return inside protected blocks runs the pending finally blocks of its
// own procedure, innermost first, and comes back to the Return after each. A jump that leaves protected
// blocks (BREAK, CONTINUE or GOTO out of a try) does the same and then goes on to its target, so that no
// frame stays open behind it to catch a later error.
#include "engine/exec/frames.h"
#include "engine/exec/interpreter.h"

namespace qova {

namespace {
// Enters the first block of the frame that is still to be entered, in the order finally, except,
// second finally; false when none is left.
bool EnterNextBlock(ExceptionFrame& frame, std::uint32_t& position) {
  for (std::uint32_t* block : {&frame.FinallyPos, &frame.ExceptPos, &frame.SecondFinallyPos}) {
    if (*block != kNone) {
      position = *block;
      *block = kNone;
      return true;
    }
  }
  return false;
}
}  // namespace

void Executor::ReportError(std::uint8_t code, std::string_view param) {
  RaiseError(ProcIndex(CurrentProc), CurrentPosition, code, param);
}

void Executor::RaiseError(std::uint32_t procIndex, std::uint32_t position, std::uint8_t code,
                           std::string_view param) {
  LastErrorProc = procIndex;
  LastErrorPos = position;
  LastError = code;
  LastErrorParam.assign(param.data(), param.size());
  // Outside a run there is nothing to unwind: the error is only recorded (a load error, or a host
  // that assigns values before running).
  if (code == ErNoError || Status != esRunning) return;
  while (!ExceptionFrames.empty()) {
    ExceptionFrame& frame = ExceptionFrames.back();
    ReleaseStackTo(frame.StackHeight);
    StackBase = frame.StackBase;
    CurrentProc = frame.Proc;
    std::uint32_t position = 0;
    if (EnterNextBlock(frame, position)) {
      CurrentPosition = position;
      frame.ErrorPending = true;
      frame.PendingError = LastError;
      frame.PendingProc = LastErrorProc;
      frame.PendingPos = LastErrorPos;
      frame.PendingParam = LastErrorParam;
      return;
    }
    ExceptionFrames.pop_back();
  }
  Status = esPaused;
}

bool Interpreter::DoTry() {
  const std::uint32_t tryPosition = start_;
  std::uint32_t fields[4];
  for (std::uint32_t& field : fields) {
    if (ReadU32(field)) return Fail(ErOutOfRange);
  }
  const std::uint32_t after = x_.CurrentPosition;
  for (std::uint32_t& field : fields) {
    if (field == kNoTryBlock) {
      field = kNone;
      continue;
    }
    field += after;
    if (field >= x_.CurrentProc->CodeLength) return Fail(ErOutOfRange);
  }
  ExceptionFrame frame;
  frame.StackBase = x_.StackBase;
  frame.StackHeight = x_.ValueStack.Count();
  frame.FinallyPos = fields[0];
  frame.ExceptPos = fields[1];
  frame.SecondFinallyPos = fields[2];
  frame.EndPos = fields[3];
  frame.TryPos = tryPosition;
  frame.Proc = x_.CurrentProc;
  x_.ExceptionFrames.push_back(std::move(frame));
  return true;
}

void Interpreter::FinishFrame() {
  ExceptionFrame frame = std::move(x_.ExceptionFrames.back());
  x_.ExceptionFrames.pop_back();
  if (frame.ErrorPending) {
    x_.RaiseError(frame.PendingProc, frame.PendingPos, frame.PendingError, frame.PendingParam);
    return;
  }
  if (frame.ExitPos == kNone) {
    x_.CurrentPosition = frame.EndPos;
  } else if (frame.ExitByJump) {
    JumpTo(frame.ExitPos);  // the next frame out may be left by the same jump
  } else {
    x_.CurrentPosition = frame.ExitPos;  // the Return, which examines the next frame
  }
}

void Interpreter::JumpTo(std::uint32_t target) {
  // Frames of callers are not this jump's business; each construct of the running call that the jump
  // leaves is left in turn, innermost first, unless it has a finally block to run first.
  while (JumpLeavesFrame(x_, target)) {
    if (LeaveExceptionFrame(x_, target, true)) return;
  }
  x_.CurrentPosition = target;
}

bool LeaveExceptionFrame(Executor& x, std::uint32_t exitPos, bool byJump) {
  ExceptionFrame& frame = x.ExceptionFrames.back();
  x.ReleaseStackTo(frame.StackHeight);
  x.StackBase = frame.StackBase;
  x.CurrentProc = frame.Proc;
  if (frame.ErrorPending) {
    // Leaving an except block, or a finally block that ran for an error, ends that error: it is no
    // longer in flight, and a run that goes on to end normally must not report it.
    frame.ErrorPending = false;
    x.RaiseError(kNone, kNone, ErNoError, {});
  }
  std::uint32_t* block = nullptr;
  if (frame.FinallyPos != kNone) {
    block = &frame.FinallyPos;
  } else if (frame.SecondFinallyPos != kNone) {
    // The except block before it is skipped, as when the try block completes: an error in this
    // finally block travels outwards instead of going back into it.
    frame.ExceptPos = kNone;
    block = &frame.SecondFinallyPos;
  }
  if (!block) {
    x.ExceptionFrames.pop_back();
    return false;
  }
  frame.ExitPos = exitPos;
  frame.ExitByJump = byJump;
  x.CurrentPosition = *block;
  *block = kNone;
  return true;
}

bool Interpreter::DoEndTry() {
  std::uint8_t kind = 0;
  if (ReadU8(kind)) return Fail(ErOutOfRange);
  // Only a frame of the running call can end here; a stray EndTry must not jump into the positions of
  // a frame that another procedure opened.
  if (x_.ExceptionFrames.empty() || x_.ExceptionFrames.back().Proc != x_.CurrentProc ||
      x_.ExceptionFrames.back().StackBase != x_.StackBase)
    return Fail(ErOutOfRange);
  ExceptionFrame& frame = x_.ExceptionFrames.back();
  auto enter = [this](std::uint32_t& block) {
    x_.CurrentPosition = block;
    block = kNone;
  };
  switch (kind) {
    case tryBlock:
      if (frame.FinallyPos != kNone) {
        enter(frame.FinallyPos);
      } else if (frame.SecondFinallyPos != kNone) {
        frame.ExceptPos = kNone;  // no error: the except block is skipped
        enter(frame.SecondFinallyPos);
      } else {
        FinishFrame();
      }
      break;
    case tryFinallyBlock:
      if (frame.ErrorPending && frame.ExceptPos != kNone) {
        enter(frame.ExceptPos);
      } else if (frame.SecondFinallyPos != kNone) {
        enter(frame.SecondFinallyPos);
      } else {
        FinishFrame();
      }
      break;
    case tryExceptBlock:
      // The error is handled.
      x_.RaiseError(kNone, kNone, ErNoError, {});
      frame.ErrorPending = false;
      if (frame.SecondFinallyPos != kNone) {
        enter(frame.SecondFinallyPos);
      } else {
        FinishFrame();
      }
      break;
    case trySecondFinallyBlock: FinishFrame(); break;
    default: break;
  }
  return true;
}

bool Interpreter::DoReturn() {
  const std::uint32_t returnPosition = start_;
  while (ReturnLeavesFrame(x_)) {
    if (LeaveExceptionFrame(x_, returnPosition, false)) return true;
  }
  if (x_.StackBase == kNone) {
    x_.Status = esLoaded;  // the main body has ended
    return true;
  }
  Cell* frameCell = x_.ValueStack.GetItem(x_.StackBase);
  // The frame cell can be gone or replaced only if the code popped below its own frame.
  if (!frameCell || frameCell->Type != ReturnAddressType()) return Fail(erOutOfStackRange);
  LeaveCall(x_);
  return true;
}

void LeaveCall(Executor& x) {
  const FrameData caller = x.ValueStack.GetItem(x.StackBase)->Data.Frame;
  x.ReleaseStackTo(x.StackBase);
  ResumeCaller(x, caller);
}

}  // namespace qova
