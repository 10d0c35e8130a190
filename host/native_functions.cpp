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

void mes(const char* ch, const char* text) {
  WithChat([&](ChatCommands& c) { c.mes(View(ch), View(text)); });
}
void tema(const char* ch, const char* text) {
  WithChat([&](ChatCommands& c) { c.tema(View(ch), View(text)); });
}
void priv(const char* ch, const char* text) {
  WithChat([&](ChatCommands& c) { c.priv(View(ch), View(text)); });
}
void ban(const char* usr, const char* ch, const char* text_, std::int32_t ogran, std::int32_t identif,
         std::int32_t anonim, std::int32_t min) {
  WithChat([&](ChatCommands& c) { c.ban(View(usr), View(ch), View(text_), ogran, identif, anonim, min); });
}
void privat(const char* usr, const char* ip, const char* text) {
  WithChat([&](ChatCommands& c) { c.privat(View(usr), View(ip), View(text)); });
}
void exitpriv(const char* usr, const char* ip) {
  WithChat([&](ChatCommands& c) { c.exitpriv(View(usr), View(ip)); });
}
void Creatchanel(std::int32_t tipe, const char* usr) {
  WithChat([&](ChatCommands& c) { c.Creatchanel(tipe, View(usr)); });
}
void mes2(const char* ch, const char* text) {
  WithChat([&](ChatCommands& c) { c.mes2(View(ch), View(text)); });
}
void newChanal(const char* text) {
  WithChat([&](ChatCommands& c) { c.newChanal(View(text)); });
}
void ChanalList() {
  WithChat([&](ChatCommands& c) { c.ChanalList(); });
}

void intohexinv(std::int32_t dec, char** result) {
  EngineStringSet(result, qova::intohexinv(dec));
}
std::int32_t todec(const char* hexStr) {
  return qova::todec(View(hexStr));
}
void tohex(const char* s, char** result) {
  EngineStringSet(result, qova::tohex(View(s)));
}
std::int32_t rnd(std::int32_t xxxx) {
  return qova::rnd(xxxx);
}

void DataReceived(char** result) {
  const HostState* host = ActiveHost();
  EngineStringSet(result, host ? std::string_view(host->EventText) : std::string_view());
}

void sql(const char* sqlst) {
  HostState* host = ActiveHost();
  if (!host || !host->Log) return;
  if (host->Db)
    host->Db->sql(View(sqlst), *host->Log);
  else
    LogNoDatabase(*host, texts::SqlErrorHead(), View(sqlst));
}

void getsql(const char* sqlst, char** result) {
  HostState* host = ActiveHost();
  std::string value;
  if (host && host->Log) {
    if (host->Db)
      value = host->Db->getsql(View(sqlst), *host->Log);
    else
      LogNoDatabase(*host, texts::GetSqlErrorHead(), View(sqlst));
  }
  EngineStringSet(result, value);
}

void LCase(const char* s, char** result) {
  EngineStringSet(result, qova::LCase(View(s)));
}

}  // namespace qova::native
