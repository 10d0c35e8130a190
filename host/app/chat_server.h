// The chat server as the operator names it: `[main] server=HOST[:PORT]`.
//
// Unnamed, the bot takes the sender of the first datagram for the chat server, as it always has, and any
// host may send it events. Named, commands go to the server from the start and datagrams from any other
// address are dropped; each dropped sender is logged, at most once a minute and only a few lines a
// minute in all, so that a flood cannot fill the log. The address is compared, not the port: a server
// may send from another port than the one it takes commands on.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace qova {

class ChatServer {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes the setting as written: empty (no server named), "HOST" or "HOST:PORT", HOST a dotted IPv4
  // address or a name resolved now. False, with `error`, when it cannot be used: the bot then accepts
  // no datagram at all rather than every one.
  bool Configure(const std::string& setting, std::string& error);

  bool Named() const { return named_; }
  const std::string& Address() const { return address_; }  // dotted IPv4; empty when unusable
  std::uint16_t Port() const { return port_; }             // 0: learnt from the server's first datagram

  bool Accepts(const std::string& fromIp) const {
    return !named_ || (!address_.empty() && fromIp == address_);
  }
  // For a dropped datagram: whether to log it now.
  bool ShouldLogDrop(const std::string& fromIp, Clock::time_point now);

 private:
  static constexpr auto kPerSender = std::chrono::minutes(1);
  static constexpr int kLinesPerMinute = 10;
  static constexpr std::size_t kSendersKept = 4096;

  bool named_ = false;
  std::string address_;
  std::uint16_t port_ = 0;
  std::map<std::string, Clock::time_point> lastLogged_;
  Clock::time_point windowStart_{};
  int linesInWindow_ = 0;
};

}  // namespace qova
