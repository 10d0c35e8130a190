// POSIX signals delivered on the event loop's thread, where the bot may act on them.
//
// A handler may do next to nothing, so each signal writes one byte into a socket pair that a
// QSocketNotifier reads on the event loop. A stop signal (SIGINT, SIGTERM) also raises the run-stop flag
// at once, from the handler itself: a script that is running when it comes (the loop is then busy with it)
// ends at its next check, as when its time budget is spent, instead of keeping the bot up. SIGHUP asks
// for a reload; SIGPIPE (the reader of standard output went away) is ignored, so a write fails instead of
// killing the bot without its closing. One per process.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace qova {

class SignalEvents {
 public:
  // `onStop` gets "SIGINT" or "SIGTERM"; `onReload` is called for SIGHUP (none: SIGHUP is ignored).
  SignalEvents(std::function<void(const char* name)> onStop, std::function<void()> onReload);
  ~SignalEvents();
  SignalEvents(const SignalEvents&) = delete;
  SignalEvents& operator=(const SignalEvents&) = delete;

  // Raised by every stop signal the moment it arrives; the closing lowers it before its onClose scripts
  // run, so that only a second signal can cut those short.
  static std::atomic<bool>& StopRunFlag();

 private:
  std::function<void(const char*)> onStop_;
  std::function<void()> onReload_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qova
