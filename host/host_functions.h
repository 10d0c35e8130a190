// The functions the bot offers to scripts: declared from one table while a script compiles, registered
// from the same table for each run with that run's context.
#pragma once

#include <string>

namespace qova {

class Compiler;
class ProcRegistry;
struct RunContext;

// The compiler's OnUseUnit hook. SYSTEM declares the host's functions and constants and the standard
// library; any other unit fails the compile with "Unknown identifier ''", so a script cannot pull in
// units the bot does not have.
bool HostUseUnit(Compiler& compiler, const std::string& unitName);

// Registers every host function with `exec`, each bound to `run`, which must outlive the executor's run.
void RegisterHostFunctions(ProcRegistry& procs, RunContext& run);
// Registers every host function bound to no run, for a registry shared by the executors of many runs:
// each takes its run's context from the executor's HostData, which must then point to a RunContext
// (without one, a call fails).
void RegisterHostFunctions(ProcRegistry& procs);

}  // namespace qova
