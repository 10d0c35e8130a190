// chatsim: a chat server stand-in. Sends event datagrams to the bot and shows the command datagrams the
// bot sends back, decoded into the host function calls that made them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/cp1251.h"
#include "tools/chatsim/command_decoder.h"
#include "host/command_line.h"
#include "tools/common/hex_bytes.h"

namespace {

// The port chatsim sends from unless told otherwise. The bot sends its chat commands to the first sender
// it hears and keeps that address, so every run of chatsim must send from the same port to be heard back.
constexpr unsigned short kDefaultPort = 16781;

// The help text printed by the command line; kNotes below is added after the options as the
// epilogue, so the two read as one page.
constexpr const char* kDescription =
    "Plays the chat server for a bot: sends each TEXT (or --hex bytes) as one event datagram to the bot,\n"
    "in the order given, then prints every command datagram the bot sends back. Without a TEXT or --hex\n"
    "it sends one datagram per line read from standard input (an empty line is an empty datagram) and\n"
    "prints replies as they arrive. Texts in UTF-8 are sent in CP1251, as the bot's scripts expect.\n";

// The port, the reply layout and the exit statuses quoted here follow kDefaultPort, what Receive
// prints and what Run and main return, so a change to any of those must be made here too.
constexpr const char* kNotes =
    "The bot sends its chat commands to the first sender it heard since it started, so chatsim sends from\n"
    "the same port (16781) on every run; a bot that first heard another port answers there, not here.\n"
    "Each reply is printed on standard output as two lines:\n"
    "  <- 127.0.0.1:16780 mes ch=\"main\" text=\"hi\"\n"
    "     32 00 00 00 04 00 00 00 6D 61 69 6E 02 00 00 00 68 69\n"
    "Texts are shown in UTF-8, control bytes as \\xNN. A datagram that is no known command is shown as\n"
    "'unknown command code N' or 'malformed ...' with its bytes. When no reply comes within the wait,\n"
    "chatsim says so on standard error.\n"
    "Exit status: 0 on success, 1 when a send failed or --count replies did not arrive, 2 for a usage\n"
    "error or a socket that cannot be opened.\n";

// Filled by ParseArguments. datagrams holds every TEXT (already in CP1251) and every --hex in the
// order given, which is the order Run sends them; hexTexts keeps only the TEXT operands as typed,
// for --decode.
struct Options {
  std::string botHost = "127.0.0.1";
  std::string botPort = "16780";
  unsigned short port = kDefaultPort;
  // Measured from the last send, not from the start: with 2 and a last datagram sent at time T,
  // replies are awaited until T plus 2 s.
  double waitSeconds = 2;
  // -1 means no count was asked for, so CountReached never stops the wait early and no shortfall
  // is reported.
  long count = -1;
  std::vector<std::string> datagrams;
  bool decode = false;
  std::vector<std::string> hexTexts;  // --decode arguments
  // Lets ParseArguments refuse --hex together with --decode, because Decode reads only hexTexts
  // and would silently drop the --hex bytes.
  bool hexGiven = false;
};

// Accepts only a decimal number that fills the whole text and lies in [low, high]: "80" gives 80,
// while "", "8x", a value out of range or one that overflows long (strtol sets errno) give false
// and leave out untouched.
bool ParseNumber(const std::string& text, long low, long high, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

// Text that passes the UTF-8 check is converted; any other bytes are sent exactly as given.
std::string ToCp1251(const std::string& typed) {
  return qova::LooksLikeUtf8(typed) ? qova::Utf8ToCp1251(typed) : typed;
}

// Empty to go on, or the exit status to leave with.
std::optional<int> ParseArguments(int argc, char** argv, Options& options) {
  // Two usage forms: the network mode, and --decode, which never opens a socket.
  qova::CommandLine commandLine("chatsim",
                                {"[--bot HOST:PORT] [--port N] [--wait SECONDS] [--count N] [--hex HEX | TEXT]...",
                                 "--decode [HEX]..."},
                                kDescription);
  commandLine
      .Option("--bot", "HOST:PORT", "where the bot listens (default 127.0.0.1:16780)",
              [&](const std::string& value) -> std::string {
                // The last colon splits host from port, so the host part may itself hold colons,
                // and a colon in first place is refused because it leaves an empty host. Example:
                // "localhost:16780" gives host "localhost" and port "16780".
                const std::size_t colon = value.rfind(':');
                long port;
                if (colon == std::string::npos || colon == 0 ||
                    !ParseNumber(value.substr(colon + 1), 1, 65535, port))
                  return "--bot takes HOST:PORT with a port from 1 to 65535, got '" + value + "'";
                // The port is kept as text because Open hands it to getaddrinfo as the service
                // name.
                options.botHost = value.substr(0, colon);
                options.botPort = value.substr(colon + 1);
                return {};
              })
      .Option("--port", "N",
              "the local port to send from and listen on (default 16781, the same on\n"
              "every run; 0: any free port). The port is printed on standard error",
              [&](const std::string& value) -> std::string {
                long port;
                if (!ParseNumber(value, 0, 65535, port)) return "--port takes a number from 0 to 65535";
                // 0 lets bind pick any free port; Open reads back and prints the port actually
                // bound.
                options.port = static_cast<unsigned short>(port);
                return {};
              })
      .Option("--hex", "HEX", "a datagram given as pairs of hexadecimal digits, blanks allowed",
              [&](const std::string& value) -> std::string {
                // Bytes given in hexadecimal are sent exactly as parsed, with no CP1251
                // conversion.
                std::string bytes;
                if (!qova::ParseHexBytes(value, bytes))
                  return "--hex takes pairs of hexadecimal digits, got '" + value + "'";
                options.datagrams.push_back(bytes);
                options.hexGiven = true;
                return {};
              })
      .Option("--wait", "SECONDS", "how long to listen for replies after the last datagram is sent\n(default 2)",
              [&](const std::string& value) -> std::string {
                char* end = nullptr;
                // The negated comparison also refuses "nan", which strtod reads as NaN and for
                // which every comparison is false.
                options.waitSeconds = std::strtod(value.c_str(), &end);
                if (value.empty() || *end != '\0' || !(options.waitSeconds >= 0) || options.waitSeconds > 86400)
                  return "--wait takes a number of seconds from 0 to 86400, got '" + value + "'";
                return {};
              })
      .Option("--count", "N", "stop once N replies have arrived; fewer by the end of the wait is a\nfailure",
              [&](const std::string& value) -> std::string {
                // With 0 the reply count is reached at once, so Run sends the datagrams and ends
                // without listening.
                if (!ParseNumber(value, 0, 1000000, options.count)) return "--count takes a number from 0 to 1000000";
                return {};
              })
      .Flag("--decode",
            "no network: decode each HEX argument, or each line of standard input, as\n"
            "a command datagram and print one line for it. A leading '->' is skipped,\n"
            "so what qovarun writes to standard error can be piped in (qovarun\n"
            "--decode does the same itself). Lines that are not hexadecimal are passed\n"
            "through unchanged",
            [&] { options.decode = true; })
      .Operands([&](const std::string& text) {
        // Each TEXT is kept twice: as typed, for --decode, and converted, for sending.
        options.hexTexts.push_back(text);
        options.datagrams.push_back(ToCp1251(text));
        return std::string();
      })
      .Epilogue(kNotes);
  // A status from Parse ends the program with that status; an empty result goes on.
  if (const auto status = commandLine.Parse(argc, argv)) return status;
  // Refused here rather than in the --hex handler because the options may come in any order.
  if (options.decode && options.hexGiven) return commandLine.UsageError("--decode takes hexadecimal texts only, not --hex");
  return std::nullopt;
}

// One line per datagram given in hexadecimal; other lines pass through so that a mixed log stays whole.
void DecodeLine(const std::string& line) {
  // A CRLF line end and a leading "->" are dropped before parsing, so "-> 32 00 00 00" decodes as
  // the four bytes. Any line that is not hexadecimal is echoed as it came, including its carriage
  // return.
  std::string_view hex = line;
  if (!hex.empty() && hex.back() == '\r') hex.remove_suffix(1);
  if (hex.substr(0, 2) == "->") hex.remove_prefix(2);
  std::string bytes;
  // A line of only blanks is echoed rather than decoded as an empty datagram.
  if (hex.find_first_not_of(" \t") == std::string_view::npos || !qova::ParseHexBytes(hex, bytes))
    std::cout << line << '\n';
  else
    std::cout << qova::chatsim::DescribeCommand(qova::chatsim::DecodeCommand(bytes)) << '\n';
}

// Hexadecimal operands, when given, replace standard input, which is then not read at all. Always
// ends with 0, since an undecodable line is still printed as a description.
int Decode(const Options& options) {
  if (options.hexTexts.empty())
    for (std::string line; std::getline(std::cin, line);) DecodeLine(line);
  for (const std::string& text : options.hexTexts) DecodeLine(text);
  return 0;
}

// Open must succeed before Run. One socket both sends and receives, so the bot's replies come back
// to the port it heard. options_ is a reference, so the Options must outlive the Simulator.
class Simulator {
 public:
  explicit Simulator(const Options& options) : options_(options) {}
  // The socket stays -1 until Open creates it, so a Simulator that never opened closes nothing.
  ~Simulator() {
    if (socket_ >= 0) ::close(socket_);
  }

  // False with a message on standard error when the socket cannot be opened or the bot not resolved.
  bool Open() {
    // Only IPv4 is asked for, so bot_ below is always a sockaddr_in.
    addrinfo hints{};
    hints.ai_family = AF_INET;  // the bot listens on IPv4
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(options_.botHost.c_str(), options_.botPort.c_str(), &hints, &found);
    if (rc != 0) {
      std::cerr << "chatsim: cannot resolve " << options_.botHost << ": " << ::gai_strerror(rc) << '\n';
      return false;
    }
    // Only the first address found is used.
    std::memcpy(&bot_, found->ai_addr, sizeof bot_);
    ::freeaddrinfo(found);

    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket_ < 0) return Fail("cannot open a UDP socket");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(options_.port);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      // errno is read before Fail writes to standard error, so the EADDRINUSE hint still reflects
      // the bind failure.
      const bool taken = errno == EADDRINUSE;
      Fail("cannot bind port " + std::to_string(options_.port));
      if (taken) std::cerr << "chatsim: is another chatsim running? --port chooses another port\n";
      return false;
    }
    // With --port 0, getsockname reports the port the kernel chose, which the "no reply" hint in
    // Run names.
    socklen_t size = sizeof local;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &size);
    port_ = ntohs(local.sin_port);
    // Flushed so that the port appears before any reply printed on standard output.
    std::cerr << "chatsim: port " << port_ << ", bot at " << options_.botHost << ':'
              << options_.botPort << std::endl;
    return true;
  }

  // Sends every datagram from the command line, or talks through standard input when there are
  // none, then listens until the wait after the last send ends or the reply count is reached.
  // Returns 1 when a send failed or too few replies came, else 0.
  int Run() {
    for (const std::string& datagram : options_.datagrams) Send(datagram);
    if (options_.datagrams.empty()) ReadStandardInput();
    // lastSend_ starts at construction time, so with nothing ever sent the wait counts from there.
    const auto deadline = lastSend_ + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(options_.waitSeconds));
    while (!CountReached()) {
      // Truncated to whole milliseconds: less than 1 ms left ends the loop.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd fd{socket_, POLLIN, 0};
      // A poll timeout or an interrupted poll simply goes round again and recomputes the time
      // left.
      if (::poll(&fd, 1, static_cast<int>(left.count())) > 0) Receive();
    }
    int status = sendFailed_ ? 1 : 0;
    if (options_.count >= 0 && replies_ < options_.count) {
      std::cerr << "chatsim: " << replies_ << " of " << options_.count << " replies arrived\n";
      status = 1;
    }
    // Printed whenever the wait was nonzero and nothing came, whatever --count asked.
    if (replies_ == 0 && options_.waitSeconds > 0) {
      std::cerr << "chatsim: no reply within " << options_.waitSeconds << " s. The bot answers only the first "
                << "sender it heard since it started: if that was not port " << port_
                << ", restart the bot or send from that port with --port\n";
    }
    return status;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Always returns false so that Open can return Fail(...) directly; errno must still hold the
  // failed call's error when it is called.
  bool Fail(const std::string& what) {
    std::cerr << "chatsim: " << what << ": " << std::strerror(errno) << '\n';
    return false;
  }

  bool CountReached() const { return options_.count >= 0 && replies_ >= options_.count; }

  void Send(const std::string& datagram) {
    // Set before sending, so a failed send also moves the wait forward.
    lastSend_ = Clock::now();
    if (::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&bot_),
                 sizeof bot_) < 0) {
      Fail("send to " + options_.botHost + ':' + options_.botPort + " failed");
      // A failed send only changes the exit status; the remaining datagrams are still sent.
      sendFailed_ = true;
    }
  }

  // Lines are sent as they are typed and replies shown as they come, so a person can talk to the bot.
  void ReadStandardInput() {
    // Holds bytes read after the last newline until the rest of their line arrives.
    std::string pending;
    bool open = true;
    while (open && !CountReached()) {
      // Standard input and the socket are polled together so that replies are printed while the
      // program waits for typing; -1 waits with no timeout.
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {socket_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // The socket is read first, so a reply that is already waiting is printed before the next
      // line goes out.
      if (fds[1].revents != 0) Receive();
      if (fds[0].revents & POLLNVAL) break;  // no input at all: as at end of file
      // POLLHUP and POLLERR lead to a read that returns 0 or fails, which ends the input.
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At end of file or on a read error, a last line with no newline is still sent.
        if (n <= 0) {
          open = false;
          if (!pending.empty()) SendLine(pending);
        } else {
          pending.append(buffer, static_cast<std::size_t>(n));
          // Every complete line goes out as its own datagram: pending "hi\nyo" sends "hi" and
          // keeps "yo"; a bare "\n" sends an empty datagram.
          for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            SendLine(pending.substr(0, eol));
            pending.erase(0, eol + 1);
          }
        }
      }
    }
  }

  // The carriage return of a CRLF line is not part of the datagram.
  void SendLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Send(ToCp1251(line));
  }

  void Receive() {
    // 65536 bytes hold any UDP datagram, so none is cut short.
    std::string buffer(65536, '\0');
    sockaddr_in from{};
    socklen_t size = sizeof from;
    // MSG_DONTWAIT keeps the call from blocking when poll woke for an error and no datagram is
    // waiting.
    const ssize_t n = ::recvfrom(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &size);
    // Called on any poll event: an ICMP "port unreachable" from an earlier send can surface here as an
    // error, and then there is nothing to read and no reply to count.
    if (n < 0) return;
    // Trimmed to the bytes received, so the decoder sees exactly the datagram; an empty datagram
    // is still shown and counted.
    buffer.resize(static_cast<std::size_t>(n));
    // "?" stays when inet_ntop cannot format the address.
    char address[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    // Flushed at once, so each reply shows up as soon as it arrives even when the output goes to a
    // pipe.
    std::cout << "<- " << address << ':' << ntohs(from.sin_port) << ' '
              << qova::chatsim::DescribeCommand(qova::chatsim::DecodeCommand(buffer)) << "\n   "
              << qova::chatsim::HexBytes(buffer) << std::endl;
    // Every datagram counts towards --count, whatever sender it came from and whether it decoded
    // or not.
    ++replies_;
  }

  const Options& options_;
  int socket_ = -1;
  unsigned short port_ = 0;
  sockaddr_in bot_{};
  // Starts at construction and is moved forward by every Send; Run's deadline is derived from it.
  Clock::time_point lastSend_ = Clock::now();
  long replies_ = 0;
  bool sendFailed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = ParseArguments(argc, argv, options)) return *status;
  // --decode never opens a socket, so it needs no port or bot.
  if (options.decode) return Decode(options);
  // With standard input closed, the socket would take descriptor 0 and be read as input.
  if (::fcntl(STDIN_FILENO, F_GETFD) < 0) ::open("/dev/null", O_RDONLY);
  Simulator simulator(options);
  // 2 also covers an unresolvable bot host or a port that cannot be bound.
  if (!simulator.Open()) return 2;
  return simulator.Run();
}
