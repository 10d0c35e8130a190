// Where the bot's log lines go: the log pane, standard output, or a test's list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qova {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // One whole line of CP1251 text, without a line break.
  virtual void LogLine(std::string_view cp1251) = 0;
};

// Keeps the lines: for tests and for callers that show them later.
class LineListSink : public LogSink {
 public:
  void LogLine(std::string_view cp1251) override { lines.emplace_back(cp1251); }
  std::vector<std::string> lines;
};

}  // namespace qova
