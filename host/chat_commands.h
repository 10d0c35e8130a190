// Building the chat server's command datagrams from their rows (chat_command_layouts.h) and sending them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "host/chat_command_layouts.h"
#include "host/datagram_sender.h"

namespace qova {

namespace chat {

// One argument of a chat host function: an integer or a text (CP1251 bytes, zeros included).
struct Argument {
  Argument(std::int32_t value) : number(value) {}
  Argument(std::string_view value) : text(value) {}
  Argument(const char* value) : text(value) {}
  Argument(const std::string& value) : text(value) {}

  std::int32_t number = 0;
  std::string_view text;
};

// The exact bytes of `command` for the host function's arguments, in the order of its declaration.
std::string Build(const Command& command, std::span<const Argument> arguments);
// The same for the command that the host function `name` sends (as in kCommands); for tests and tools,
// which name commands as scripts do. Throws std::invalid_argument for a name without a row.
std::string Build(std::string_view name, std::initializer_list<Argument> arguments);

}  // namespace chat

// Builds, pauses as the command's row says, and hands to the sender.
class ChatCommands {
 public:
  using Pause = std::function<void(std::chrono::milliseconds)>;

  // `pause` defaults to sleeping the calling thread.
  explicit ChatCommands(DatagramSender& sender, Pause pause = {});

  void Send(const chat::Command& command, std::span<const chat::Argument> arguments);
  void Send(std::string_view name, std::initializer_list<chat::Argument> arguments);

 private:
  DatagramSender& sender_;
  Pause pause_;
};

}  // namespace qova
