#include "host/terminal_io.h"

#include <istream>
#include <ostream>
#include <string>

#include "host/cp1251.h"

namespace qova {

void StreamLogSink::LogLine(std::string_view cp1251) {
  out_ << Cp1251ToUtf8(cp1251) << '\n';
  out_.flush();  // whole before anything else reaches the terminal (a datagram line, a question)
}

std::optional<std::string> LineInputSource::Ask(std::string_view, std::string_view question) {
  if (prompt_) {
    *prompt_ << Cp1251ToUtf8(question) << ' ';
    prompt_->flush();
  }
  std::string line;
  if (!std::getline(in_, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A terminal types UTF-8; bytes that are not UTF-8 are taken as CP1251 already.
  return LooksLikeUtf8(line) ? Utf8ToCp1251(line) : line;
}

}  // namespace qova
