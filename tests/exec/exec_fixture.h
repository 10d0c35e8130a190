// Test fixture: an executor, a module builder, and host procedures that record what a script does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/exec/exec.h"
#include "engine/exec/stack_access.h"
#include "engine/stdlib/standard_library.h"
#include "tests/exec/module_builder.h"

namespace qova::test {

class ExecFixture : public ::testing::Test {
 protected:
  ExecFixture() {
    exec.Procs.RegisterProc("TRACE", &Trace, reinterpret_cast<std::uintptr_t>(&trace));
    // The exception routines (RAISEEXCEPTION, EXCEPTIONTYPE, ...) come with the standard library.
    RegisterStandardLibrary(exec.Procs);
  }

  // TRACE(x): records the value on top of the stack as text (integers in decimal).
  static bool Trace(Executor&, RuntimeProc& proc, CellList&, CellList& stack) {
    auto* out = reinterpret_cast<std::vector<std::string>*>(proc.Ext1);
    const Cell* top = stack.GetItem(stack.Count() - 1);
    if (!top) return false;
    bool ok = true;
    if (IsStringBase(top->Base()))
      out->push_back(ReadString(top, ok).Str());
    else out->push_back(std::to_string(ReadInt64(top, ok)));
    return true;
  }

  // Imports TRACE once and returns its procedure index.
  std::uint32_t TraceProc() {
    if (traceProc_ == kNone) traceProc_ = m.Import("TRACE");
    return traceProc_;
  }
  // Code that traces a value: push it, call TRACE, pop it.
  void EmitTrace(Code& code, const Opnd& value) { code.Push(value).Call(TraceProc()).Pop(); }

  bool Load() { return exec.LoadModule(m.Build()); }
  // Makes `main` the main body, loads and runs; false when the load failed.
  bool RunMain(const Code& main) {
    m.SetMain(m.Proc(main));
    if (!Load()) return false;
    return exec.Run();
  }
  std::string ErrorText() const { return ErrorToText(exec.LastError, exec.LastErrorParam); }

  Executor exec;
  ModuleBuilder m;
  std::vector<std::string> trace;

 private:
  std::uint32_t traceProc_ = kNone;
};

}  // namespace qova::test
