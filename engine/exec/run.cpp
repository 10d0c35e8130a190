// Running a loaded module: starting or resuming a run, choosing the loop that executes it, and the
// run's time budget.
#include <time.h>

#include <algorithm>
#include <chrono>

#include "engine/exec/exec.h"
#include "engine/exec/fast_path.h"
#include "engine/exec/interpreter.h"

namespace qova {

namespace {

// CPU time of the calling thread: what a run spends, not what the thread spends blocked in it.
std::chrono::nanoseconds ThreadCpuNow() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
#endif
  return std::chrono::steady_clock::now().time_since_epoch();
}

}  // namespace

bool Executor::RunMustEnd() const {
  using namespace std::chrono_literals;
  if (StopRequest && StopRequest->load(std::memory_order_relaxed)) return true;
  if (TimeBudget <= 0ns || Status != esRunning) return false;
  const auto wallNow = std::chrono::steady_clock::now();
  if (cpuSpent_ + (wallNow - wallRunStart_) < TimeBudget) return false;
  return cpuSpent_ + (ThreadCpuNow() - cpuRunStart_) >= TimeBudget;
}

bool Executor::CheckTimeBudget() {
  using namespace std::chrono_literals;
  if (StopRequest && StopRequest->load(std::memory_order_relaxed)) {
    StopRequested = true;
    ExceptionFrames.clear();
    ReportError(erCustomError, kStopRequestText);
    return false;
  }
  // A stop request is looked at as often as a time budget would be: one tick may be a slow host call.
  if (TimeBudget <= 0ns && !StopRequest) {
    TicksToBudgetCheck = kTicksWithoutTimeBudget;
    return true;
  }
  // A check every millisecond or so, whatever one tick costs in this script: a tick may be one cheap
  // loop round or a slow host call.
  const auto wallNow = std::chrono::steady_clock::now();
  const std::chrono::nanoseconds sinceLast = wallNow - wallLastCheck_;
  wallLastCheck_ = wallNow;
  if (sinceLast < 1ms) {
    if (ticksPerCheck_ < (1 << 20)) ticksPerCheck_ *= 2;
  } else if (sinceLast > 2ms) {
    ticksPerCheck_ = std::max<std::int32_t>(1, static_cast<std::int32_t>(ticksPerCheck_ * 1ms / sinceLast));
  }
  TicksToBudgetCheck = ticksPerCheck_;
  if (TimeBudget <= 0ns) return true;
  // The thread's CPU clock costs a system call and the wall clock does not. A run never spends more CPU
  // time than the wall time it takes, so the CPU clock is read only once the wall time could have
  // spent the budget.
  if (cpuSpent_ + (wallNow - wallRunStart_) < TimeBudget) return true;
  if (cpuSpent_ + (ThreadCpuNow() - cpuRunStart_) < TimeBudget) return true;
  TimeBudgetSpent = true;
  ExceptionFrames.clear();  // no handler may take this error, nor a finally block delay it
  ReportError(erCustomError, kTimeBudgetText);
  return false;
}

bool Executor::Run() {
  if (Status != esLoaded && Status != esPaused) return false;
  RaiseError(kNone, kNone, ErNoError, {});
  if (Status == esLoaded) {
    if (MainProc == kNone) return false;
    ExceptionFrames.clear();
    Status = esRunning;
    CurrentProc = ProcByIndex(MainProc);
    if (CurrentProc->Imported) {
      ReportError(erNoMainProc);
      Status = esLoaded;
      return true;
    }
    StackBase = kNone;
    CurrentPosition = 0;
    CallDepth = 0;
    cpuSpent_ = {};
    TimeBudgetSpent = false;
    StopRequested = false;
  } else {
    // A paused run resumes inside its protected blocks, so their frames stay. (A run that an error
    // ended has none left: the error walked them all.)
    Status = esRunning;
  }
  // Strings and element blocks made during the run count against its memory budget.
  MemoryBudgetScope memory(&MemoryManager.Budget);
  cpuRunStart_ = ThreadCpuNow();
  wallRunStart_ = wallLastCheck_ = std::chrono::steady_clock::now();
  ticksPerCheck_ = 1;  // the first checks come soon and find out what a tick costs
  TicksToBudgetCheck = ticksPerCheck_;
  DoStep();
  // Without a step hook the pre-decoded fast path runs; the reference loop takes over when a hook is set.
  Interpreter reference(*this);
  if (!OnStep) RunFastPath(*this, reference);
  RunReferenceLoop(*this, reference);
  if (Status == esLoaded) {
    ReleaseStackTo(0);
    if (ResetGlobalsAfterRun) ResetGlobals();
  }
  // Only a paused run goes on later and needs what this part of it spent.
  if (Status == esPaused) cpuSpent_ += ThreadCpuNow() - cpuRunStart_;
  return true;
}

}  // namespace qova
