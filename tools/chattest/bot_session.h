// The real bot, started headless in a temporary folder of its own with the scripts a conversation names,
// and a loopback socket that plays the chat server for it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qova::chattest {

class BotSession {
 public:
  BotSession() = default;
  ~BotSession();
  BotSession(const BotSession&) = delete;
  BotSession& operator=(const BotSession&) = delete;

  // False with `error` when the folder, the socket or the bot cannot be set up, or the bot does not
  // start listening within a few seconds.
  bool Start(const std::string& botProgram, const std::vector<std::string>& scripts, std::string& error);
  bool Send(const std::string& datagram);
  // The next datagram from the bot, or nothing within `seconds`.
  std::optional<std::string> Receive(double seconds);
  // The bot's log so far (UTF-8), for a report when something went wrong.
  std::string Log() const;
  // Stops the bot (SIGTERM, then SIGKILL) and removes the folder.
  void Stop();

 private:
  bool BotListens() const;

  std::string folder_;
  pid_t bot_ = -1;
  int socket_ = -1;
  unsigned short botPort_ = 0;
};

}  // namespace qova::chattest
