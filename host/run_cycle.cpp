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

namespace qova {
namespace {

void LogLine(HostState& host, const std::string& text) {
  host.Log->LogLine(text);
}

std::string ScriptLine(const HostState& host, const std::string& afterName) {
  return texts::WhileRunningScript() + host.CurrentScript + afterName;
}

// When the run is over, however it ended, a transaction the script left open is rolled back.
class DatabaseRunScope {
 public:
  explicit DatabaseRunScope(HostState& host) : host_(host) {}
  ~DatabaseRunScope() {
    if (host_.Db) host_.Db->EndRun(host_.CurrentScript, *host_.Log);
  }
  DatabaseRunScope(const DatabaseRunScope&) = delete;
  DatabaseRunScope& operator=(const DatabaseRunScope&) = delete;

 private:
  HostState& host_;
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
  ExecutorBounds(HostState& host, Executor& exec) : db_(host.Db), exec_(exec) {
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
  bool StopRequested() const override { return RunStopRequested(); }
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

void ListCompilerMessages(HostState& host, const std::vector<CompilerMessage>& messages) {
  bool caretPlaced = false;
  for (const CompilerMessage& message : messages) {
    LogLine(host, MessageToString(message));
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

// The procedures every run's executor binds its imports to, registered once for the process: they are
// the same for every run, and registering them takes longer than a short script runs.
const std::shared_ptr<const Executor>& HostRegistry() {
  static const std::shared_ptr<const Executor> registry = [] {
    auto exec = std::make_shared<Executor>();
    RegisterLibraryImports(*exec);
    RegisterHostFunctions(*exec);
    RegisterStandardLibrary(*exec);
    return exec;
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
  if (compiled->compiled) compiled->hasModule = compiler.GetModule(compiled->module);
  if (withImage && compiled->hasModule) compiled->image = BuildModuleImage(compiled->module);
  return compiled;
}

RunOutcome RunScript(HostState& host, std::string_view source) {
  // A nested event reached us while a script waits for the operator: skip this script quietly.
  if (host.RunningExec) return RunOutcome::Skipped;

  // The source was just loaded, so no error is selected in it yet.
  host.Caret.reset();

  // The steady clock is always there, so the bot never has to refuse to run for want of a timer.
  const auto start = std::chrono::steady_clock::now();

  std::shared_ptr<const CompiledScript> compiled = host.Cache ? host.Cache->Find(source) : nullptr;
  if (!compiled) {
    compiled = CompileScript(source, host.Cache != nullptr);
    if (host.Cache) host.Cache->Insert(source, compiled);
  }
  if (!compiled->compiled) {
    LogLine(host, ScriptLine(host, texts::CompileFailed()));
    ListCompilerMessages(host, compiled->messages);
    return RunOutcome::CompileFailed;
  }
  ListCompilerMessages(host, compiled->messages);
  if (!compiled->hasModule) {
    LogLine(host, ScriptLine(host, texts::NoModule()));
    return RunOutcome::NoModule;
  }
  const std::string& module = compiled->module;

  RunOutcome outcome = RunOutcome::Completed;
  {
    DatabaseRunScope database(host);
    auto exec = std::make_unique<Executor>();
    RunningGuard running(host, *exec);
    ExecutorBounds bounds(host, *exec);  // gone before the database's end of the run
    ActiveHostScope active(host);
    exec->InheritRegistrations(HostRegistry());
    exec->TimeBudget = std::chrono::seconds(host.ScriptTimeoutSeconds);
    exec->SetMemoryBudget(host.ScriptMemoryMb << 20);
    if (!(compiled->image ? exec->LoadImage(compiled->image) : exec->LoadModule(module))) {
      LogLine(host, ScriptLine(host, texts::ModuleNotLoadable()));
      return RunOutcome::LoadFailed;
    }
    exec->Run();  // the outcome is in the error record
    if (exec->TimeBudgetSpent) {
      // Its own line, not the runtime-error one: the script did nothing wrong but take too long.
      LogLine(host, texts::ScriptWord() + host.CurrentScript + texts::TimeBudgetSpent() +
                        std::to_string(host.ScriptTimeoutSeconds) + texts::Seconds());
      outcome = RunOutcome::TimedOut;
    } else if (exec->StoppedFromOutside) {
      LogLine(host, texts::ScriptWord() + host.CurrentScript + texts::RunStopped());
      outcome = RunOutcome::Stopped;
    } else if (exec->LastError != ErNoError) {
      // Positions are 32-bit fields shown signed: "no position" (all bits set) reads -1.
      LogLine(host, ScriptLine(host, texts::RuntimeError()) +
                        ErrorToText(exec->LastError, exec->LastErrorParam) + " in " +
                        IntToText(static_cast<std::int32_t>(exec->LastErrorProc)) + " at " +
                        IntToText(static_cast<std::int32_t>(exec->LastErrorPos)));
      outcome = RunOutcome::RuntimeError;
    }
  }

  const std::chrono::duration<long double> elapsed = std::chrono::steady_clock::now() - start;
  static const std::string separator = UserDecimalSeparator();
  if (host.TimingLines)
    LogLine(host, texts::RunTime() + host.CurrentScript + " :" + FormatGeneral(elapsed.count(), separator) +
                      " sec");
  return outcome;
}

}  // namespace qova
