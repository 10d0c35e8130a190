// The differential check of the interpreter's fast path: a module runs once on the fast path and once
// on the reference loop (forced by a step hook that does nothing), each in its own executor with the
// bot's host functions, and everything a host or script can observe must come out the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qova {
struct ModuleImage;
}

namespace qova::differential {

// What one Run call leaves behind.
struct Outcome {
  int status = 0;
  std::uint8_t error = 0;
  std::uint32_t proc = 0;
  std::uint32_t position = 0;
  std::string param;
  std::uint32_t stackHeight = 0;
  std::uint32_t resumeAt = 0;  // a paused run's code position, where it resumes
  bool operator==(const Outcome&) const = default;
};

// A whole run: the outcome of the first Run and of each resume, and the log lines and chat datagrams.
struct Trace {
  bool loaded = false;
  bool finished = true;  // false: the reference ran out of its step budget
  std::vector<Outcome> runs;
  std::string log;
  std::string datagrams;
  bool operator==(const Trace&) const = default;
};

struct Options {
  // Steps the reference may take in all; a longer run is not compared (the fast path could not be
  // stopped at the same place).
  std::uint64_t stepBudget = 200000;
  // Writeln pauses the run after every this many calls (0: never); each pause is resumed.
  int pauseEvery = 3;
  int maxRuns = 8;
  // Most value cells the executor may hold: a low one makes runs fail at the limit, which both paths
  // must reach at the same instruction.
  std::size_t cellLimit = 200000;
  // Bytes of cells, strings and element blocks the run may hold (0: the executor's default), and the
  // script calls it may have open at once (0: the executor's default).
  std::size_t memoryBudget = 0;
  std::uint32_t callDepthLimit = 0;
  // Where the reference runs out of memory (the budget, the cell limit or the call depth), the fast
  // path only has to run out as well, from the same procedure, not at the same instruction: its log
  // and datagrams are then one a beginning of the other's, and so are its pauses. Everything else
  // must be identical, and a run the reference completes must complete alike.
  bool outOfMemoryAnywhere = false;
  // The bot's native host functions (chat commands, SQL, ...) run for real; without them their calls
  // fail. Modules that are not the compiler's own (mutated, fuzzed) run without: the call bridge hands
  // native code whatever cell a module pushes, so a string parameter may arrive as a number.
  bool nativeHostFunctions = true;
};

// With `image` (BuildModuleImage of the module), the module is loaded from it, as the bot loads a script
// it has seen before; without, from its bytes.
Trace RunModule(std::string_view module, bool reference, const Options& options,
                const std::shared_ptr<const ModuleImage>& image = nullptr);

// Empty when the reference and the fast path agree, the latter loaded both from the bytes and from the
// module's image, or when the reference does not finish within the budget, or runs
// differently twice (a script that reads the clock); otherwise what differs.
std::string Compare(std::string_view module, const Options& options, bool* compared = nullptr);

// The module the bot would run for a script, or empty when it does not compile.
std::string CompileForBot(std::string_view source);

}  // namespace qova::differential
