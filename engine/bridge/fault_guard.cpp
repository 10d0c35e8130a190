#include "engine/bridge/fault_guard.h"

#include <csetjmp>
#include <csignal>

namespace qova {
namespace {

constexpr int kTrappedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof(kTrappedSignals) / sizeof(kTrappedSignals[0]);

// The innermost guarded call of this thread; null outside any.
thread_local sigjmp_buf* active_jump = nullptr;

void OnFault(int /*signal*/) {
  // A fault outside a guarded body (another thread of the host) is not ours to swallow: fall back to the
  // default action, which the re-executed instruction then triggers.
  if (active_jump == nullptr) {
    for (int s : kTrappedSignals) std::signal(s, SIG_DFL);
    return;
  }
  siglongjmp(*active_jump, 1);
}

// Installs OnFault for the trapped signals and puts the previous handlers back when it goes.
class FaultHandlers {
 public:
  FaultHandlers() {
    struct sigaction action {};
    action.sa_handler = OnFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kTrappedSignals[i], &action, &previous_[i]);
  }
  ~FaultHandlers() {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kTrappedSignals[i], &previous_[i], nullptr);
  }
  FaultHandlers(const FaultHandlers&) = delete;
  FaultHandlers& operator=(const FaultHandlers&) = delete;

 private:
  struct sigaction previous_[kSignalCount];
};

// Kept apart from RunGuarded so that no object with a destructor lives in the frame that sigsetjmp
// returns to twice.
bool CallCatching(void (*body)(void*), void* context) {
  try {
    body(context);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool RunGuarded(void (*body)(void*), void* context) {
  FaultHandlers handlers;
  sigjmp_buf jump;
  sigjmp_buf* volatile outer = active_jump;
  volatile bool completed = false;
  if (sigsetjmp(jump, 1) == 0) {
    active_jump = &jump;
    completed = CallCatching(body, context);
  }
  active_jump = outer;
  return completed;
}

}  // namespace qova
