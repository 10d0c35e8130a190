#include "host/chat_commands.h"

#include <thread>

#include "host/text_functions.h"

namespace qova {
namespace chat {
namespace {

// A small appender keeps every builder a readable list of its fields.
class Datagram {
 public:
  explicit Datagram(Code code) { U32(static_cast<std::int32_t>(code)); }
  Datagram& U32(std::int32_t value) {
    bytes_ += IntToHexInv(value);
    return *this;
  }
  Datagram& Counted(std::string_view text) {
    // Lengths are 32-bit on the wire; a text that long cannot travel in a datagram anyway, and the
    // send then fails as any oversized datagram does.
    U32(static_cast<std::int32_t>(static_cast<std::uint32_t>(text.size())));
    return Raw(text);
  }
  Datagram& Raw(std::string_view text) {
    bytes_ += text;
    return *this;
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

std::string TwoTexts(Code code, std::string_view a, std::string_view b) {
  return Datagram(code).Counted(a).Counted(b).Take();
}

}  // namespace

std::string Mes(std::string_view ch, std::string_view text) { return TwoTexts(kMes, ch, text); }
std::string Mes2(std::string_view ch, std::string_view text) { return TwoTexts(kMes2, ch, text); }
std::string Tema(std::string_view ch, std::string_view text) { return TwoTexts(kTema, ch, text); }
std::string Priv(std::string_view ch, std::string_view text) { return TwoTexts(kPriv, ch, text); }
std::string ExitPriv(std::string_view usr, std::string_view ip) { return TwoTexts(kExitPriv, usr, ip); }

std::string Ban(std::string_view usr, std::string_view ch, std::string_view reason, std::int32_t ogran,
                std::int32_t identif, std::int32_t anonim, std::int32_t min) {
  return Datagram(kBan)
      .U32(ogran)
      .U32(identif)
      .U32(anonim)
      .U32(min)
      .Counted(usr)
      .Counted(ch)
      .U32(255)
      .Raw(reason)
      .Take();
}

std::string Privat(std::string_view usr, std::string_view ip, std::string_view text) {
  return Datagram(kPrivat).Counted(usr).Counted(ip).Counted(text).Take();
}

std::string CreateChannel(std::int32_t kind, std::string_view usr) {
  return Datagram(kCreateChannel).U32(kind).Counted(usr).Take();
}

std::string NewChannel(std::string_view text) {
  return CreateChannel(1, text);
}

std::string ChannelList() {
  return Datagram(kChannelList).U32(1).Take();
}

}  // namespace chat

ChatCommands::ChatCommands(DatagramSender& sender, Pause pause) : sender_(sender), pause_(std::move(pause)) {
  if (!pause_) pause_ = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
}

void ChatCommands::Send(const std::string& datagram, int pauseMs) {
  if (pauseMs > 0) pause_(std::chrono::milliseconds(pauseMs));
  sender_.SendDatagram(datagram);
}

void ChatCommands::Mes(std::string_view ch, std::string_view text) { Send(chat::Mes(ch, text), 0); }
void ChatCommands::Mes2(std::string_view ch, std::string_view text) { Send(chat::Mes2(ch, text), 200); }
void ChatCommands::Ban(std::string_view usr, std::string_view ch, std::string_view reason, std::int32_t ogran,
                       std::int32_t identif, std::int32_t anonim, std::int32_t min) {
  Send(chat::Ban(usr, ch, reason, ogran, identif, anonim, min), 100);
}
void ChatCommands::Tema(std::string_view ch, std::string_view text) { Send(chat::Tema(ch, text), 100); }
void ChatCommands::Priv(std::string_view ch, std::string_view text) { Send(chat::Priv(ch, text), 100); }
void ChatCommands::Privat(std::string_view usr, std::string_view ip, std::string_view text) {
  Send(chat::Privat(usr, ip, text), 0);
}
void ChatCommands::ExitPriv(std::string_view usr, std::string_view ip) { Send(chat::ExitPriv(usr, ip), 300); }
void ChatCommands::CreateChannel(std::int32_t kind, std::string_view usr) {
  Send(chat::CreateChannel(kind, usr), 0);
}
void ChatCommands::NewChannel(std::string_view text) { Send(chat::NewChannel(text), 0); }
void ChatCommands::ChannelList() { Send(chat::ChannelList(), 0); }

}  // namespace qova
