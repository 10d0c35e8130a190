// The run cycle: compile one script, run it in a fresh executor, log the outcome and the time taken.
//
// Every event runs every listed script through here. Nothing of a script survives the cycle: the
// compiler and the executor are made for it and destroyed before it returns. Outcomes reach the user
// only as log lines; the result is for callers that need an exit status (the offline runner).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "host/compile_cache.h"
#include "host/host_state.h"

namespace qova {

class Compiler;

enum class RunOutcome {
  Skipped,        // another run was in progress: nothing done, nothing logged
  CompileFailed,  // no timing line
  NoModule,       // no timing line
  LoadFailed,     // no timing line
  RuntimeError,   // the script ended with an error it did not handle
  TimedOut,       // the run spent its time budget and was ended
  Stopped,        // the bot was asked to stop (a signal) and ended the run
  Completed,
};

// What one run is for: the script (its file name as the script list holds it, CP1251) and the event.
struct ScriptRun {
  std::string_view ScriptName;
  // "onStart", "onClose", "onSecond", "onMinute", "onHour", or a datagram's payload (every byte, zeros
  // included).
  std::string_view EventText = "onStart";
};

// Runs `source` (CP1251, line breaks CR LF), logging under the script's name. `sourceHash`, where the
// caller has it, is TextHash(source) (text_hash.h).
RunOutcome RunScript(HostState& host, const ScriptRun& run, std::string_view source, std::uint64_t sourceHash);
RunOutcome RunScript(HostState& host, const ScriptRun& run, std::string_view source);

// Logs every message of the compiler in order and keeps the position of the first error as the caret.
// With host.SourcePositions each line names SCRIPT:LINE:COL of its place in `source`.
void ListCompilerMessages(HostState& host, const std::vector<CompilerMessage>& messages,
                          std::string_view scriptName = {}, std::string_view source = {});

// Compiles `source` as the bot does and keeps everything the run cycle needs of the outcome; with
// `withImage`, also the module's image, for outcomes that are kept and run again.
std::shared_ptr<const CompiledScript> CompileScript(std::string_view source, bool withImage = false);

// A compiler set up as the bot sets one up: the host's units, external library procedures, and
// UNIT headers accepted. Tools that compile scripts for the bot (the checker) use the same.
void PrepareCompiler(Compiler& compiler);

}  // namespace qova
