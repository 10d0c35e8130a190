#include "host/chat_commands.h"

#include <stdexcept>
#include <thread>

namespace qova {
namespace chat {
namespace {

// Four bytes, least significant first, as IntToHexInv lays them out.
void AppendU32(std::string& bytes, std::uint32_t value) {
  const char le[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                      static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
  bytes.append(le, 4);
}

const Command& Named(std::string_view name) {
  const Command* command = FindCommand(name);
  if (command == nullptr) throw std::invalid_argument("no chat command " + std::string(name));
  return *command;
}

}  // namespace

std::string Build(const Command& command, std::span<const Argument> arguments) {
  std::string bytes;
  // Made once at its full size: a command is sent on nearly every event.
  std::size_t size = 4;
  for (const Field& field : command) {
    size += field.kind == FieldKind::kRest ? 0 : 4;
    if ((field.kind == FieldKind::kCounted || field.kind == FieldKind::kRest) && field.argument < arguments.size())
      size += arguments[field.argument].text.size();
  }
  bytes.reserve(size);
  AppendU32(bytes, command.code);
  for (const Field& field : command) {
    const Argument none(0);
    const Argument& argument = field.argument < arguments.size() ? arguments[field.argument] : none;
    switch (field.kind) {
      case FieldKind::kInt:
        AppendU32(bytes, static_cast<std::uint32_t>(argument.number));
        break;
      case FieldKind::kCounted:
        // Lengths are 32-bit on the wire; a text that long cannot travel in a datagram anyway, and the
        // send then fails as any oversized datagram does.
        AppendU32(bytes, static_cast<std::uint32_t>(argument.text.size()));
        bytes += argument.text;
        break;
      case FieldKind::kRest:
        bytes += argument.text;
        break;
      case FieldKind::kFixed:
        AppendU32(bytes, field.fixed);
        break;
    }
  }
  return bytes;
}

std::string Build(std::string_view name, std::initializer_list<Argument> arguments) {
  return Build(Named(name), std::span<const Argument>(arguments.begin(), arguments.size()));
}

}  // namespace chat

ChatCommands::ChatCommands(DatagramSender& sender, Pause pause) : sender_(sender), pause_(std::move(pause)) {
  if (!pause_) pause_ = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
}

void ChatCommands::Send(const chat::Command& command, std::span<const chat::Argument> arguments) {
  const std::string datagram = chat::Build(command, arguments);
  if (command.pauseMs > 0) pause_(std::chrono::milliseconds(command.pauseMs));
  sender_.SendDatagram(datagram);
}

void ChatCommands::Send(std::string_view name, std::initializer_list<chat::Argument> arguments) {
  Send(chat::Named(name), std::span<const chat::Argument>(arguments.begin(), arguments.size()));
}

}  // namespace qova
