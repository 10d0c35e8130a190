/*
 * Turns the `server` setting into a dotted IPv4 address and an optional port, and rations the log
 * lines about dropped datagrams. Configure resets all of its state on each call, so a failed or
 * empty setting keeps nothing from the previous one. ShouldLogDrop keeps a one-minute window and
 * the time each sender was last logged.
 */
#include "host/app/chat_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qova {

bool ChatServer::Configure(const std::string& setting, std::string& error) {
  named_ = !setting.empty();
  address_.clear();
  port_ = 0;
  lastLogged_.clear();
  if (!named_) return true;

  std::string host = setting;
  if (const std::size_t colon = setting.rfind(':'); colon != std::string::npos) {
    host = setting.substr(0, colon);
    const std::string port = setting.substr(colon + 1);
    unsigned long value = 0;
    // Five digits at most keep stoul from throwing; "0" and "70000" then fail the range check.
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) digits = digits && c >= '0' && c <= '9';
    if (digits) value = std::stoul(port);
    if (!digits || value == 0 || value > 65535) {
      error = "port " + port + " is not a number from 1 to 65535";
      return false;
    }
    port_ = static_cast<std::uint16_t>(value);
  }
  in_addr dotted{};
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
    address_ = host;
    return true;
  }
  // A name: resolved once, now; the bot does not follow later changes of it.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found); code != 0 || !found) {
    error = host + ": " + gai_strerror(code);
    return false;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  address_ = text;
  return true;
}

bool ChatServer::ShouldLogDrop(const std::string& fromIp, Clock::time_point now) {
  // A line is allowed only while the window has room and the sender has not been logged within
  // kPerSender.
  if (now - windowStart_ >= std::chrono::minutes(1)) {
    windowStart_ = now;
    linesInWindow_ = 0;
  }
  if (linesInWindow_ >= kLinesPerMinute) return false;
  const auto known = lastLogged_.find(fromIp);
  if (known != lastLogged_.end() && now - known->second < kPerSender) return false;
  // Spoofed sources are endless: the memory of them is not.
  if (lastLogged_.size() >= kSendersKept) lastLogged_.clear();
  lastLogged_[fromIp] = now;
  ++linesInWindow_;
  return true;
}

}  // namespace qova
