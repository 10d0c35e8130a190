// The functions the bot offers to scripts, in their two halves that must agree by name: declarations
// made while a script compiles, registrations made on each fresh executor.
#pragma once

#include <string>

namespace qova {

class Executor;
class Compiler;
struct HostState;

// The compiler's OnUseUnit hook. SYSTEM declares the host's functions and constants and the standard
// library; any other unit fails the compile with "Unknown identifier ''", so a script cannot pull in
// units the bot does not have.
bool HostUseUnit(Compiler& compiler, const std::string& unitName);

// Registers WRITELN and READLN (executor-shaped) and the nineteen native host functions, in that order.
void RegisterHostFunctions(Executor& exec);

// Host functions are plain native functions without a context argument; they find the bot through
// this. The run cycle makes its HostState active for the length of a run; the previous one comes back
// afterwards.
class ActiveHostScope {
 public:
  explicit ActiveHostScope(HostState& host);
  ~ActiveHostScope();
  ActiveHostScope(const ActiveHostScope&) = delete;
  ActiveHostScope& operator=(const ActiveHostScope&) = delete;

 private:
  HostState* previous_;
};

// The active HostState, or null outside a run.
HostState* ActiveHost();

}  // namespace qova
