// The bot without a display: log lines on standard output (UTF-8, one per line), the status line as one
// more log line, and the stop signals (SIGINT, SIGTERM) turned into the bot's closing.
//
// Clearing the log pane has no counterpart on a stream: nothing is written for it, so the output is the
// plain sequence of every event's lines.
#pragma once

#include <functional>
#include <memory>

#include "host/app/bot.h"
#include "host/terminal_io.h"

class QSocketNotifier;

namespace qova {

class HeadlessView : public BotView {
 public:
  HeadlessView();
  void LogLine(std::string_view cp1251) override { out_.LogLine(cp1251); }
  void ClearLog() override {}
  void ShowStatus(std::string_view cp1251) override { out_.LogLine(cp1251); }
  // The balloon says what the status line said.
  void ShowBalloon(std::string_view, std::string_view) override {}
  void ApplySkin(const QString&) override {}

 private:
  StreamLogSink out_;
};

// Delivers SIGINT and SIGTERM on the event loop's thread, where the bot may act on them. One per process.
class StopSignals {
 public:
  // `onStop` gets "SIGINT" or "SIGTERM".
  explicit StopSignals(std::function<void(const char* name)> onStop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::function<void(const char*)> onStop_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qova
