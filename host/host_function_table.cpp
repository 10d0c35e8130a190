// The host functions: their C++ halves, and the table that pairs each with its declaration.
#include "host/host_function_table.h"

#include <cstdint>

#include "engine/bridge/native_text.h"
#include "host/bot_texts.h"
#include "host/database.h"
#include "host/input_source.h"
#include "host/log_sink.h"
#include "host/text_functions.h"

namespace qova {
namespace {

std::string_view View(const char* s) {
  return NativeStringView(s);
}

// Without a database a statement fails the way an unreachable one does: visibly, in the log.
void LogNoDatabase(RunContext& run, const std::string& head, std::string_view statement) {
  LogQueryFailure(*run.Log, head, texts::QueryFailed(), statement);
}

// ---- The C++ halves (host_function_row.h says how each Pascal type arrives) ----

namespace fn {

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
  // Written straight into the result's new string: scripts read every field of an event through it.
  const std::string_view bytes = View(s);
  char* hex = EngineStringAlloc(bytes.size() * 2);
  if (hex) BytesToHexInto(bytes, hex);
  EngineStringRelease(*result);
  *result = hex;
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
  // Lowered straight into the result's new string: scripts lower every word of an event.
  const std::string_view text = View(s);
  char* lowered = EngineStringAlloc(text.size());
  if (lowered) LCaseInto(text, lowered);
  EngineStringRelease(*result);
  *result = lowered;
}

}  // namespace fn

// ---- The table: every host function, one row each, in the order scripts have always seen ----

constexpr HostFunctionRow kHostFunctions[] = {
    Row<&fn::Writeln>("procedure Writeln(s: string);", Declared::kPlain),
    Row<&fn::Readln>("function Readln(question: string): string;", Declared::kPlain),
    Row<&fn::ImportTest>("function ImportTest(S1: string; s2,s3:Longint): string;"),
    ChatRow("procedure mes(ch,text: string);"),
    ChatRow("procedure tema(ch,text: string);"),
    ChatRow("procedure priv(ch,text: string);"),
    ChatRow("procedure ban(usr,ch,text_: string; ogran,identif,anonim,min:integer);"),
    ChatRow("procedure privat(usr,ip,text: string);"),
    ChatRow("procedure exitpriv(usr,ip: string);"),
    ChatRow("procedure Creatchanel(tipe:integer; usr: string);"),
    ChatRow("procedure mes2(ch,text: string);"),
    ChatRow("procedure newChanal(text: string);"),
    ChatRow("procedure ChanalList;"),
    Row<&fn::IntToHexInv>("function intohexinv(dec: integer): string;"),
    Row<&fn::HexToInt>("function todec(HexStr : string) : Integer;"),
    Row<&fn::BytesToHex>("function tohex(s: string): string;"),
    Row<&fn::RandomBelow>("function rnd(xxxx : Integer) : Integer;"),
    Row<&fn::DataReceived>("function DataReceived: string"),
    Row<&fn::Sql>("procedure sql(sqlst:string);"),
    Row<&fn::GetSql>("function getsql(sqlst:string):string;"),
    Row<&fn::LCase>("function LCase(s: string): string;"),
};

}  // namespace

std::span<const HostFunctionRow> HostFunctionTable() {
  return kHostFunctions;
}

}  // namespace qova
