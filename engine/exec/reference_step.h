// The reference interpreter as the loops see it: a loop that runs a whole run, and one step at a time
// for a faster loop that hands it what it does not handle itself. A faster loop includes this header
// and not the reference's own (interpreter.h), so that it depends on a step and not on its insides;
// only Run, which makes the reference and chooses the loop, sees both.
#pragma once

#include <cstdint>

#include "engine/exec/exec.h"

namespace qova {

class ReferenceStepper;

// Runs instructions with `reference` while the run is running (Status 2), the step hook after each
// that completed.
void RunReferenceLoop(Executor& exec, ReferenceStepper& reference);

// The reference interpreter as a faster loop holds it: one instruction at a time, where the executor
// stands. Only the reference interpreter itself (interpreter.h) is one; it keeps its state here, so that
// a step costs no more than a call.
class ReferenceStepper {
 public:
  ReferenceStepper(const ReferenceStepper&) = delete;
  ReferenceStepper& operator=(const ReferenceStepper&) = delete;
  // True when the instruction completed (the step hook is then due). A fault that escapes it (memory
  // exhaustion, a host procedure's exception) becomes an error.
  bool StepCaught();

 private:
  friend class Interpreter;
  explicit ReferenceStepper(Executor& exec) : x_(exec) {}
  Executor& x_;
  std::uint32_t start_ = 0;  // position of the opcode of the instruction being executed
};

// Inside a catch block: reports the exception being handled as the error it stands for (memory
// exhaustion, or "Exception: " and its message).
void ReportEscapedFault(Executor& exec);

}  // namespace qova
