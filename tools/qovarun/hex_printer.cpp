#include "tools/qovarun/hex_printer.h"

#include <ostream>
#include <string>

#include "tools/chatsim/command_decoder.h"

namespace qova {

void HexDatagramPrinter::SendDatagram(std::string_view bytes) {
  std::string line = "->";
  if (decoded_) {
    line += ' ' + chatsim::DescribeCommand(chatsim::DecodeCommand(bytes));
  } else {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (unsigned char b : bytes) {
      line += ' ';
      line += kDigits[b >> 4];
      line += kDigits[b & 15];
    }
  }
  out_ << line << '\n';
  out_.flush();  // keeps its place among the log lines on the other stream
}

}  // namespace qova
