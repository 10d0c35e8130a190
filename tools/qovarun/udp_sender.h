// Sends command datagrams to a chat server over a plain UDP socket.
#pragma once

#include <string>

#include "host/datagram_sender.h"

namespace qova {

class UdpSender : public DatagramSender {
 public:
  UdpSender() = default;
  ~UdpSender() override;
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;

  // Resolves HOST:PORT and opens the socket; false with `error` set when either fails.
  bool Open(const std::string& hostAndPort, std::string& error);
  // A failed send is reported on standard error; the script is told nothing, as in the bot.
  void SendDatagram(std::string_view bytes) override;

 private:
  int socket_ = -1;
  std::string address_;  // the resolved sockaddr bytes
};

}  // namespace qova
