#include "host/host_functions.h"

#include <array>
#include <cstring>

#include "engine/bridge/host_import.h"
#include "engine/compiler/compiler.h"
#include "engine/exec/exec.h"
#include "engine/exec/stack_access.h"
#include "engine/stdlib/standard_library.h"
#include "host/host_state.h"
#include "host/input_source.h"
#include "host/log_sink.h"
#include "host/native_functions.h"

namespace qova {
namespace {

HostState* g_activeHost = nullptr;

// One table drives both halves, so a declaration and its registration cannot drift apart. The order
// is the order scripts have always seen.
struct NativeFunction {
  const char* declaration;
  const char* name;  // the declared name in upper case, as the compiler writes imports
  const void* address;
};

template <typename F>
const void* Address(F* function) {
  return reinterpret_cast<const void*>(function);
}

const std::array<NativeFunction, 19>& NativeFunctions() {
  static const std::array<NativeFunction, 19> table = {{
      {"function ImportTest(S1: string; s2,s3:Longint): string;", "IMPORTTEST", Address(&native::ImportTest)},
      {"procedure mes(ch,text: string);", "MES", Address(&native::Mes)},
      {"procedure tema(ch,text: string);", "TEMA", Address(&native::Tema)},
      {"procedure priv(ch,text: string);", "PRIV", Address(&native::Priv)},
      {"procedure ban(usr,ch,text_: string; ogran,identif,anonim,min:integer);", "BAN",
       Address(&native::Ban)},
      {"procedure privat(usr,ip,text: string);", "PRIVAT", Address(&native::Privat)},
      {"procedure exitpriv(usr,ip: string);", "EXITPRIV", Address(&native::ExitPriv)},
      {"procedure Creatchanel(tipe:integer; usr: string);", "CREATCHANEL", Address(&native::CreateChannel)},
      {"procedure mes2(ch,text: string);", "MES2", Address(&native::Mes2)},
      {"procedure newChanal(text: string);", "NEWCHANAL", Address(&native::NewChannel)},
      {"procedure ChanalList;", "CHANALLIST", Address(&native::ChannelList)},
      {"function intohexinv(dec: integer): string;", "INTOHEXINV", Address(&native::IntToHexInv)},
      {"function todec(HexStr : string) : Integer;", "TODEC", Address(&native::HexToInt)},
      {"function tohex(s: string): string;", "TOHEX", Address(&native::BytesToHex)},
      {"function rnd(xxxx : Integer) : Integer;", "RND", Address(&native::RandomBelow)},
      {"function DataReceived: string", "DATARECEIVED", Address(&native::DataReceived)},
      {"procedure sql(sqlst:string);", "SQL", Address(&native::Sql)},
      {"function getsql(sqlst:string):string;", "GETSQL", Address(&native::GetSql)},
      {"function LCase(s: string): string;", "LCASE", Address(&native::LCase)},
  }};
  return table;
}

// The x87 bit patterns of the three special reals, in storage order.
struct ExtendedConstant {
  const char* name;
  unsigned char bytes[10];
};
constexpr ExtendedConstant kExtendedConstants[] = {
    {"NaN", {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}},
    {"Infinity", {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
    {"NegInfinity", {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}},
};

// Executor-shaped: the only argument sits on top of the stack.
bool WritelnProc(Executor&, RuntimeProc&, CellList&, CellList& stack) {
  std::string text;
  GetStackString(stack, stack.Count() - 1, text);
  if (HostState* host = ActiveHost(); host && host->Log) host->Log->LogLine(text);
  return true;
}

// Executor-shaped: the question below the result. The answer may take a while: the input source may
// run an event loop, and events that arrive meanwhile find the bot busy.
bool ReadlnProc(Executor&, RuntimeProc&, CellList&, CellList& stack) {
  const std::uint32_t count = stack.Count();
  if (count < 2) return false;
  std::string question;
  GetStackString(stack, count - 2, question);
  std::string answer;
  if (HostState* host = ActiveHost(); host && host->Input) {
    if (auto given = host->Input->Ask(host->Caption, question)) answer = std::move(*given);
  }
  SetStackString(stack, count - 1, answer);
  return true;
}

}  // namespace

bool HostUseUnit(Compiler& compiler, const std::string& unitName) {
  if (unitName != "SYSTEM") {
    compiler.ReportError(errUnknownIdentifier, "");
    return false;
  }
  compiler.DeclareFunction("procedure Writeln(s: string);");
  compiler.DeclareFunction("function Readln(question: string): string;");
  for (const ExtendedConstant& c : kExtendedConstants) {
    if (ConstDecl* constant = compiler.DeclareConstantOfType(c.name, "extended"))
      constant->value.value.assign(reinterpret_cast<const char*>(c.bytes), sizeof c.bytes);
  }
  for (const NativeFunction& f : NativeFunctions()) DeclareNativeFunction(compiler, f.declaration);
  DeclareStandardLibrary(compiler);
  return true;
}

void RegisterHostFunctions(Executor& exec) {
  exec.RegisterProc("WRITELN", &WritelnProc, 0, 0);
  exec.RegisterProc("READLN", &ReadlnProc, 0, 0);
  for (const NativeFunction& f : NativeFunctions()) RegisterNativeProc(exec, f.address, f.name, ccRegister);
}

ActiveHostScope::ActiveHostScope(HostState& host) : previous_(g_activeHost) {
  g_activeHost = &host;
}
ActiveHostScope::~ActiveHostScope() {
  g_activeHost = previous_;
}

HostState* ActiveHost() {
  return g_activeHost;
}

}  // namespace qova
