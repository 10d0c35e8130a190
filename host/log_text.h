// Log lines that are one line each and inert.
//
// Much of what the bot logs comes from outside: a script's Writeln of a chat payload, a statement built
// from one, a script's file name. Written raw, a newline in it would start a line of the sender's
// choosing (a forged "ready" line, say) and an ESC sequence would drive the operator's terminal. So the
// control characters of every line are shown escaped: \n, \r, and \xHH for the others (ESC is \x1B, a
// zero byte \x00). Tabs stay as they are; every other byte, Cyrillic included, is untouched.
#pragma once

#include <string>
#include <string_view>

#include "host/log_sink.h"

namespace qova {

// `cp1251` with its control characters escaped.
std::string InertLogText(std::string_view cp1251);

// Passes every line on to `out`, escaped.
class InertLogSink : public LogSink {
 public:
  explicit InertLogSink(LogSink& out) : out_(out) {}
  void LogLine(std::string_view cp1251) override;
  void LogAt(LogLevel level, std::string_view cp1251) override;
  bool Shows(LogLevel level) const override { return out_.Shows(level); }

 private:
  LogSink& out_;
};

}  // namespace qova
