// Executor: the executor a host creates for one script run.
//
// Life of one run: create, register the host procedures in Procs (proc_registry.h), load a compiled
// module (LoadModule binds every import), Run the main body, read the error record (LastError,
// LastErrorParam, LastErrorProc, LastErrorPos), destroy.
//
// Status: 0 empty, 1 loaded, 2 running (only inside Run), 3 paused (Pause, or an error that no script
// handler took; Run resumes, Stop ends). The executor never throws to its callers: load and run faults
// end up in the error record.
//
// Host procedures (HostProcHandler) find their arguments on ValueStack: a function's result variable on top
// (index Count() - 1), below it the first argument, then the second, ... ; a procedure without result
// has its first argument on top. They read and write them with the accessors of stack_access.h, leave
// the stack as they found it, and return false to fail the call ("Could not call proc") or report a
// precise error themselves with ReportError and return true. After ReportError a host procedure must
// not touch the stack again: the report may already have unwound it to a script handler.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exec/errors.h"
#include "engine/exec/memory_manager.h"
#include "engine/exec/proc_registry.h"
#include "engine/exec/values.h"
#include "engine/front/pointer_list.h"

namespace qova {

class Executor;

// Releases a host resource when the executor unloads.
using ResourceFreeProc = void (*)(Executor& exec, void* data);

inline constexpr std::uint32_t kNone = 0xFFFFFFFF;  // "no procedure / position / stack base"

struct FastProc;
struct ModuleImage;

// A loaded procedure.
struct RuntimeProc {
  bool Imported = false;
  std::string ExportName;   // exported script procedures
  std::string Declaration;  // imports with data: the import data; exported script procedures: the export declaration
  std::uint32_t ExportNameHash = 0;
  // Script procedures: their code inside the executor's copy of the module. Procedures share that one
  // copy rather than each owning its range, so a module whose entries all name one large range costs
  // its own size and no more.
  const std::uint8_t* Code = nullptr;
  std::uint32_t CodeLength = 0;
  HostProcHandler Handler = nullptr;  // imports
  std::string ImportName;       // imports (up to 255 bytes)
  std::uintptr_t Ext1 = 0;      // imports: host data from the registration
  std::uintptr_t Ext2 = 0;
  // Script procedures: the fast path's decoded code, made on the procedure's first entry, or taken from
  // the module image.
  std::shared_ptr<FastProc> Fast;
};

// An entry of ProcTable. The executor does not own the procedures it points to: a module image holds
// those that no run changes (script procedures already decoded, imports bound against a shared
// registry), shared by every executor that loads the image; the executor holds the rest (ownProcs_).
class ProcPointer {
 public:
  ProcPointer(RuntimeProc* proc = nullptr) : proc_(proc) {}
  RuntimeProc* get() const { return proc_; }
  RuntimeProc* operator->() const { return proc_; }
  RuntimeProc& operator*() const { return *proc_; }
  explicit operator bool() const { return proc_ != nullptr; }

 private:
  RuntimeProc* proc_;
};

struct ExportedVar {
  std::string Name;
  std::uint32_t NameHash = 0;
  std::uint32_t GlobalIndex = 0;
};

struct OwnedResource {
  ResourceFreeProc Handler = nullptr;
  void* Data = nullptr;
};

// One open Try. Positions are in the code of `Proc`, kNone when absent or already entered. The
// construct spans the code from TryPos up to EndPos; a jump to a target outside that span leaves it.
struct ExceptionFrame {
  std::uint32_t StackBase = kNone;
  std::uint32_t StackHeight = 0;
  std::uint32_t FinallyPos = kNone;
  std::uint32_t ExceptPos = kNone;
  std::uint32_t SecondFinallyPos = kNone;
  std::uint32_t EndPos = kNone;
  // Position of the Try instruction itself. A jump back to it leaves the construct too: the Try runs
  // again and opens a new frame.
  std::uint32_t TryPos = kNone;
  // The procedure that opened the frame: unwinding across calls continues there.
  RuntimeProc* Proc = nullptr;
  // Where execution goes once the finally block that a Return or a jump out of the construct entered
  // has ended: the Return instruction, which runs again and examines the next frame, or the jump's
  // target (ExitByJump), which is checked against the next frames in the same way. Kept per frame, not
  // per run, so that a finally block run on the way out may itself contain or call protected blocks.
  std::uint32_t ExitPos = kNone;
  bool ExitByJump = false;
  // The error this frame's blocks are running for, raised again when the frame finishes. Kept here
  // rather than read back from the error record, so that a protected block completing normally inside
  // an except block does not re-raise the error that block is handling, and an error handled inside a
  // finally block does not replace the one still travelling.
  bool ErrorPending = false;
  std::uint8_t PendingError = 0;
  std::uint32_t PendingProc = kNone;
  std::uint32_t PendingPos = kNone;
  std::string PendingParam;
};

enum ExecStatus : std::uint8_t { esEmpty = 0, esLoaded = 1, esRunning = 2, esPaused = 3 };

class Executor {
 public:
  Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;
  // Unloads; then Procs goes, with the cleanups of its procedures.
  ~Executor();

