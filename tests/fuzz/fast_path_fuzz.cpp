// libFuzzer target: any byte string is loaded as a module and run on the interpreter's fast path and on
// its reference loop (see tests/differential); the two must agree on everything a host can observe.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/exec/engine_string.h"
#include "tests/differential/differential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A doubling string must hit the limit long before it costs the fuzzer its time budget.
  static const bool limited = [] {
    qova::SetEngineStringLimit(64 * 1024);
    return true;
  }();
  (void)limited;

  qova::differential::Options options;
  options.stepBudget = 20000;
  options.nativeHostFunctions = false;
  options.pauseEvery = static_cast<int>(size % 4);
  const std::string difference =
      qova::differential::Compare(std::string_view(reinterpret_cast<const char*>(data), size), options);
  if (!difference.empty()) {
    std::fprintf(stderr, "fast path and reference differ\n%s", difference.c_str());
    std::abort();
  }
  return 0;
}
