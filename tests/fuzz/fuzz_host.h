// What the fuzz targets give a module to run with: the bot's two executor-shaped host functions as
// stand-ins that read their argument and return, external procedures bound to a refusal (nothing is
// ever loaded from the system), and a step budget so that no input can run for ever.
#pragma once

#include <cstdint>
#include <string>

#include "engine/exec/engine_string.h"
#include "engine/exec/exec.h"
#include "engine/exec/stack_access.h"
#include "engine/stdlib/standard_library.h"

namespace qova::fuzz {

constexpr int kStepBudget = 20000;

inline bool Writeln(Executor&, RuntimeProc&, CellList&, CellList& stack) {
  std::string text;
  GetStackString(stack, stack.Count() - 1, text);
  return true;
}
inline bool Readln(Executor&, RuntimeProc&, CellList&, CellList& stack) {
  SetStackString(stack, stack.Count() - 1, "input");
  return true;
}
inline bool Refuse(Executor&, RuntimeProc&, CellList&, CellList&) { return false; }
inline bool BindRefusing(Executor&, RuntimeProc& proc, std::uintptr_t) {
  proc.Handler = &Refuse;
  return true;
}

// An executor as the fuzz targets use it: small limits, the stand-ins and the standard library.
inline void PrepareExecutor(Executor& exec) {
  // A doubling string must hit the limit long before it costs the fuzzer its time budget.
  static const bool limited = [] {
    SetEngineStringLimit(64 * 1024);
    return true;
  }();
  (void)limited;
  exec.MemoryManager.SetCellLimit(100000);
  exec.Procs.RegisterProc("WRITELN", &Writeln);
  exec.Procs.RegisterProc("READLN", &Readln);
  RegisterStandardLibrary(exec.Procs);
  exec.Procs.RegisterSpecialProc("", &BindRefusing);
}

inline void RunWithBudget(Executor& exec) {
  int steps = 0;
  exec.OnStep = [&steps](Executor& e) {
    if (++steps >= kStepBudget) e.Stop();
  };
  exec.Run();
}

// Runs a loaded module under the budget; an error leaves the run paused in the middle of an
// instruction, and resuming from there must be as safe as anything else.
inline void RunLoaded(Executor& exec) {
  RunWithBudget(exec);
  if (exec.Status == esPaused) RunWithBudget(exec);
  exec.Stop();
  exec.ResetGlobals();
}

}  // namespace qova::fuzz
