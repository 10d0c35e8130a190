#include "host/native_functions.h"

#include "engine/exec/engine_string.h"
#include "host/bot_texts.h"
#include "host/chat_commands.h"
#include "host/database.h"
#include "host/host_functions.h"
#include "host/host_state.h"
#include "host/log_sink.h"
#include "host/text_functions.h"

namespace qova::native {
namespace {

std::string_view View(const char* s) {
  return EngineStringView(s);
}

// Chat commands go nowhere when the bot has no server to talk to.
template <typename Send>
void WithChat(Send send) {
  if (HostState* host = ActiveHost(); host && host->Chat) send(*host->Chat);
}

// Without a database a statement fails the way an unreachable one does: visibly, in the log.
void LogNoDatabase(HostState& host, const std::string& head, std::string_view statement) {
  LogQueryFailure(*host.Log, head, texts::QueryFailed(), statement);
}

}  // namespace

void ImportTest(const char* s1, std::int32_t s2, std::int32_t s3, char** result) {
  EngineStringSet(result, qova::ImportTest(View(s1), s2, s3));
}

void Mes(const char* ch, const char* text) {
  WithChat([&](ChatCommands& c) { c.Mes(View(ch), View(text)); });
}
void Tema(const char* ch, const char* text) {
  WithChat([&](ChatCommands& c) { c.Tema(View(ch), View(text)); });
}
void Priv(const char* ch, const char* text) {
  WithChat([&](ChatCommands& c) { c.Priv(View(ch), View(text)); });
}
void Ban(const char* usr, const char* ch, const char* text_, std::int32_t ogran, std::int32_t identif,
         std::int32_t anonim, std::int32_t min) {
  WithChat([&](ChatCommands& c) { c.Ban(View(usr), View(ch), View(text_), ogran, identif, anonim, min); });
}
void Privat(const char* usr, const char* ip, const char* text) {
  WithChat([&](ChatCommands& c) { c.Privat(View(usr), View(ip), View(text)); });
}
void ExitPriv(const char* usr, const char* ip) {
  WithChat([&](ChatCommands& c) { c.ExitPriv(View(usr), View(ip)); });
}
void CreateChannel(std::int32_t kind, const char* usr) {
  WithChat([&](ChatCommands& c) { c.CreateChannel(kind, View(usr)); });
}
void Mes2(const char* ch, const char* text) {
  WithChat([&](ChatCommands& c) { c.Mes2(View(ch), View(text)); });
}
void NewChannel(const char* text) {
  WithChat([&](ChatCommands& c) { c.NewChannel(View(text)); });
}
void ChannelList() {
  WithChat([&](ChatCommands& c) { c.ChannelList(); });
}

void IntToHexInv(std::int32_t dec, char** result) {
  EngineStringSet(result, qova::IntToHexInv(dec));
}
std::int32_t HexToInt(const char* hexStr) {
  return qova::HexToInt(View(hexStr));
}
void BytesToHex(const char* s, char** result) {
  EngineStringSet(result, qova::BytesToHex(View(s)));
}
std::int32_t RandomBelow(std::int32_t range) {
  return qova::RandomBelow(range);
}

void DataReceived(char** result) {
  const HostState* host = ActiveHost();
  EngineStringSet(result, host ? std::string_view(host->EventText) : std::string_view());
}

void Sql(const char* sqlst) {
  HostState* host = ActiveHost();
  if (!host || !host->Log) return;
  if (host->Db)
    host->Db->Sql(View(sqlst), *host->Log);
  else
    LogNoDatabase(*host, texts::SqlErrorHead(), View(sqlst));
}

void GetSql(const char* sqlst, char** result) {
  HostState* host = ActiveHost();
  std::string value;
  if (host && host->Log) {
    if (host->Db)
      value = host->Db->GetSql(View(sqlst), *host->Log);
    else
      LogNoDatabase(*host, texts::GetSqlErrorHead(), View(sqlst));
  }
  EngineStringSet(result, value);
}

void LCase(const char* s, char** result) {
  EngineStringSet(result, qova::LCase(View(s)));
}

}  // namespace qova::native
