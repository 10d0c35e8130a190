// Command datagrams shown instead of sent: "-> 32 00 00 00 ...", one line per datagram.
#pragma once

#include <iosfwd>

#include "host/datagram_sender.h"

namespace qova {

class HexDatagramPrinter : public DatagramSender {
 public:
  explicit HexDatagramPrinter(std::ostream& out) : out_(out) {}
  void SendDatagram(std::string_view bytes) override;

 private:
  std::ostream& out_;
};

}  // namespace qova
