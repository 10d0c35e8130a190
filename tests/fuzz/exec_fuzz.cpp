// libFuzzer target: any byte string is loaded as a module and, when it loads, run under a step budget.
//
// Whatever the bytes, the executor must end in a recorded error or a normal end: the sanitizers turn
// a crash, an out-of-bounds read, a leak or undefined behaviour into a finding. The standard library
// is registered so that compiled modules from the seed corpus load and call into it.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qova::Executor exec;
  qova::fuzz::PrepareExecutor(exec);
  if (!exec.LoadModule(data, size)) return 0;
  qova::fuzz::RunLoaded(exec);
  return 0;
}
