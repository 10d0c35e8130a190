// Datagrams fired at the headless bot over loopback, with ten listed typical scripts that each answer
// every event with three chat commands: events per second through the real program (receive, dispatch,
// compile, run, reply), every reply of an event received before the next is sent, and the bot's
// resident memory when idle and under that load.
//
// The client stands in for the chat server. Where the server runs on another machine the bot's send
// costs the bot nothing of the receiver's wake-up; on one machine it does, so BM_DatagramPath's client is
// placed where it perturbs the bot least: on the bot's core at idle priority, taking only the time the
// bot does not want (between an event's last reply and the next datagram), and it takes every reply
// that has arrived in one call. BM_DatagramPathClientAnywhere leaves both processes to the scheduler: a client
// woken on the other core for each reply, and sometimes on the bot's own, preempting it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/engine/bench_scripts.h"

namespace qova::bench {
namespace {

constexpr int kScripts = 10;
// The typical script answers the chat message "!roll 20" once in each of its three rounds.
constexpr int kRepliesPerScript = 3;
constexpr int kRepliesPerEvent = kScripts * kRepliesPerScript;

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Resident memory of a process, in kB.
double ResidentKb(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  return 0;
}

enum class ClientPlacement {
  kBesideBot,  // on the bot's core, at idle priority
  kAnywhere,   // wherever the scheduler puts it, at the bot's priority
};

// Puts the calling thread and the bot on the core the caller runs on now, the caller at idle priority,
// for as long as it lives; then the caller goes back as it was (the bot is ended right after).
class ClientBesideBot {
 public:
  explicit ClientBesideBot(pid_t bot) {
    sched_getaffinity(0, sizeof affinity_, &affinity_);
    policy_ = sched_getscheduler(0);
    sched_getparam(0, &param_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(bot, sizeof one, &one);
    sched_setaffinity(0, sizeof one, &one);
    const sched_param idle{};
    sched_setscheduler(0, SCHED_IDLE, &idle);
  }
  ~ClientBesideBot() {
    // Leaving idle priority takes privilege (root here); without it, every later bot would start at idle
    // priority too, and its figures would mean nothing.
    if (sched_setscheduler(0, policy_, &param_) != 0)
      std::fprintf(stderr, "cannot leave idle priority: later figures are not comparable\n");
    sched_setaffinity(0, sizeof affinity_, &affinity_);
  }
  ClientBesideBot(const ClientBesideBot&) = delete;
  ClientBesideBot& operator=(const ClientBesideBot&) = delete;

 private:
  cpu_set_t affinity_{};
  int policy_ = SCHED_OTHER;
  sched_param param_{};
};

class BotUnderTest {
 public:
  explicit BotUnderTest(ClientPlacement placement) {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self = Loopback(0);
    bind(socket_, reinterpret_cast<sockaddr*>(&self), sizeof self);
    timeval timeout{2, 0};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The bot's port: one the kernel has just handed out and taken back.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(0);
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    close(probe);

    QDir(dir_.path()).mkpath("Scripts");
    std::string list;
    for (int i = 0; i < kScripts; ++i) {
      const std::string name = "typical" + std::to_string(i) + ".pas";
      std::ofstream(dir_.filePath(QString::fromStdString("Scripts/" + name)).toStdString(), std::ios::binary)
          << TypicalBotScript();
      list += name + "\r\n";
    }
    std::ofstream(dir_.filePath("Scripts/Scripts.list").toStdString(), std::ios::binary) << list;
    std::ofstream(dir_.filePath("vedIriver.ini").toStdString(), std::ios::binary)
        << "[main]\r\nport=" << port_ << "\r\n";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    bot_.setProcessEnvironment(env);
    bot_.setStandardOutputFile(QProcess::nullDevice());
    // QOVABOT names another build of the bot to measure, such as the one before a change.
    const QString program = qEnvironmentVariableIsSet("QOVABOT") ? qEnvironmentVariable("QOVABOT") : QOVABOT_PATH;
    bot_.start(program, {"--headless", "--dir", dir_.path()});
    bot_.waitForStarted();
    // The first datagram that is answered tells the bot where the server is, and that it is up.
    for (int i = 0; i < 50 && Event() != 0; ++i) usleep(100000);
    if (placement == ClientPlacement::kBesideBot) placed_ = std::make_unique<ClientBesideBot>(bot_.processId());
  }
  ~BotUnderTest() {
    placed_.reset();
    bot_.terminate();
    bot_.waitForFinished(10000);
    close(socket_);
  }

  // One event: a chat message sent, every answer of every script received. The count of answers that
  // did not come; those that come late are thrown away, so that they cannot stand in for a later
  // event's answers.
  int Event() {
    static const std::string event = TypicalBotEvent();
    const sockaddr_in to = Loopback(port_);
    sendto(socket_, event.data(), event.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    int received = 0;
    while (received < kRepliesPerEvent) {
      // Waits for one reply at most, then takes every one that is there.
      const int got = recvmmsg(socket_, replies_.headers, static_cast<unsigned>(kRepliesPerEvent - received),
                               MSG_WAITFORONE, nullptr);
      if (got > 0) {
        received += got;
        continue;
      }
      usleep(200000);
      while (recv(socket_, replies_.buffers[0], sizeof replies_.buffers[0], MSG_DONTWAIT) >= 0) {
      }
      return kRepliesPerEvent - received;
    }
    return 0;
  }
  double Resident() const { return ResidentKb(bot_.processId()); }

 private:
  QTemporaryDir dir_;
  QProcess bot_;
  int socket_ = -1;
  std::uint16_t port_ = 0;
  std::unique_ptr<ClientBesideBot> placed_;
  // Room for every reply of one event.
  struct Replies {
    Replies() {
      for (int i = 0; i < kRepliesPerEvent; ++i) {
        vectors[i] = {buffers[i], sizeof buffers[i]};
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
      }
    }
    char buffers[kRepliesPerEvent][2048];
    iovec vectors[kRepliesPerEvent];
    mmsghdr headers[kRepliesPerEvent] = {};
  } replies_;
};

void MeasureDatagramPath(benchmark::State& state, ClientPlacement placement) {
  BotUnderTest bot(placement);
  const double idle = bot.Resident();
  std::int64_t lost = 0;
  for (auto _ : state) lost += bot.Event();
  state.SetItemsProcessed(state.iterations());
  state.counters["events_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["idle_rss_kB"] = idle;
  state.counters["loaded_rss_kB"] = bot.Resident();
  state.counters["replies_per_event"] = kRepliesPerEvent;
  state.counters["lost_replies"] = static_cast<double>(lost);
}

// First, while the client still has the priority it started with (see ClientBesideBot).
void BM_DatagramPathClientAnywhere(benchmark::State& state) {
  MeasureDatagramPath(state, ClientPlacement::kAnywhere);
}
BENCHMARK(BM_DatagramPathClientAnywhere)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_DatagramPath(benchmark::State& state) {
  MeasureDatagramPath(state, ClientPlacement::kBesideBot);
}
BENCHMARK(BM_DatagramPath)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace
}  // namespace qova::bench

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
