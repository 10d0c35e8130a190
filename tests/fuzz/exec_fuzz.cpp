// libFuzzer target: any byte string is loaded as a module and, when it loads, run under a step budget.
//
// Whatever the bytes, the executor must end in a recorded error or a normal end: the sanitizers turn
// a crash, an out-of-bounds read, a leak or undefined behaviour into a finding. The standard library
// is registered so that compiled modules from the seed corpus load and call into it.
#include <cstddef>
#include <cstdint>

#include "engine/exec/engine_string.h"
#include "engine/exec/exec.h"
#include "engine/exec/stack_access.h"
#include "engine/stdlib/standard_library.h"

namespace {

constexpr int kStepBudget = 20000;

// Stand-ins for the bot's two executor-shaped host functions: they read their argument and return.
bool Writeln(qova::TQOVAExec&, qova::TZYProcRec&, qova::TZYValueList&, qova::TZYValueList& stack) {
  std::string text;
  qova::GetStackString(stack, stack.Count() - 1, text);
  return true;
}
bool Readln(qova::TQOVAExec&, qova::TZYProcRec&, qova::TZYValueList&, qova::TZYValueList& stack) {
  qova::SetStackString(stack, stack.Count() - 1, "input");
  return true;
}
// Nameless imports (external library procedures) are bound to a procedure that fails its calls, so
// that nothing is ever loaded from the system.
bool Refuse(qova::TQOVAExec&, qova::TZYProcRec&, qova::TZYValueList&, qova::TZYValueList&) { return false; }
bool BindRefusing(qova::TQOVAExec&, qova::TZYProcRec& proc, std::uintptr_t) {
  proc.Handler = &Refuse;
  return true;
}

void RunWithBudget(qova::TQOVAExec& exec) {
  int steps = 0;
  exec.OnStep = [&steps](qova::TQOVAExec& e) {
    if (++steps >= kStepBudget) e.Stop();
  };
  exec.Run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A doubling string must hit the limit long before it costs the fuzzer its time budget.
  static const bool limited = [] {
    qova::SetEngineStringLimit(64 * 1024);
    return true;
  }();
  (void)limited;

  qova::TQOVAExec exec;
  exec.MemoryManager.SetCellLimit(100000);
  exec.RegisterProc("WRITELN", &Writeln);
  exec.RegisterProc("READLN", &Readln);
  qova::RegisterStandardLibrary(exec);
  exec.RegisterSpecialProc("", &BindRefusing);
  if (!exec.LoadModule(data, size)) return 0;

  RunWithBudget(exec);
  // An error leaves the run paused in the middle of an instruction; resuming from there must be as
  // safe as anything else.
  if (exec.Status == qova::esPaused) RunWithBudget(exec);
  exec.Stop();
  exec.ResetGlobals();
  return 0;
}
