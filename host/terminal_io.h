// The bot at a terminal (the headless bot, the offline runner): log lines to a stream, the operator's
// answers from one. The bot's texts are CP1251; the terminal is UTF-8.
#pragma once

#include <iosfwd>

#include "host/input_source.h"
#include "host/log_sink.h"

namespace qova {

class StreamLogSink : public LogSink {
 public:
  explicit StreamLogSink(std::ostream& out) : out_(out) {}
  void LogLine(std::string_view cp1251) override;

 private:
  std::ostream& out_;
};

// One line per question (UTF-8 or CP1251); the end of input counts as cancelled. With a prompt stream (a
// person at the terminal) the question is shown there first.
class LineInputSource : public InputSource {
 public:
  explicit LineInputSource(std::istream& in, std::ostream* prompt = nullptr) : in_(in), prompt_(prompt) {}
  std::optional<std::string> Ask(std::string_view title, std::string_view question) override;

 private:
  std::istream& in_;
  std::ostream* prompt_;
};

}  // namespace qova
