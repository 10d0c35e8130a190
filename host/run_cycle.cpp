#include "host/run_cycle.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/bridge/library_procs.h"
#include "engine/compiler/compiler.h"
#include "engine/exec/exec.h"
#include "engine/front/int_text.h"
#include "engine/stdlib/standard_library.h"
#include "host/bot_texts.h"
#include "host/database.h"
#include "host/general_number.h"
#include "host/host_functions.h"
#include "host/log_sink.h"
#include "host/run_context.h"

namespace qova {
namespace {

void LogLine(HostState& host, const std::string& text, LogLevel level = LogLevel::Info) {
  host.Log->LogAt(level, text);
}

std::string ScriptLine(const ScriptRun& run, const std::string& afterName) {
  return texts::WhileRunningScript() + std::string(run.ScriptName) + afterName;
}

// When the run is over, however it ended, a transaction the script left open is rolled back.
class DatabaseRunScope {
 public:
  explicit DatabaseRunScope(const RunContext& run) : run_(run) {}
  ~DatabaseRunScope() {
    if (run_.Db) run_.Db->EndRun(run_.ScriptName, *run_.Log);
  }
  DatabaseRunScope(const DatabaseRunScope&) = delete;
  DatabaseRunScope& operator=(const DatabaseRunScope&) = delete;

 private:
  const RunContext& run_;
};

// Marks the bot busy for the life of the executor, whatever way the cycle is left.
class RunningGuard {
 public:
  RunningGuard(HostState& host, Executor& exec) : host_(host) { host_.RunningExec = &exec; }
  ~RunningGuard() { host_.RunningExec = nullptr; }
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;

 private:
  HostState& host_;
};

// The database's view of the run: a statement ends when the run must (its time is spent, or a stop was
// requested), and a value it hands back must fit the run's memory budget.
class ExecutorBounds : public RunBounds {
 public:
  ExecutorBounds(Database* db, Executor& exec) : db_(db), exec_(exec) {
    if (db_) db_->SetRunBounds(this);
  }
  ~ExecutorBounds() override {
    if (db_) db_->SetRunBounds(nullptr);
  }
  ExecutorBounds(const ExecutorBounds&) = delete;
  ExecutorBounds& operator=(const ExecutorBounds&) = delete;

  bool MustEnd() override { return exec_.RunMustEnd(); }
  // The executor's own check finds what the database found and ends the run as it ends any.
  void StatementCutShort() override { exec_.CheckTimeBudget(); }
  bool StopRequested() const override {
    return exec_.StopRequest && exec_.StopRequest->load(std::memory_order_relaxed);
  }
  std::size_t ValueRoom() override {
    const MemoryBudget& budget = exec_.MemoryManager.Budget;
    if (budget.Limit() == 0) return SIZE_MAX;
    return budget.Used() < budget.Limit() ? budget.Limit() - budget.Used() : 0;
  }

