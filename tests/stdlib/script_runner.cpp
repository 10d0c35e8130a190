/*
 * Compiles a script against a SYSTEM unit holding Writeln and the standard library, runs it in a
 * fresh executor, and gathers compile messages, written lines and the final error into a
 * ScriptRun. Hooks may add declarations, adjust the compiler and register extra procs.
 */
#include "tests/stdlib/script_runner.h"

#include "engine/compiler/compiler.h"
#include "engine/exec/exec.h"
#include "engine/exec/stack_access.h"
#include "engine/stdlib/standard_library.h"

namespace qova {
namespace {

// Writeln appends to the string whose address the registration keeps in Ext1.
bool WritelnProc(Executor& /*exec*/, RuntimeProc& proc, CellList& /*globals*/, CellList& stack) {
  std::string line;
  // The string argument is the top stack entry, at index Count() - 1.
  GetStackString(stack, stack.Count() - 1, line);
  auto* output = reinterpret_cast<std::string*>(proc.Ext1);
  output->append(line).append("\n");
  return true;
}

}  // namespace

ScriptRun RunScript(std::string_view source, const ScriptHooks& hooks) {
  ScriptRun run;
  std::string module;
  {
    Compiler compiler;
    compiler.OnUseUnit = [&hooks](Compiler& c, const std::string& unit) {
      // Only SYSTEM is supplied; hook declarations come after Writeln and before the library.
      if (unit != "SYSTEM") return false;
      c.DeclareFunction("procedure Writeln(s: string);");
      if (hooks.declare) hooks.declare(c);
      DeclareStandardLibrary(c);
      return true;
    };
    if (hooks.prepareCompiler) hooks.prepareCompiler(compiler);
    run.compiled = compiler.Compile(source);
    for (std::uint32_t i = 0; i < compiler.MessageCount(); ++i)
      run.messages += MessageToString(*compiler.GetMessage(i)) + "\n";
    // A failed compile or module fetch returns with loaded still false and no run.
    if (!run.compiled || !compiler.GetModule(module)) return run;
  }
  Executor exec;
  // run.output outlives exec, so its address can be kept in Ext1 for WritelnProc.
  exec.Procs.RegisterProc("WRITELN", WritelnProc, reinterpret_cast<std::uintptr_t>(&run.output), 0);
  if (hooks.registerProcs) hooks.registerProcs(exec);
  RegisterStandardLibrary(exec.Procs);
  run.loaded = exec.LoadModule(module);
  if (run.loaded) exec.Run();
  run.error = exec.LastError;
  // errorText is filled only when the run ended with an error.
  if (run.error != ErNoError) run.errorText = ErrorToText(exec.LastError, exec.LastErrorParam);
  return run;
}

// For example Program("x;", "var a: Longint;") yields the program header, the declaration, then x;
// between begin and end.
std::string Program(std::string_view statements, std::string_view declarations) {
  return "program test;\n" + std::string(declarations) + "\nbegin\n" + std::string(statements) + "\nend.\n";
}

}  // namespace qova
