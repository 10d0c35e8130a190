// What the bot holds while it runs scripts, and what a run leaves behind for the window.
//
// One HostState lives as long as the bot (or the offline runner). The run cycle hands the services below
// to each run's context (run_context.h), and keeps the executor of the run in progress so that a nested
// event (dispatched while a script waits for the operator) finds the bot busy.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/script_encoding.h"

namespace qova {

class ChatCommands;
class CompileCache;
class Database;
class InputSource;
class LogSink;
class Executor;

struct HostState {
  // The main window's caption: the title of the operator's input box.
  std::string Caption;

  LogSink* Log = nullptr;         // required
  InputSource* Input = nullptr;   // none: every question counts as cancelled
  ChatCommands* Chat = nullptr;   // none: chat commands are dropped
  Database* Db = nullptr;         // none: sql and getsql fail (logged)
  CompileCache* Cache = nullptr;  // none: every run compiles its text

  // What one script run may spend (see Executor): seconds of its own running time, megabytes of
  // memory; 0 turns a limit off.
  std::uint32_t ScriptTimeoutSeconds = 10;
  std::size_t ScriptMemoryMb = 512;

  // How the bot reads its script files.
  ScriptEncoding ScriptFileEncoding = ScriptEncoding::Auto;

  // Raised from outside (the bot is asked to stop): the run in progress ends at once, and no further
  // script starts while it stays raised.
  const std::atomic<bool>* StopRequest = nullptr;
  bool StopRequested() const { return StopRequest && StopRequest->load(std::memory_order_relaxed); }

  // Compiler messages as SCRIPT:LINE:COL: MESSAGE, and a run-time error followed by a line naming the
  // statement where it happened (the headless bot, the offline runner). The window keeps its lines.
  bool SourcePositions = false;

  // The offline runner may leave the timing lines out, so that its output can be compared byte for byte.
  bool TimingLines = true;

  // The executor of the run in progress; null when idle.
  Executor* RunningExec = nullptr;
  // Byte offset of the first compile error of the latest run, if it had one: the window selects it in
  // the source.
  std::optional<std::uint32_t> Caret;
};

}  // namespace qova
