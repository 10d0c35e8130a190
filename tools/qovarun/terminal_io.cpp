/*
 * Terminal ends of the host: log lines and Readln questions go from CP1251 to UTF-8 for the
 * terminal, answers come back from UTF-8 to CP1251, and datagrams are printed as hexadecimal
 * lines.
 */
#include "tools/qovarun/terminal_io.h"

#include <istream>
#include <ostream>
#include <string>

#include "host/cp1251.h"

namespace qova {

void StreamLogSink::LogLine(std::string_view cp1251) {
  out_ << Cp1251ToUtf8(cp1251) << '\n';
  out_.flush();  // interleaves correctly with the datagram lines on the other stream
}

void HexDatagramPrinter::SendDatagram(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line = "->";
  for (unsigned char b : bytes) {
    line += ' ';
    line += kDigits[b >> 4];
    line += kDigits[b & 15];
  }
  out_ << line << '\n';
  out_.flush();
}

std::optional<std::string> LineInputSource::Ask(std::string_view, std::string_view question) {
  if (prompt_) {
    *prompt_ << Cp1251ToUtf8(question) << ' ';
    prompt_->flush();
  }
  std::string line;
  // End of input gives no answer (nullopt); a CR left by a CR LF line is dropped before
  // converting.
  if (!std::getline(in_, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Utf8ToCp1251(line);
}

}  // namespace qova
