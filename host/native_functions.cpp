#include "host/native_functions.h"

#include "engine/bridge/native_text.h"
#include "host/bot_texts.h"
#include "host/database.h"
#include "host/input_source.h"
#include "host/log_sink.h"
#include "host/text_functions.h"

namespace qova::native {
namespace {

std::string_view View(const char* s) {
  return NativeStringView(s);
}

// Without a database a statement fails the way an unreachable one does: visibly, in the log.
void LogNoDatabase(RunContext& run, const std::string& head, std::string_view statement) {
  LogQueryFailure(*run.Log, head, texts::QueryFailed(), statement);
}

}  // namespace

void Writeln(RunContext& run, const char* s) {
  if (run.Log) run.Log->LogLine(View(s));
}

// The answer may take a while: the input source may run an event loop, and events that arrive meanwhile
// find the bot busy.
void Readln(RunContext& run, const char* question, char** result) {
  std::string answer;
  if (run.Input) {
    if (auto given = run.Input->Ask(run.Caption, View(question))) answer = std::move(*given);
  }
  SetNativeString(result, answer);
}

void ImportTest(RunContext&, const char* s1, std::int32_t s2, std::int32_t s3, char** result) {
  SetNativeString(result, qova::ImportTest(View(s1), s2, s3));
}

void IntToHexInv(RunContext&, std::int32_t dec, char** result) {
  SetNativeString(result, qova::IntToHexInv(dec));
}
std::int32_t HexToInt(RunContext&, const char* hexStr) {
  return qova::HexToInt(View(hexStr));
}
void BytesToHex(RunContext&, const char* s, char** result) {
  SetNativeString(result, qova::BytesToHex(View(s)));
}
std::int32_t RandomBelow(RunContext&, std::int32_t range) {
  return qova::RandomBelow(range);
}

void DataReceived(RunContext& run, char** result) {
  SetNativeString(result, run.EventText);
}

void Sql(RunContext& run, const char* sqlst) {
  if (!run.Log) return;
  if (run.Db)
    run.Db->Sql(View(sqlst), *run.Log);
  else
    LogNoDatabase(run, texts::SqlErrorHead(), View(sqlst));
}

void GetSql(RunContext& run, const char* sqlst, char** result) {
  std::string value;
  if (run.Log) {
    if (run.Db)
      value = run.Db->GetSql(View(sqlst), *run.Log);
    else
      LogNoDatabase(run, texts::GetSqlErrorHead(), View(sqlst));
  }
  SetNativeString(result, value);
}

void LCase(RunContext&, const char* s, char** result) {
  SetNativeString(result, qova::LCase(View(s)));
}

}  // namespace qova::native