  // The host procedures this executor's imports are bound to when a module loads; a host that makes
  // one executor per run gives it a base registry shared by every run (ProcRegistry::SetBase).
  ProcRegistry Procs;
  // The host's own data for the run, for host procedures registered once for every run (rather than
  // bound to one run's data through their registration). The executor never looks at it.
  void* HostData = nullptr;

  // ---- Loading and running ----
  // Loads a compiled module: reads it into an image (module_image.h) and loads that; false (with the
  // error recorded and the executor left empty) on any fault, and false without change while a run is
  // in progress.
  bool LoadModule(std::string_view data);
  bool LoadModule(const std::uint8_t* data, std::size_t size) {
    return LoadModule(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  // Loads a module from its image (module_image.h), with the same outcome as LoadModule of the bytes
  // the image was built from: only the imports are bound and the globals made here.
  bool LoadImage(std::shared_ptr<const ModuleImage> image);
  // Starts the main body (Status 1) or resumes a paused run (Status 3). False when the executor is empty,
  // already running or has no main body; the script's outcome is in Status and the error record.
  bool Run();
  void Stop();
  void Pause();
  // Empties the executor: frees the exception frames, releases the resources (last added first), the
  // stack, the procedures, the globals and the types. Every value cell of the executor goes with them,
  // including cells that only reference cycles kept alive. The error record stays.
  void Unload();
  // With Status 1, replaces every global by a fresh value of its type.
  void ResetGlobals();
  void DoStep();
  bool ResolveImport(std::string_view name, RuntimeProc& proc);

  // ---- Errors ----
  // Raises an error where the executor stands (the current procedure and position).
  void ReportError(std::uint8_t code, std::string_view param = {});
  // Records the error and, for a code other than 0, unwinds to the innermost script handler, or ends
  // the run (Status 3) when there is none. Code 0 only clears the record.
  void RaiseError(std::uint32_t procIndex, std::uint32_t position, std::uint8_t code,
                  std::string_view param);

  // ---- Resources released on Unload (last added first) ----
  void AddResource(ResourceFreeProc handler, void* data);
  // Searches downwards from min(index, count - 1) for the handler; on success returns the data and sets
  // index below it, so repeated calls walk every resource of one handler; else null and index -1.
  void* FindResource(ResourceFreeProc handler, std::int32_t& index) const;

  // ---- Lookups and values ----
  RuntimeType* TypeByIndex(std::uint32_t index) const {
    return index < TypeTable.size() ? TypeTable[index].get() : nullptr;
  }
  RuntimeProc* ProcByIndex(std::uint32_t index) const {
    return index < ProcTable.size() ? ProcTable[index].get() : nullptr;
  }
  // Index of a procedure in ProcTable; kNone when it is not there.
  std::uint32_t ProcIndex(const RuntimeProc* proc) const;
  Cell* CreateValue(RuntimeType* type) { return qova::CreateValue(MemoryManager, type); }
  void ReleaseValue(Cell* cell) { qova::ReleaseValue(MemoryManager, cell); }

  // ---- State (read by hosts and host procedures) ----
  bool ConditionFlag = false;
  bool ResetGlobalsAfterRun = false;
  CellAllocator MemoryManager;
  std::vector<ExceptionFrame> ExceptionFrames;  // innermost last
  std::vector<OwnedResource> Resources;
  std::vector<ExportedVar> ExportedVars;
  // Shared with the module image the executor was loaded from, if any; never changed once loaded.
  std::vector<std::shared_ptr<RuntimeType>> TypeTable;
  // The module's procedures, in module order. A procedure reached through it may be shared with other
  // runs: nothing but loading writes to one (the fast path decodes on first entry only procedures
  // that have no decoded code, and those are always the executor's own).
  std::vector<ProcPointer> ProcTable;
  CellList GlobalTable;
  CellList ValueStack;
  std::uint32_t MainProc = kNone;
  ExecStatus Status = esEmpty;
  RuntimeProc* CurrentProc = nullptr;
  std::uint32_t CurrentPosition = 0;
  std::uint32_t StackBase = kNone;  // stack index of the current frame's cell; kNone in the main body
  std::function<void(Executor&)> OnStep;
  // Called by the fast path (which runs while OnStep is empty) whenever TicksToBudgetCheck runs out and
  // the time budget is not spent (below), so that a long loop or a deep recursion passes it regularly at
  // next to no cost. It may stop or pause the run, or report an error.
  std::function<void(Executor&)> OnSlice;
  std::uint32_t LastErrorProc = kNone;
  std::uint32_t LastErrorPos = kNone;
  std::uint8_t LastError = ErNoError;
  std::string LastErrorParam;
  // Most value cells one executor may hold at a time (0: no cap). Creating more fails like memory
  // exhaustion ("Out Of Memory", or "Invalid Type" where the loader creates globals), so a runaway
  // recursion or a hostile module ends with an error instead of taking the whole machine.
  static constexpr std::size_t kDefaultCellLimit = 16 * 1024 * 1024;

  // ---- What one run may spend ----
  // The bot runs every script on its one event thread, so a script that never ends, or eats all
  // memory, stops the bot for everyone. Each run therefore has budgets; spending one ends the run.
  //
  // Memory: bytes of value cells, strings and element blocks held at once (MemoryManager.Budget; 0: no
  // limit). Beyond it, whatever asked for the memory fails as memory exhaustion does ("Out Of Memory").
  static constexpr std::size_t kDefaultMemoryBudget = std::size_t(512) << 20;
  void SetMemoryBudget(std::size_t bytes) { MemoryManager.Budget.SetLimit(bytes); }
  // Script procedure calls open at once (0: no limit); a call beyond it is "Out Of Memory".
  static constexpr std::uint32_t kDefaultCallDepthLimit = 1000000;
  std::uint32_t CallDepthLimit = kDefaultCallDepthLimit;
  std::uint32_t CallDepth = 0;  // call frames on the stack
  // Time: CPU time of the thread running the script (0: no limit), summed over the Run calls of one
  // run. Time the thread spends blocked, waiting for the operator's answer or in a chat command's
  // pause, costs nothing. When it is spent the run ends with an error that no script handler sees:
  // the exception frames are dropped unvisited (a finally block could loop for ever too), the error
  // record holds erCustomError with kTimeBudgetText, and TimeBudgetSpent tells hosts why.
  std::chrono::nanoseconds TimeBudget{0};
  bool TimeBudgetSpent = false;
  static constexpr const char* kTimeBudgetText = "Run-time budget spent";
  // A flag the host raises from outside the run (a signal handler: the process is asked to stop). The
  // run ends at its next check exactly as when the time budget is spent, with StopRequested set instead.
  const std::atomic<bool>* StopRequest = nullptr;
  bool StopRequested = false;
  static constexpr const char* kStopRequestText = "Run stopped on request";
  // The interpreters count backward jumps and calls down here and call CheckTimeBudget when the count
  // reaches 0: a loop or a recursion cannot run without doing either, and a decrement is all the
  // check costs on the hot path. Without a time budget the count still runs out every
  // kTicksWithoutTimeBudget, for OnSlice.
  std::int32_t TicksToBudgetCheck = 0;
  static constexpr std::int32_t kTicksWithoutTimeBudget = 1 << 16;
  // Reads the clock and arms the count for the next check. False when the budget is spent or a stop
  // was requested: the run has then ended (Status 3) and the caller stops where it is.
  bool CheckTimeBudget();
  // Whether the run in progress has spent its time or was asked to stop, without ending it: for a host
  // procedure that waits on something else (a database statement) and must give up in time.
  bool RunMustEnd() const;

 private:
  friend class Interpreter;
  friend void LeaveCall(Executor& x);
  friend bool LeaveExceptionFrame(Executor& x, std::uint32_t exitPos, bool byJump);
  // Releases stack entries from the top until `height` remain.
  void ReleaseStackTo(std::uint32_t height);
  // Binds the image's imports to Procs and makes the globals: the part of loading that belongs to one
  // run. With `owned` (the image itself, this executor's alone) the procedures move instead of copying.
  bool Adopt(std::shared_ptr<const ModuleImage> image, ModuleImage* owned);
  // The procedure table of the image for this run, the first import that no registration binds
  // setting `failed`. A run bound to the same base registry as one before takes that run's bound
  // imports from the image.
  void TakeProcs(const ModuleImage& image, ModuleImage* owned, const RuntimeProc*& failed);
  // A copy of the image's procedure that belongs to this run.
  RuntimeProc* OwnProc(const RuntimeProc& proc);
  std::shared_ptr<const ModuleImage> image_;            // the image loaded, which holds the module's bytes
  std::vector<std::unique_ptr<RuntimeProc>> ownProcs_;  // procedures of ProcTable that are this run's alone
  // Time budget accounting: CPU time of earlier Run calls of this run, the thread's CPU clock and the
  // wall clock when the current one began, the wall clock at the last check, and the ticks between
  // checks (adapted to the script).
  std::chrono::nanoseconds cpuSpent_{0};
  std::chrono::nanoseconds cpuRunStart_{0};
  std::chrono::steady_clock::time_point wallRunStart_{};
  std::chrono::steady_clock::time_point wallLastCheck_{};
  std::int32_t ticksPerCheck_ = 1024;
};


}  // namespace qova
