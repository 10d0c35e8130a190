// Where the bot's log lines go: the log pane, standard output, or a test's list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qova {

// How much a line matters, numbered as the system journal's priorities.
enum class LogLevel { Error = 3, Warning = 4, Info = 6, Debug = 7 };

class LogSink {
 public:
  virtual ~LogSink() = default;
  // One whole line of CP1251 text, without a line break: script output and the like (info).
  virtual void LogLine(std::string_view cp1251) = 0;
  // A line of a given level. Sinks that show every line alike (the window's pane, a test's list, the
  // offline runner) take it as any other line; the headless bot filters and marks it.
  virtual void LogAt(LogLevel level, std::string_view cp1251) {
    static_cast<void>(level);
    LogLine(cp1251);
  }
  // Whether lines of `level` are shown at all, so that a line nobody sees need not be made (every event
  // would otherwise format a timing line per script for the headless bot to drop).
  virtual bool Shows(LogLevel level) const {
    static_cast<void>(level);
    return true;
  }
};

// Keeps the lines: for tests and for callers that show them later.
class LineListSink : public LogSink {
 public:
  void LogLine(std::string_view cp1251) override { lines.emplace_back(cp1251); }
  std::vector<std::string> lines;
};

}  // namespace qova
