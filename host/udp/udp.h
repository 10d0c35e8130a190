// UdpEndpoint: the bot's one IPv4 UDP socket towards the chat server, event-driven on the Qt event loop.
//
// The endpoint listens on a local port and delivers every datagram through OnDataReceived on the thread
// that runs the event loop, one call per datagram, in arrival order, with every byte of the payload. It
// sends datagrams to one configured remote address and port. It never blocks and never throws: every
// failing socket call is reported through OnError with the errno code, and the operation ends there.
//
// Events are plain std::function members; a handler left empty is simply not called. Readiness comes
// from two QSocketNotifiers (readable, writable), so the endpoint needs a Qt event loop on its thread and
// must be used from that thread only.
//
// Where the sockets of other platforms need more, Linux needs nothing: there is no socket library to
// start or shut down, no hidden window to receive notifications (the notifiers stand in for it) and no
// log-off query to answer (the process is simply ended). Those pieces are left out. A UDP socket here
// never reports that it was closed by the platform, so OnClose is kept for handlers that want it but is
// raised by nothing on Linux.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "host/datagram_sender.h"

class QSocketNotifier;

namespace qova {

class UdpEndpoint;

// Four options of the endpoint's socket. Reads on a closed endpoint give fixed values; writes there are
// ignored. Values are 4-byte integers, as the socket layer reads and writes them.
class SocketOptions {
 public:
  explicit SocketOptions(UdpEndpoint& owner) : owner_(owner) {}

  bool Broadcast() const;  // SO_BROADCAST; false when closed
  void SetBroadcast(bool on);
  bool Route() const;  // true when SO_DONTROUTE is off; true when closed
  void SetRoute(bool on);
  // SO_SNDBUF / SO_RCVBUF; -1 when closed. Linux keeps twice the size asked for (its bookkeeping), so
  // the size read back after a write is at least the size written.
  std::int32_t SendBufSize() const;
  void SetSendBufSize(std::int32_t bytes);
  std::int32_t RecvBufSize() const;
  void SetRecvBufSize(std::int32_t bytes);

 private:
  std::int32_t Get(int option, std::int32_t whenClosed) const;
  void Set(int option, std::int32_t value);

  UdpEndpoint& owner_;
};

class UdpEndpoint : public DatagramSender {
 public:
  using DataReceivedHandler = std::function<void(UdpEndpoint& sender, const std::string& data, const std::string& fromIp,
                                             std::int32_t port)>;
  using UdpEvent = std::function<void(UdpEndpoint& sender)>;
  using ErrorHandler = std::function<void(UdpEndpoint& sender, std::int32_t errCode)>;

  UdpEndpoint();
  ~UdpEndpoint() override;
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;

  // Closes first when ready; then a UDP socket bound to LocalPort on LocalAddress (all interfaces when
  // empty), with readiness notifications requested. On any failure the endpoint is closed again and
  // OnError is told (EINVAL for a LocalAddress that is not dotted IPv4).
  void Open();
  // Closes the socket (if any) and clears Ready. Safe to call from inside an event handler.
  void Close();
  // One datagram to RemoteHost:RemotePort. Returns the bytes sent, -1 on a send error (OnError is told),
  // or 0, sending nothing, while the socket has not yet reported that it can send.
  std::int32_t SendBuf(const void* data, std::size_t length);
  std::int32_t SendText(std::string_view text) { return SendBuf(text.data(), text.size()); }

  // Chat commands of scripts go out here.
  void SendDatagram(std::string_view bytes) override { SendText(bytes); }

  bool Ready = false;                    // the socket has reported that it can send
  std::uint16_t LocalPort = 0;           // bound by Open; 0 lets the kernel pick
  std::string LocalAddress;              // dotted IPv4 bound by Open; empty: every interface
  std::uint16_t RemotePort = 0;          // destination of sends
  std::string RemoteHost = "127.0.0.1";  // dotted IPv4 text only; anything else is 255.255.255.255
  int Socket = -1;                       // -1 when closed
  std::recursive_mutex Lock;             // around receiving and sending; a handler may send while it is held
  SocketOptions Options{*this};

  DataReceivedHandler OnDataReceived;
  UdpEvent OnReady;
  UdpEvent OnClose;
  ErrorHandler OnError;

  // The port the socket is bound to (LocalPort may be 0 before Open), or 0 when closed.
  std::uint16_t BoundPort() const;

 private:
  void SignalError(int code);
  void HandleReadable();
  void HandleWritable();
  void DropNotifiers();
  const sockaddr_in& Destination();

  QSocketNotifier* readNotifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
  // Handlers running now: a notifier cannot be deleted from inside its own signal.
  int handlerDepth_ = 0;
  // RemoteHost and RemotePort as last sent to, and the address made of them.
  sockaddr_in destination_{};
  std::string destinationHost_;
  std::uint16_t destinationPort_ = 0;
};

}  // namespace qova
