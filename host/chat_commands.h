// The command datagrams the bot sends to the chat server.
//
// Every datagram starts with its command code as a little-endian 32-bit integer; the fields follow in a
// fixed order. Texts are sent as the script holds them (CP1251), mostly "counted": a 32-bit length, then
// the bytes. Some commands are throttled by a pause before sending, so that a script in a loop cannot
// flood the server; the pause blocks the bot on purpose.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/datagram_sender.h"

namespace qova {

namespace chat {

enum Code : std::uint32_t {
  kMes = 50,
  kMes2 = 51,
  kBan = 52,
  kTema = 61,
  kPriv = 62,
  kPrivat = 63,
  kExitPriv = 65,
  kCreateChannel = 67,
  kChannelList = 68,
};

// Builders: the exact bytes of each command.
std::string Mes(std::string_view ch, std::string_view text);
std::string Mes2(std::string_view ch, std::string_view text);
// The integer fields come first; 255 stands where the reason's length would be, and the reason runs to
// the end of the datagram.
std::string Ban(std::string_view usr, std::string_view ch, std::string_view reason, std::int32_t ogran,
                std::int32_t identif, std::int32_t anonim, std::int32_t min);
std::string Tema(std::string_view ch, std::string_view text);
std::string Priv(std::string_view ch, std::string_view text);
std::string Privat(std::string_view usr, std::string_view ip, std::string_view text);
std::string ExitPriv(std::string_view usr, std::string_view ip);
std::string CreateChannel(std::int32_t kind, std::string_view usr);
std::string NewChannel(std::string_view text);  // what CreateChannel(1, text) sends
std::string ChannelList();

}  // namespace chat

// Builds, pauses and hands to the sender: one method per chat host function.
class ChatCommands {
 public:
  using Pause = std::function<void(std::chrono::milliseconds)>;

  // `pause` defaults to sleeping the calling thread.
  explicit ChatCommands(DatagramSender& sender, Pause pause = {});

  void Mes(std::string_view ch, std::string_view text);
  void Mes2(std::string_view ch, std::string_view text);  // 200 ms
  void Ban(std::string_view usr, std::string_view ch, std::string_view reason, std::int32_t ogran,
           std::int32_t identif, std::int32_t anonim, std::int32_t min);  // 100 ms
  void Tema(std::string_view ch, std::string_view text);                  // 100 ms
  void Priv(std::string_view ch, std::string_view text);                  // 100 ms
  void Privat(std::string_view usr, std::string_view ip, std::string_view text);
  void ExitPriv(std::string_view usr, std::string_view ip);  // 300 ms
  void CreateChannel(std::int32_t kind, std::string_view usr);
  void NewChannel(std::string_view text);
  void ChannelList();

 private:
  void Send(const std::string& datagram, int pauseMs);

  DatagramSender& sender_;
  Pause pause_;
};

}  // namespace qova
