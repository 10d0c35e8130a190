// The UDP endpoint on loopback, with a real Qt event loop delivering its notifications.
#include "host/udp/udp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "host/chat_commands.h"
#include "tests/host/loopback_peer.h"

namespace qova {
namespace {

using Peer = test::LoopbackPeer;

// One datagram as the handler saw it: the payload, the sender's dotted address and its port.
struct Received {
  std::string data;
  std::string fromIp;
  std::int32_t port;
};

// Runs the event loop until `done` holds or the time is up.
template <typename Predicate>
bool SpinUntil(Predicate done, int milliseconds = 2000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    // The clock is checked only between turns, and each turn may take up to 20 ms, so the wait can
    // run a little past the limit.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class UdpTest : public testing::Test {
 protected:
  void SetUp() override {
    // The handlers are set before any Open, so nothing that arrives is missed; each test gets a
    // fresh fixture with empty logs.
    udp.OnDataReceived = [this](UdpEndpoint&, const std::string& data, const std::string& ip, std::int32_t port) {
      received.push_back({data, ip, port});
    };
    udp.OnError = [this](UdpEndpoint&, std::int32_t code) { errors.push_back(code); };
  }
  // Opens on a port the kernel picks and waits until the endpoint may send.
  void OpenReady() {
    udp.Open();
    // A failed Open reports to OnError and leaves Socket at -1, so this stops the test before it
    // spins for nothing.
    ASSERT_GE(udp.Socket, 0);
    // Ready turns true only after the event loop has delivered the socket's write notification;
    // before that, SendText drops the text and returns 0.
    ASSERT_TRUE(SpinUntil([this] { return udp.Ready; }));
  }

  UdpEndpoint udp;
  std::vector<Received> received;
  std::vector<std::int32_t> errors;
};

TEST_F(UdpTest, DatagramsArriveOneByOneInOrderWithTheirSender) {
  OpenReady();
  Peer peer;
  // Queued before the loop runs again: still one event each, in order, zero bytes kept.
  peer.SendTo(udp.BoundPort(), "");
  // The length argument keeps the embedded zero byte, which a plain C string would cut off.
  peer.SendTo(udp.BoundPort(), std::string("a\0b", 3));
  peer.SendTo(udp.BoundPort(), "third");
  ASSERT_TRUE(SpinUntil([this] { return received.size() == 3; }));
  EXPECT_EQ(received[0].data, "");
  EXPECT_EQ(received[1].data, std::string("a\0b", 3));
  EXPECT_EQ(received[2].data, "third");
  for (const Received& r : received) {
    EXPECT_EQ(r.fromIp, "127.0.0.1");
    // All three came from the one peer socket, so every datagram carries the same source port.
    EXPECT_EQ(r.port, peer.port());
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(UdpTest, HandlerRepliesFromInsideTheDataEvent) {
  OpenReady();
  Peer peer;
  bool replied = false;
  udp.OnDataReceived = [&](UdpEndpoint& self, const std::string& data, const std::string& ip, std::int32_t port) {
    // The lock is held around this handler; sending takes it again.
    self.RemoteHost = ip;
    self.RemotePort = static_cast<std::uint16_t>(port);
    EXPECT_EQ(self.SendText("re: " + data), static_cast<std::int32_t>(data.size() + 4));
    replied = true;
  };
  peer.SendTo(udp.BoundPort(), "ping");
  ASSERT_TRUE(SpinUntil([&] { return replied; }));
  EXPECT_EQ(peer.Receive(), "re: ping");
}

TEST_F(UdpTest, TheFirstDatagramCanBeAnsweredEvenWhenItCameWithTheWriteReport) {
  udp.Open();  // no turn of the loop yet: the write report is still pending when the datagram lands
  Peer peer;
  std::int32_t sent = -2;
  udp.OnDataReceived = [&](UdpEndpoint& self, const std::string&, const std::string&, std::int32_t port) {
    self.RemotePort = static_cast<std::uint16_t>(port);
    sent = self.SendText("answer");
  };
  peer.SendTo(udp.BoundPort(), "first");
  ASSERT_TRUE(SpinUntil([&] { return sent != -2; }));
  // 6 is the length of "answer", so the send was not dropped as an early send would be.
  EXPECT_EQ(sent, 6);
  EXPECT_EQ(peer.Receive(), "answer");
}

TEST_F(UdpTest, ChatCommandsGoOutThroughTheEndpoint) {
  OpenReady();
  Peer server;
  udp.RemotePort = server.port();
  // The second argument takes a duration; here it does nothing, so the test never pauses on it.
  ChatCommands chat(udp, [](std::chrono::milliseconds) {});
  chat.Send("mes", {"main", "hi"});
  // What went out on the wire is exactly the datagram chat::Build makes from the same command and
  // arguments.
  EXPECT_EQ(server.Receive(), chat::Build("mes", {"main", "hi"}));
}

TEST_F(UdpTest, EachSendGoesWhereRemoteHostAndPortSayNow) {
  OpenReady();
  Peer first, second;
  udp.RemotePort = first.port();
  // RemoteHost still has its default value, and that value reaches the loopback peers.
  EXPECT_EQ(udp.SendText("one"), 3);
  udp.RemotePort = second.port();
  EXPECT_EQ(udp.SendText("two"), 3);
  udp.RemoteHost = "localhost";  // not dotted: the all-ones address, refused
  EXPECT_EQ(udp.SendText("x"), -1);
  udp.RemoteHost = "127.0.0.1";
  udp.RemotePort = first.port();
  EXPECT_EQ(udp.SendText("three"), 5);
  EXPECT_EQ(first.Receive(), "one");
  EXPECT_EQ(first.Receive(), "three");
  EXPECT_EQ(second.Receive(), "two");
  // second gets nothing more: the refused "x" never left, and "three" went to first.
  EXPECT_FALSE(second.Receive().has_value());
}

TEST_F(UdpTest, SendsAreDroppedUntilTheSocketReportsItCanSend) {
  Peer server;
  udp.RemotePort = server.port();
  // 0 means the text was dropped without trying, unlike -1, which is a failed send.
  EXPECT_EQ(udp.SendText("early"), 0);  // closed
  udp.Open();
  EXPECT_FALSE(udp.Ready);
  EXPECT_EQ(udp.SendText("early"), 0);  // open, the loop has not run yet
  EXPECT_FALSE(server.Receive().has_value());
  ASSERT_TRUE(SpinUntil([this] { return udp.Ready; }));
  EXPECT_EQ(udp.SendText("now"), 3);
  EXPECT_EQ(server.Receive(), "now");
}

TEST_F(UdpTest, SendErrorsGoToOnError) {
  OpenReady();
  udp.RemotePort = 0;  // nowhere
  // Port 0 fails with -1 and sends exactly one nonzero code to OnError.
  EXPECT_EQ(udp.SendText("x"), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0], 0);
  // Text that is not a dotted address is the limited broadcast address: refused without SO_BROADCAST.
  udp.RemotePort = 9;
  udp.RemoteHost = "localhost";
  EXPECT_EQ(udp.SendText("x"), -1);
  EXPECT_EQ(errors.back(), EACCES);
}

TEST_F(UdpTest, OpeningAPortInUseReportsAndStaysClosed) {
  Peer holder;
  udp.LocalPort = holder.port();
  udp.Open();
  // Exactly one error, EADDRINUSE, because the holder already has the port bound.
  EXPECT_EQ(errors, std::vector<std::int32_t>{EADDRINUSE});
  EXPECT_EQ(udp.Socket, -1);
  EXPECT_FALSE(udp.Ready);
  // Running the loop for 50 ms gives any stray notification time to arrive; the endpoint still
  // never becomes ready.
  SpinUntil([] { return false; }, 50);
  EXPECT_EQ(udp.SendText("x"), 0);
}

TEST_F(UdpTest, OptionsOnAClosedEndpointAndRoundTrips) {
  // The values a closed endpoint reports: Broadcast off, Route on, and -1 for both buffer sizes.
  EXPECT_FALSE(udp.Options.Broadcast());
  EXPECT_TRUE(udp.Options.Route());
  EXPECT_EQ(udp.Options.SendBufSize(), -1);
  EXPECT_EQ(udp.Options.RecvBufSize(), -1);
  udp.Options.SetBroadcast(true);  // ignored while closed
  EXPECT_FALSE(udp.Options.Broadcast());

  OpenReady();
  udp.Options.SetBroadcast(true);
  EXPECT_TRUE(udp.Options.Broadcast());
  udp.Options.SetRoute(false);
  EXPECT_FALSE(udp.Options.Route());
  udp.Options.SetRoute(true);
  EXPECT_TRUE(udp.Options.Route());
  udp.Options.SetSendBufSize(32768);
  // The kernel may report more than was asked for, so only a lower bound is checked.
  EXPECT_GE(udp.Options.SendBufSize(), 32768);
  udp.Options.SetRecvBufSize(32768);
  EXPECT_GE(udp.Options.RecvBufSize(), 32768);

  udp.Close();
  // After Close, the options read back as they did before Open.
  EXPECT_EQ(udp.Options.RecvBufSize(), -1);
  EXPECT_FALSE(udp.Ready);
}

TEST_F(UdpTest, CloseFromInsideTheHandlerThenReopen) {
  OpenReady();
  Peer peer;
  udp.OnDataReceived = [this](UdpEndpoint& self, const std::string& data, const std::string&, std::int32_t) {
    received.push_back({data, {}, 0});
    // Closing inside the handler means the second queued datagram is never read.
    self.Close();
  };
  peer.SendTo(udp.BoundPort(), "one");
  peer.SendTo(udp.BoundPort(), "two");
  ASSERT_TRUE(SpinUntil([this] { return !received.empty(); }));
  // This waits 100 ms so that a second delivery, if there were one, would have time to show.
  SpinUntil([] { return false; }, 100);
  EXPECT_EQ(received.size(), 1u);  // closed: the second is never read
  // The same object opens again after a Close made inside its own handler, without any error.
  OpenReady();
  EXPECT_TRUE(errors.empty());
}

// Carried in each payload: its length and a checksum of the rest, so a damaged datagram shows.
std::uint32_t Checksum(std::string_view bytes) {
  // FNV-1a: the standard 32-bit offset basis and prime, applied to each byte.
  std::uint32_t sum = 2166136261u;
  for (unsigned char c : bytes) sum = (sum ^ c) * 16777619u;
  return sum;
}

TEST_F(UdpTest, BurstOfRandomDatagramsFromAnotherThreadArrivesIntact) {
  OpenReady();
  // 8 << 20 is 8388608 bytes, room for much of the burst; the kernel may cap it lower.
  udp.Options.SetRecvBufSize(8 << 20);
  const std::uint16_t port = udp.BoundPort();
#ifdef __SANITIZE_ADDRESS__
  // Fewer datagrams under AddressSanitizer, where each one costs more time.
  constexpr int kCount = 2000;
#else
  constexpr int kCount = 10000;
#endif
  int intact = 0;
  int damaged = 0;
  udp.OnDataReceived = [&](UdpEndpoint&, const std::string& data, const std::string&, std::int32_t) {
    // Fewer than 8 bytes cannot even hold the length and checksum header.
    if (data.size() < 8) {
      ++damaged;
      return;
    }
    std::uint32_t length, sum;
    // The header is the length, then the checksum, both in host byte order; the sender runs on the
    // same host and writes them with memcpy too.
    std::memcpy(&length, data.data(), 4);
    std::memcpy(&sum, data.data() + 4, 4);
    if (length == data.size() && sum == Checksum(std::string_view(data).substr(8)))
      ++intact;
    else
      ++damaged;
  };
  std::atomic<bool> finished{false};
  std::thread sender([&] {
    Peer peer;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> size(8, 65507);
    std::string payload;
    for (int i = 0; i < kCount; ++i) {
      // Every tenth datagram is 8 to 65507 bytes, the largest UDP payload over IPv4. The rest are
      // size % 512 + 8, which gives 8 to 519 bytes.
      payload.resize(static_cast<std::size_t>(i % 10 == 0 ? size(random) : size(random) % 512 + 8));
      // The engine gives 32-bit values, and the cast keeps only the low byte.
      for (std::size_t b = 8; b < payload.size(); ++b) payload[b] = static_cast<char>(random());
      const std::uint32_t length = static_cast<std::uint32_t>(payload.size());
      const std::uint32_t sum = Checksum(std::string_view(payload).substr(8));
      std::memcpy(payload.data(), &length, 4);
      std::memcpy(payload.data() + 4, &sum, 4);
      peer.SendTo(port, payload);
      // A 200 µs pause every 64 sends (at i = 0, 64, 128 and so on) gives the receiving side time
      // to drain its buffer.
      if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The main thread reads this while the sender writes it, hence the atomic.
    finished = true;
  });
  int last = -1;
  SpinUntil(
      [&] {
        // While the sender is still running, returning false keeps SpinUntil processing events.
        if (!finished) return false;
        // Done once nothing more has come for a while after the sender stopped.
        const int now = intact + damaged;
        // last starts at -1, so the first check never ends the wait; it ends only after a full
        // turn of up to 100 ms brings no new datagram.
        if (now == last) return true;
        last = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        return false;
      },
      60000);
  // If the 60 s limit ended the spin first, join still waits for the sender to finish its loop.
  sender.join();
  EXPECT_EQ(damaged, 0);
  EXPECT_GT(intact, kCount / 2);  // loopback drops only what overflows the receive buffer
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace qova