 private:
  Database* db_;
  Executor& exec_;
};

}  // namespace

void PrepareCompiler(Compiler& compiler) {
  compiler.OnUseUnit = &HostUseUnit;
  compiler.OnExternalDeclaration = &DeclareExternalProc;
  compiler.AcceptUnitHeader = true;
}

namespace {

// "SCRIPT:LINE:COL: ", the form compilers and editors know.
std::string PositionPrefix(std::string_view scriptName, std::string_view source, std::uint32_t offset) {
  const SourcePosition at = LineAndColumn(source, offset);
  return std::string(scriptName) + ':' + std::to_string(at.line) + ':' + std::to_string(at.column) + ": ";
}

// The statement where a run-time error happened, when the source map knows it: "  SCRIPT:L:C: text".
void LogErrorPlace(HostState& host, const ScriptRun& run, const CompiledScript& compiled, std::string_view source,
                   const Executor& exec) {
  const auto offset = compiled.sourceMap.SourceAt(exec.LastErrorProc, exec.LastErrorPos);
  if (!offset) return;
  std::string_view line = SourceLineAt(source, *offset);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  LogLine(host, "  " + PositionPrefix(run.ScriptName, source, *offset) + std::string(line), LogLevel::Error);
}

}  // namespace

void ListCompilerMessages(HostState& host, const std::vector<CompilerMessage>& messages, std::string_view scriptName,
                          std::string_view source) {
  bool caretPlaced = false;
  for (const CompilerMessage& message : messages) {
    const std::string place = host.SourcePositions ? PositionPrefix(scriptName, source, message.position) : "";
    LogLine(host, place + MessageToString(message), message.kind == mkError ? LogLevel::Error : LogLevel::Warning);
    if (!caretPlaced && message.kind == mkError) {
      host.Caret = message.position;
      caretPlaced = true;
    }
  }
}

namespace {

// The declarations every compile of the bot starts with, made once for the process (the hooks are
// the bot's own and never change).
const std::shared_ptr<const Compiler::Prelude>& BotPrelude() {
  static const std::shared_ptr<const Compiler::Prelude> prelude = [] {
    Compiler compiler;
    PrepareCompiler(compiler);
    return compiler.MakePrelude();
  }();
  return prelude;
}

// The procedures of every run, registered once for the process: registering them takes longer than a
// short script runs. The host functions come first, so that a name the library has too stays theirs;
// each run's executor hands them its context.
const std::shared_ptr<const ProcRegistry>& SharedRegistry() {
  static const std::shared_ptr<const ProcRegistry> registry = [] {
    auto procs = std::make_shared<ProcRegistry>();
    RegisterHostFunctions(*procs);
    RegisterLibraryImports(*procs);
    RegisterStandardLibrary(*procs);
    return procs;
  }();
  return registry;
}

}  // namespace

std::shared_ptr<const CompiledScript> CompileScript(std::string_view source, bool withImage) {
  auto compiled = std::make_shared<CompiledScript>();
  Compiler compiler;
  PrepareCompiler(compiler);
  compiler.UsePrelude(BotPrelude());
  compiled->compiled = compiler.Compile(source);
  for (std::uint32_t i = 0; i < compiler.MessageCount(); ++i)
    if (const CompilerMessage* message = compiler.GetMessage(i))
      compiled->messages.push_back(*message);
  if (compiled->compiled) {
    compiled->hasModule = compiler.GetModule(compiled->module);
    compiled->sourceMap = compiler.GetSourceMap();
  }
  if (withImage && compiled->hasModule) compiled->image = BuildModuleImage(compiled->module);
  return compiled;
}

namespace {

// Runs a compiled module in an executor of its own, with a context of its own; the outcome is logged.
RunOutcome RunModule(HostState& host, const ScriptRun& run, const CompiledScript& compiled, std::string_view source) {
  RunContext context{.EventText = run.EventText,
                     .ScriptName = run.ScriptName,
                     .Caption = host.Caption,
                     .Log = host.Log,
                     .Input = host.Input,
                     .Chat = host.Chat,
                     .Db = host.Db};

  DatabaseRunScope database(context);
  auto exec = std::make_unique<Executor>();
  RunningGuard running(host, *exec);
  ExecutorBounds bounds(context.Db, *exec);  // gone before the database's end of the run
  exec->HostData = &context;
  exec->Procs.SetBase(SharedRegistry());
  exec->TimeBudget = std::chrono::seconds(host.ScriptTimeoutSeconds);
  exec->SetMemoryBudget(host.ScriptMemoryMb << 20);
  exec->StopRequest = host.StopRequest;
  if (!(compiled.image ? exec->LoadImage(compiled.image) : exec->LoadModule(compiled.module))) {
    LogLine(host, ScriptLine(run, texts::ModuleNotLoadable()), LogLevel::Error);
    return RunOutcome::LoadFailed;
  }
  exec->Run();  // the outcome is in the error record
  if (exec->StopRequested) {
    LogLine(host, texts::ScriptWord() + std::string(run.ScriptName) + texts::StoppedOnRequest(), LogLevel::Warning);
    return RunOutcome::Stopped;
  }
  if (exec->TimeBudgetSpent) {
    // Its own line, not the runtime-error one: the script did nothing wrong but take too long.
    LogLine(host, texts::ScriptWord() + std::string(run.ScriptName) + texts::TimeBudgetSpent() +
                      std::to_string(host.ScriptTimeoutSeconds) + texts::Seconds(),
            LogLevel::Error);
    return RunOutcome::TimedOut;
  }
  if (exec->LastError != ErNoError) {
    // Positions are 32-bit fields shown signed: "no position" (all bits set) reads -1.
    LogLine(host, ScriptLine(run, texts::RuntimeError()) + ErrorToText(exec->LastError, exec->LastErrorParam) +
                      " in " + IntToText(static_cast<std::int32_t>(exec->LastErrorProc)) + " at " +
                      IntToText(static_cast<std::int32_t>(exec->LastErrorPos)),
            LogLevel::Error);
    if (host.SourcePositions) LogErrorPlace(host, run, compiled, source, *exec);
    return RunOutcome::RuntimeError;
  }
  return RunOutcome::Completed;
}

}  // namespace

RunOutcome RunScript(HostState& host, const ScriptRun& run, std::string_view source) {
  return RunScript(host, run, source, host.Cache ? TextHash(source) : 0);
}

RunOutcome RunScript(HostState& host, const ScriptRun& run, std::string_view source, std::uint64_t sourceHash) {
  // A nested event reached us while a script waits for the operator: skip this script quietly.
  if (host.RunningExec) return RunOutcome::Skipped;

  // The source was just loaded, so no error is selected in it yet.
  host.Caret.reset();

  // The steady clock is always there, so the bot never has to refuse to run for want of a timer.
  const auto start = std::chrono::steady_clock::now();

  std::shared_ptr<const CompiledScript> compiled = host.Cache ? host.Cache->Find(source, sourceHash) : nullptr;
  if (!compiled) {
    compiled = CompileScript(source, host.Cache != nullptr);
    if (host.Cache) host.Cache->Insert(source, sourceHash, compiled);
  }
  if (!compiled->compiled) {
    LogLine(host, ScriptLine(run, texts::CompileFailed()), LogLevel::Error);
    ListCompilerMessages(host, compiled->messages, run.ScriptName, source);
    return RunOutcome::CompileFailed;
  }
  ListCompilerMessages(host, compiled->messages, run.ScriptName, source);
  if (!compiled->hasModule) {
    LogLine(host, ScriptLine(run, texts::NoModule()), LogLevel::Error);
    return RunOutcome::NoModule;
  }

  const RunOutcome outcome = RunModule(host, run, *compiled, source);
  if (outcome == RunOutcome::LoadFailed) return outcome;

  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (host.TimingLines && host.Log->Shows(LogLevel::Debug)) {
    // Asked only for a line that is shown: in most locales the answer loads Qt (database_module.h).
    static const std::string separator = UserDecimalSeparator();
    const std::string seconds = FormatSecondsOfNanoseconds(
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count(), separator);
    // Made in one buffer: this line is logged for every script of every event.
    std::string line;
    line.reserve(texts::RunTime().size() + run.ScriptName.size() + seconds.size() + 6);
    line.append(texts::RunTime()).append(run.ScriptName).append(" :").append(seconds).append(" sec");
    LogLine(host, line, LogLevel::Debug);
  }
  return outcome;
}

}  // namespace qova
