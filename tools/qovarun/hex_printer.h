// Command datagrams shown instead of sent, one line per datagram: "-> 32 00 00 00 ..." in hexadecimal, or
// decoded as chatsim shows them ("-> mes ch=\"main\" text=\"hi\"").
#pragma once

#include <iosfwd>

#include "host/datagram_sender.h"

namespace qova {

class HexDatagramPrinter : public DatagramSender {
 public:
  explicit HexDatagramPrinter(std::ostream& out, bool decoded = false) : out_(out), decoded_(decoded) {}
  void SendDatagram(std::string_view bytes) override;

 private:
  std::ostream& out_;
  bool decoded_;
};

}  // namespace qova
