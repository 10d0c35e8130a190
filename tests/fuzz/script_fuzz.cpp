// libFuzzer target: any text is compiled as a script and, when it compiles, its module is loaded and
// run under a step budget: the compiler and the executor together, as the bot uses them.
//
// The module must always load (the compiler wrote it), and whatever the script does, the run must end
// in a recorded error, a normal end or the budget: the sanitizers turn anything else into a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/compiler/compiler.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

bool DeclareSystem(qova::Compiler& compiler, const std::string& unit) {
  if (unit != "SYSTEM") return false;
  compiler.DeclareFunction("procedure Writeln(s: string);");
  compiler.DeclareFunction("function Readln(question: string): string;");
  return qova::DeclareStandardLibrary(compiler);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qova::Compiler compiler;
  compiler.OnUseUnit = DeclareSystem;
  if (!compiler.Compile(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  std::string module;
  if (!compiler.GetModule(module)) return 0;

  qova::Executor exec;
  qova::fuzz::PrepareExecutor(exec);
  // What this compiler writes with these declarations, this executor loads.
  if (!exec.LoadModule(module)) std::abort();
  qova::fuzz::RunLoaded(exec);
  return 0;
}
