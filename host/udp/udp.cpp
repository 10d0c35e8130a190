#include "host/udp/udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <vector>

namespace qova {

namespace {

// Counts a handler in for as long as it runs, so that Close knows whether a notifier may go at once.
class HandlerScope {
 public:
  explicit HandlerScope(int& depth) : depth_(depth) { ++depth_; }
  ~HandlerScope() { --depth_; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  int& depth_;
};

}  // namespace

// ---- options ----

std::int32_t SocketOptions::Get(int option, std::int32_t whenClosed) const {
  if (owner_.Socket < 0) return whenClosed;
  std::int32_t value = 0;
  socklen_t size = sizeof value;
  if (getsockopt(owner_.Socket, SOL_SOCKET, option, &value, &size) != 0) return whenClosed;
  return value;
}

void SocketOptions::Set(int option, std::int32_t value) {
  if (owner_.Socket < 0) return;
  setsockopt(owner_.Socket, SOL_SOCKET, option, &value, sizeof value);
}

bool SocketOptions::Broadcast() const {
  return Get(SO_BROADCAST, 0) != 0;
}
void SocketOptions::SetBroadcast(bool on) {
  Set(SO_BROADCAST, on ? 1 : 0);
}
bool SocketOptions::Route() const {
  return Get(SO_DONTROUTE, 0) == 0;
}
void SocketOptions::SetRoute(bool on) {
  Set(SO_DONTROUTE, on ? 0 : -1);
}
std::int32_t SocketOptions::SendBufSize() const {
  return Get(SO_SNDBUF, -1);
}
void SocketOptions::SetSendBufSize(std::int32_t bytes) {
  Set(SO_SNDBUF, bytes);
}
std::int32_t SocketOptions::RecvBufSize() const {
  return Get(SO_RCVBUF, -1);
}
void SocketOptions::SetRecvBufSize(std::int32_t bytes) {
  Set(SO_RCVBUF, bytes);
}

// ---- endpoint ----

UdpEndpoint::UdpEndpoint() = default;

UdpEndpoint::~UdpEndpoint() {
  // Any open socket goes, ready or not: a socket opened but never ready would otherwise leak.
  Close();
}

std::uint16_t UdpEndpoint::BoundPort() const {
  if (Socket < 0) return 0;
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

void UdpEndpoint::SignalError(int code) {
  if (OnError && code != 0) OnError(*this, code);
}

void UdpEndpoint::DropNotifiers() {
  for (QSocketNotifier** notifier : {&readNotifier_, &writeNotifier_}) {
    if (!*notifier) continue;
    (*notifier)->setEnabled(false);
    if (handlerDepth_ > 0)
      (*notifier)->deleteLater();
    else
      delete *notifier;
    *notifier = nullptr;
  }
}

void UdpEndpoint::Close() {
  std::lock_guard guard(Lock);
  DropNotifiers();
  if (Socket >= 0) ::close(Socket);
  Socket = -1;
  Ready = false;
}

void UdpEndpoint::Open() {
  if (Ready) Close();
  std::lock_guard guard(Lock);
  // A socket left open but not yet ready is replaced too, never leaked.
  if (Socket >= 0) Close();

  const auto fail = [this] {
    const int code = errno;
    Close();
    SignalError(code);
  };

  Socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (Socket < 0) return fail();

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!LocalAddress.empty() && inet_pton(AF_INET, LocalAddress.c_str(), &address.sin_addr) != 1) {
    errno = EINVAL;
    return fail();
  }
  address.sin_port = htons(LocalPort);
  if (bind(Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail();

  readNotifier_ = new QSocketNotifier(Socket, QSocketNotifier::Read);
  QObject::connect(readNotifier_, &QSocketNotifier::activated, readNotifier_, [this] { HandleReadable(); });
  writeNotifier_ = new QSocketNotifier(Socket, QSocketNotifier::Write);
  QObject::connect(writeNotifier_, &QSocketNotifier::activated, writeNotifier_, [this] { HandleWritable(); });
}

void UdpEndpoint::HandleReadable() {
  HandlerScope scope(handlerDepth_);
  std::lock_guard guard(Lock);
  if (Socket < 0) return;

  // The socket could send before anything arrived, but both notifiers may fire in one turn of the loop,
  // in either order. A handler that answers the first datagram must find the endpoint ready, so a
  // pending write report is taken first.
  if (!Ready && writeNotifier_ && writeNotifier_->isEnabled()) {
    pollfd check{Socket, POLLOUT, 0};
    if (poll(&check, 1, 0) == 1 && (check.revents & POLLOUT)) HandleWritable();
    if (Socket < 0) return;
  }

  // The size of the next datagram, so that the buffer always holds it whole.
  int pending = 0;
  if (ioctl(Socket, FIONREAD, &pending) != 0) return SignalError(errno);

  std::string data(static_cast<std::size_t>(pending), '\0');
  sockaddr_in from{};
  socklen_t fromSize = sizeof from;
  ssize_t got;
  do {
    got = recvfrom(Socket, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    // The notifier may wake us once more than there are datagrams; that is not an error.
    if (errno != EAGAIN && errno != EWOULDBLOCK) SignalError(errno);
    return;
  }
  data.resize(static_cast<std::size_t>(got));

  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
  if (OnDataReceived) OnDataReceived(*this, data, dotted, ntohs(from.sin_port));
}

void UdpEndpoint::HandleWritable() {
  HandlerScope scope(handlerDepth_);
  // A datagram socket is writable nearly always; one report is all that is wanted, as a send-ready event
  // that comes once. It is asked for again only when a send finds the buffer full.
  if (writeNotifier_) writeNotifier_->setEnabled(false);
  Ready = true;
  if (OnReady) OnReady(*this);
}

const sockaddr_in& UdpEndpoint::Destination() {
  // A script's run sends a few commands and an event runs every script: the address is taken apart
  // again only when the host or port has been changed since the last send.
  if (destination_.sin_family != AF_INET || destinationHost_ != RemoteHost || destinationPort_ != RemotePort) {
    destination_ = sockaddr_in{};
    destination_.sin_family = AF_INET;
    destination_.sin_port = htons(RemotePort);
    // No name resolution: text that is not dotted IPv4 gives INADDR_NONE, the all-ones address.
    destination_.sin_addr.s_addr = inet_addr(RemoteHost.c_str());
    destinationHost_ = RemoteHost;
    destinationPort_ = RemotePort;
  }
  return destination_;
}

std::int32_t UdpEndpoint::SendBuf(const void* data, std::size_t length) {
  if (!Ready) return 0;
  std::lock_guard guard(Lock);
  if (Socket < 0) return 0;

  const sockaddr_in& to = Destination();
  ssize_t sent;
  do {
    sent = sendto(Socket, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    const int code = errno;
    if ((code == EAGAIN || code == EWOULDBLOCK || code == ENOBUFS) && writeNotifier_)
      writeNotifier_->setEnabled(true);
    SignalError(code);
    return -1;
  }
  return static_cast<std::int32_t>(sent);
}

}  // namespace qova
