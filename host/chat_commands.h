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
  kCreatchanel = 67,
  kChanalList = 68,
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
std::string Creatchanel(std::int32_t tipe, std::string_view usr);
std::string NewChanal(std::string_view text);  // what Creatchanel(1, text) sends
std::string ChanalList();

}  // namespace chat

// Builds, pauses and hands to the sender: one method per chat host function.
class ChatCommands {
 public:
  using Pause = std::function<void(std::chrono::milliseconds)>;

  // `pause` defaults to sleeping the calling thread.
  explicit ChatCommands(DatagramSender& sender, Pause pause = {});

  void mes(std::string_view ch, std::string_view text);
  void mes2(std::string_view ch, std::string_view text);  // 200 ms
  void ban(std::string_view usr, std::string_view ch, std::string_view reason, std::int32_t ogran,
           std::int32_t identif, std::int32_t anonim, std::int32_t min);  // 100 ms
  void tema(std::string_view ch, std::string_view text);                  // 100 ms
  void priv(std::string_view ch, std::string_view text);                  // 100 ms
  void privat(std::string_view usr, std::string_view ip, std::string_view text);
  void exitpriv(std::string_view usr, std::string_view ip);  // 300 ms
  void Creatchanel(std::int32_t tipe, std::string_view usr);
  void newChanal(std::string_view text);
  void ChanalList();

 private:
  void Send(const std::string& datagram, int pauseMs);

  DatagramSender& sender_;
  Pause pause_;
};

}  // namespace qova
