/*
 * Routes SIGINT, SIGTERM and SIGHUP through a socket pair. The handler sets the stop flag and
 * writes the signal number as one byte, and a notifier on the event loop reads that byte and calls
 * onStop or onReload. The constructor makes the pair before it installs the handlers. The
 * destructor restores the default dispositions before it closes the pair, so no handler writes to
 * a closed descriptor.
 */
#include "host/app/signal_events.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace qova {
namespace {

int g_signalPipe[2] = {-1, -1};
std::atomic<bool> g_stopRun{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch lock-free atomics");

void OnSignal(int number) {
  // errno is saved and restored so that the interrupted code does not see the error of this write.
  const int saved = errno;
  if (number == SIGINT || number == SIGTERM) g_stopRun.store(true, std::memory_order_relaxed);
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t ignored = write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

std::atomic<bool>& SignalEvents::StopRunFlag() {
  return g_stopRun;
}

SignalEvents::SignalEvents(std::function<void(const char*)> onStop, std::function<void()> onReload)
    : onStop_(std::move(onStop)), onReload_(std::move(onReload)) {
  signal(SIGPIPE, SIG_IGN);
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
  // The write end is non-blocking: with the buffer full, the handler's write fails instead of
  // blocking inside the handler.
  fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
  notifier_ = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    unsigned char byte = 0;
    if (read(g_signalPipe[0], &byte, 1) != 1) return;
    if (byte == SIGHUP) {
      if (onReload_) onReload_();
    } else if (onStop_) {
      onStop_(byte == SIGINT ? "SIGINT" : "SIGTERM");
    }
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a question waiting on the terminal is interrupted (and counts as cancelled).
  action.sa_flags = 0;
  for (const int number : kHandled) sigaction(number, &action, nullptr);
  if (!onReload_) signal(SIGHUP, SIG_IGN);
}

SignalEvents::~SignalEvents() {
  for (const int number : kHandled) signal(number, SIG_DFL);
  notifier_.reset();
  for (int& fd : g_signalPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace qova
