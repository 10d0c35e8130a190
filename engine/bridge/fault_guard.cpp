#include "engine/bridge/fault_guard.h"

#include <csetjmp>
#include <csignal>
#include <memory>
#include <mutex>
#include <new>

namespace qova {
namespace {

// SIGABRT too: a library that gives up with abort() (an assertion, a corrupt heap detected) must not take
// the bot with it. abort() raises it on the calling thread, and jumping out of the handler is allowed.
constexpr int kTrappedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kTrappedSignals) / sizeof(kTrappedSignals[0]);

// The innermost guarded call of this thread; null outside any.
thread_local sigjmp_buf* active_jump = nullptr;
thread_local bool out_of_memory = false;

// What was installed before us, so that faults outside guarded calls go where they always went (the
// default action, a crash reporter, a sanitizer).
struct sigaction previous_actions[kSignalCount];

int SlotOf(int signal) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kTrappedSignals[i] == signal) return i;
  return 0;
}

void OnFault(int signal, siginfo_t* info, void* context) {
  if (active_jump != nullptr) siglongjmp(*active_jump, 1);
  const struct sigaction& previous = previous_actions[SlotOf(signal)];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
             previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
  } else {
    // Ignoring a fault would re-run the faulting instruction for ever: the default action it is.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}

// A stack overflow inside native code faults with no stack left to run the handler on; a stack of its
// own for each thread that makes guarded calls lets it run and jump back. A stack set up by someone else
// (a sanitizer) is left as it is; ours is unregistered before its memory goes with the thread.
class SignalStack {
 public:
  SignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    memory_ = std::make_unique<char[]>(kSize);
    stack_t own{};
    own.ss_sp = memory_.get();
    own.ss_size = kSize;
    if (sigaltstack(&own, nullptr) != 0) memory_.reset();
  }
  ~SignalStack() {
    if (!memory_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  static constexpr std::size_t kSize = 64 * 1024;
  std::unique_ptr<char[]> memory_;
};

void EnsureSignalStack() {
  thread_local SignalStack stack;
}

// Installed once for the process and left in place: installing per call would cost several system calls
// on every native call. SA_NODEFER keeps the signal unblocked after the jump out of the handler, so the
// jump need not restore the signal mask either.
void InstallHandlers() {
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kTrappedSignals[i], &action, &previous_actions[i]);
}

// Kept apart from RunGuarded so that no object with a destructor lives in the frame that sigsetjmp
// returns to twice.
bool CallCatching(void (*body)(void*), void* context) {
  try {
    body(context);
    return true;
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool TakeGuardedOutOfMemory() {
  const bool taken = out_of_memory;
  out_of_memory = false;
  return taken;
}

bool RunGuarded(void (*body)(void*), void* context) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
  EnsureSignalStack();
  sigjmp_buf jump;
  sigjmp_buf* volatile outer = active_jump;
  volatile bool completed = false;
  if (sigsetjmp(jump, 0) == 0) {
    active_jump = &jump;
    completed = CallCatching(body, context);
  }
  active_jump = outer;
  return completed;
}

}  // namespace qova
