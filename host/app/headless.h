// The bot without a display: log lines on standard output (UTF-8, one per line), the status line as one
// more log line.
//
// Each line has a level (see LogLevel). Lines below the chosen level are not written (the default, info,
// leaves out the timing lines). When standard output is the system journal (JOURNAL_STREAM names it),
// each line starts with the journal's priority prefix, "<3>" and so on, and the journal adds the time;
// anywhere else (a terminal, a file) it starts with the local time and the level's name.
//
// Clearing the log pane has no counterpart on a stream: nothing is written for it, so the output is the
// plain sequence of every event's lines.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "host/app/bot.h"

namespace qova {

// "error", "warning", "info" or "debug", whatever the case.
std::optional<LogLevel> ParseLogLevel(std::string_view name);
const char* LogLevelName(LogLevel level);

// Whether `out` is the journal's stream: JOURNAL_STREAM ("DEVICE:INODE") names the file of `fd`.
bool IsJournalStream(int fd);

class HeadlessView : public BotView {
 public:
  // `journal`: priority prefixes in place of time stamps.
  HeadlessView(std::ostream& out, bool journal);
  void SetLevel(LogLevel level) { level_ = level; }
  LogLevel Level() const { return level_; }

  void LogLine(std::string_view cp1251) override { LogAt(LogLevel::Info, cp1251); }
  void LogAt(LogLevel level, std::string_view cp1251) override;
  bool Shows(LogLevel level) const override { return static_cast<int>(level) <= static_cast<int>(level_); }
  void ClearLog() override {}
  void ShowStatus(std::string_view cp1251) override { LogAt(LogLevel::Info, cp1251); }
  // The balloon says what the status line said.
  void ShowBalloon(std::string_view, std::string_view) override {}
  void ApplySkin(const QString&) override {}

 private:
  std::ostream& out_;
  bool journal_;
  LogLevel level_ = LogLevel::Info;
};

}  // namespace qova
