// The reference interpreter as the rest of the executor sees it: a loop that runs a whole run, and one
// step at a time for a faster loop that hands it what it does not handle itself. Nothing else of the
// reference is visible outside it, so that a faster loop depends on this and not on its insides.
#pragma once

#include "engine/exec/exec.h"

namespace qova {

// Runs instructions with the reference interpreter while the run is running (Status 2), the step hook
// after each that completed.
void RunReferenceLoop(Executor& exec);

// One instruction with the reference interpreter, where the executor stands.
class ReferenceStepper {
 public:
  explicit ReferenceStepper(Executor& exec) : exec_(exec) {}
  // True when the instruction completed (the step hook is then due). A fault that escapes it (memory
  // exhaustion, a host procedure's exception) becomes an error.
  bool StepCaught();

 private:
  Executor& exec_;
};

// Inside a catch block: reports the exception being handled as the error it stands for (memory
// exhaustion, or "Exception: " and its message).
void ReportEscapedFault(Executor& exec);

}  // namespace qova
