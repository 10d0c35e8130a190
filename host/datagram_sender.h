// Where command datagrams go: the bot's UDP endpoint, a plain socket in the offline runner, or a
// test's list.
#pragma once

#include <string_view>

namespace qova {

class DatagramSender {
 public:
  virtual ~DatagramSender() = default;
  // Sends the bytes as one datagram to the chat server. Failures are the sender's business: scripts are
  // told nothing either way.
  virtual void SendDatagram(std::string_view bytes) = 0;
};

}  // namespace qova
