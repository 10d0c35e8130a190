/*
 * Runs the real bot as a child process in a fresh folder under /tmp, set up with copies of the
 * given scripts and their Scripts.list, an empty skin list and an ini naming a free loopback port.
 * Start builds that folder, opens the test's own loopback socket, forks and execs the bot with
 * --headless --dir, then polls until the bot holds its port. Send and Receive then exchange
 * datagrams with the bot over that socket, and Log reads the bot's standard output and error from
 * bot.log. Stop, also run by the destructor, ends the bot, closes the socket and deletes the
 * folder.
 */
#include "tools/chattest/bot_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace qova::chattest {
namespace {

namespace fs = std::filesystem;

sockaddr_in Loopback(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A UDP port on loopback that nobody holds at this moment.
unsigned short FreePort() {
  // Binding port 0 makes the kernel pick an unused port, read back with getsockname; the probe is
  // closed at once so the bot can bind that port. 0 means failure, which Start reports.
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return 0;
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  unsigned short port = 0;
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(probe);
  return port;
}

// Truncates any earlier content; false when the file cannot be opened or written.
bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace

BotSession::~BotSession() { Stop(); }

// On failure partway, whatever was already made (folder, socket) stays recorded in the members,
// and Stop or the destructor removes it.
bool BotSession::Start(const std::string& botProgram, const std::vector<std::string>& scripts, std::string& error) {
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/qova-chat.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return false;
  }
  folder_ = pattern;
  const fs::path folder(folder_);
  std::error_code failure;
  // Errors here are not checked on their own; a folder that could not be made shows up as a failed
  // copy or write below.
  fs::create_directories(folder / "Scripts", failure);
  // Without a skin list the bot logs that it has none; a test's log keeps to the scripts.
  fs::create_directories(folder / "Skins", failure);
  WriteFile(folder / "Skins" / "SkinList.txt", "");
  std::string list;
  for (const std::string& script : scripts) {
    // Only the file name is kept, so Scripts.list names each script relative to the Scripts
    // folder, in the order given.
    const fs::path name = fs::path(script).filename();
    if (!fs::copy_file(script, folder / "Scripts" / name, fs::copy_options::overwrite_existing, failure)) {
      error = "cannot copy " + script + ": " + failure.message();
      return false;
    }
    list += name.string() + "\r\n";
  }
  // Chosen before the ini is written, since the ini tells the bot which port to listen on.
  botPort_ = FreePort();
  if (botPort_ == 0 || !WriteFile(folder / "Scripts" / "Scripts.list", list) ||
      !WriteFile(folder / "vedIriver.ini", "[main]\r\nport=" + std::to_string(botPort_) + "\r\n")) {
    error = "cannot set up the bot's folder " + folder_;
    return false;
  }

  // Every socket here has SOCK_CLOEXEC, so the bot does not inherit it across exec.
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in own = Loopback(0);
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
    error = std::string("cannot open a loopback socket: ") + std::strerror(errno);
    return false;
  }

  // Built before fork so the child only opens a ready path.
  const std::string logPath = (folder / "bot.log").string();
  bot_ = ::fork();
  if (bot_ < 0) {
    error = std::string("cannot start the bot: ") + std::strerror(errno);
    return false;
  }
  if (bot_ == 0) {
    // The bot's standard output and error go to bot.log, which Log reads later.
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::execlp(botProgram.c_str(), botProgram.c_str(), "--headless", "--dir", folder_.c_str(),
             static_cast<char*>(nullptr));
    // Reached only when exec failed; _exit leaves the child without running the parent's
    // destructors or exit handlers, and 127 is the usual status for a program that could not be
    // run.
    std::fprintf(stderr, "cannot run %s: %s\n", botProgram.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  // The bot listens once its port is taken; it may take a moment to load.
  for (int i = 0; i < 1000; ++i) {
    if (BotListens()) return true;
    int status = 0;
    // WNOHANG reaps a bot that already ended without blocking; bot_ is reset so that Stop does not
    // signal a process id that was already reaped.
    if (::waitpid(bot_, &status, WNOHANG) == bot_) {
      bot_ = -1;
      error = "the bot ended before it listened:\n" + Log();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  error = "the bot did not listen on port " + std::to_string(botPort_) + " within 10 seconds";
  return false;
}

// The bot counts as listening once binding its port fails with EADDRINUSE; a probe socket that
// could not be made fails with another error and reads as not listening.
bool BotSession::BotListens() const {
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(botPort_);
  const bool taken = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
  ::close(probe);
  return taken;
}

// True only when the whole datagram went out in one call.
bool BotSession::Send(const std::string& datagram) {
  const sockaddr_in bot = Loopback(botPort_);
  return ::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&bot),
                  sizeof bot) == static_cast<ssize_t>(datagram.size());
}

// Returns the first datagram that reaches the socket from any sender. An interrupted poll retries
// with the time that is left; a timeout of 0 checks once without waiting.
std::optional<std::string> BotSession::Receive(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{socket_, POLLIN, 0};
    // A deadline already past becomes a poll of 0 ms instead of a negative timeout, which poll
    // would treat as waiting forever.
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    std::string datagram(65536, '\0');
    const ssize_t got = ::recv(socket_, datagram.data(), datagram.size(), 0);
    if (got < 0) return std::nullopt;
    datagram.resize(static_cast<std::size_t>(got));
    return datagram;
  }
}

// Read whole each time it is called; gives an empty string when the file cannot be opened.
std::string BotSession::Log() const {
  std::ifstream in(fs::path(folder_) / "bot.log", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Can be called more than once: each part resets its member, so a second call finds nothing left
// to do.
void BotSession::Stop() {
  if (bot_ > 0) {
    ::kill(bot_, SIGTERM);
    int status = 0;
    bool ended = false;
    // The bot gets about 3 seconds (300 rounds of 10 ms) to end after SIGTERM before it is killed.
    for (int i = 0; i < 300 && !ended; ++i) {
      ended = ::waitpid(bot_, &status, WNOHANG) == bot_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      ::kill(bot_, SIGKILL);
      ::waitpid(bot_, &status, 0);
    }
    bot_ = -1;
  }
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  if (!folder_.empty()) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    folder_.clear();
  }
}

}  // namespace qova::chattest
