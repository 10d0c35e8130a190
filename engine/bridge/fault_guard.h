// Runs native code so that a fault it can survive fails the call instead of ending the process.
//
// Scripts call functions of arbitrary libraries with whatever arguments they like; a wrong declaration
// or a nil pointer then faults inside code we do not control. A C++ exception thrown by a host function
// and a synchronous fault signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, a stack overflow included) raised on
// this thread while the body runs, and abort() called by it (SIGABRT, raised on the calling thread), all
// end the body early and make RunGuarded return false. Faults
// outside guarded calls go to whatever handled them before. What the faulting code left half done
// (its locks, its heap) is beyond repair, which is why only the call is failed and nothing is retried.
#pragma once

namespace qova {

// Calls body(context). True when it returned normally.
bool RunGuarded(void (*body)(void*), void* context);

// Whether the latest guarded call of this thread that failed did so for want of memory (std::bad_alloc:
// a host function whose value would not fit the run's memory budget), so that the caller reports
// memory exhaustion rather than a failed call. Reading clears it.
bool TakeGuardedOutOfMemory();

}  // namespace qova
