/*
 * Resolves a HOST:PORT string to one UDP destination, keeps a socket and the raw destination
 * address, and sends each datagram there; SendDatagram only sends after Open succeeds, and the
 * destructor closes the socket.
 */
#include "tools/qovarun/udp_sender.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace qova {

UdpSender::~UdpSender() {
  if (socket_ >= 0) close(socket_);
}

bool UdpSender::Open(const std::string& hostAndPort, std::string& error) {
  const std::size_t colon = hostAndPort.rfind(':');
  // Rejects a missing colon, an empty host or an empty port; rfind splits "::1:53" into "::1" and
  // "53".
  if (colon == std::string::npos || colon == 0 || colon + 1 == hostAndPort.size()) {
    error = "expected HOST:PORT, got '" + hostAndPort + "'";
    return false;
  }
  std::string host = hostAndPort.substr(0, colon);
  // "[::1]:53" yields host "::1"; "[]" stays as is.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port = hostAndPort.substr(colon + 1);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = "cannot resolve '" + hostAndPort + "': " + gai_strerror(rc);
    return false;
  }
  // The first address whose socket opens wins.
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s < 0) continue;
    socket_ = s;
    // Copied because freeaddrinfo frees the list.
    address_.assign(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen);
    break;
  }
  freeaddrinfo(found);
  if (socket_ < 0) {
    error = std::string("cannot open a UDP socket: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void UdpSender::SendDatagram(std::string_view bytes) {
  // Before a successful Open, datagrams are dropped silently.
  if (socket_ < 0) return;
  const auto* to = reinterpret_cast<const sockaddr*>(address_.data());
  if (sendto(socket_, bytes.data(), bytes.size(), 0, to, static_cast<socklen_t>(address_.size())) < 0)
    std::cerr << "qovarun: datagram of " << bytes.size() << " bytes not sent: " << std::strerror(errno) << '\n';
}

}  // namespace qova
