/*
 * Declares the host's SYSTEM unit to the compiler and registers the host functions with an
 * executor's procedure registry, both from the one host function table, so each declaration and
 * its handler stay paired by position. HostUseUnit declares the plain imports, then three special
 * Extended constants, then the native functions, then the standard library. RegisterRows binds
 * each row's upper-cased import name to its handler, with the run's context as Ext1 and the row's
 * data as Ext2. CallChatCommand is the handler of every chat command row: it reads the arguments
 * off the stack and sends them through the run's chat commands.
 */
#include "host/host_functions.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bridge/host_import.h"
#include "engine/compiler/compiler.h"
#include "engine/exec/exec.h"
#include "engine/stdlib/standard_library.h"
#include "host/chat_commands.h"
#include "host/host_function_row.h"
#include "host/host_function_table.h"

namespace qova {
namespace {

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

// The name the compiler writes into imports: the declared one in upper case.
std::string ImportName(const HostFunctionRow& row) {
  // Name skips the leading keyword and returns the next word: "function todec(HexStr : string) :
  // Integer;" gives "todec", which becomes "TODEC".
  std::string name(host_row::DeclarationReader(row.declaration).Name());
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

}  // namespace

bool HostUseUnit(Compiler& compiler, const std::string& unitName) {
  if (unitName != "SYSTEM") {
    compiler.ReportError(errUnknownIdentifier, "");
    return false;
  }
  // The plain imports, the constants, then the native functions: the order every module has been
  // compiled in.
  for (const HostFunctionRow& row : HostFunctionTable())
    if (row.declared == Declared::kPlain) compiler.DeclareFunction(row.declaration);
  // Each constant's value is its ten raw bytes kept as a string of that length; a constant the
  // compiler does not return is skipped.
  for (const ExtendedConstant& c : kExtendedConstants) {
    if (ConstDecl* constant = compiler.DeclareConstantOfType(c.name, "extended"))
      constant->value.value.assign(reinterpret_cast<const char*>(c.bytes), sizeof c.bytes);
  }
  for (const HostFunctionRow& row : HostFunctionTable())
    if (row.declared == Declared::kNative) DeclareNativeFunction(compiler, row.declaration);
  DeclareStandardLibrary(compiler);
  return true;
}

namespace {

void RegisterRows(ProcRegistry& procs, RunContext* run) {
  // The names are made once.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> made;
    for (const HostFunctionRow& row : HostFunctionTable()) made.push_back(ImportName(row));
    return made;
  }();
  const std::span<const HostFunctionRow> rows = HostFunctionTable();
  // A null run gives Ext1 0, so ContextOf falls back to the executor's HostData; Ext2 is the chat
  // command for ChatRow rows and null for the others.
  for (std::size_t i = 0; i < rows.size(); ++i)
    procs.RegisterProc(names[i], rows[i].handler, reinterpret_cast<std::uintptr_t>(run),
                       reinterpret_cast<std::uintptr_t>(rows[i].data));
}

}  // namespace

void RegisterHostFunctions(ProcRegistry& procs, RunContext& run) {
  RegisterRows(procs, &run);
}

void RegisterHostFunctions(ProcRegistry& procs) {
  RegisterRows(procs, nullptr);
}

namespace host_row {

bool CallChatCommand(Executor& exec, RuntimeProc& proc, CellList&, CellList& stack) {
  // Ext2 holds the command that ChatRow stored in this row's data.
  const auto& command = *reinterpret_cast<const chat::Command*>(proc.Ext2);
  const auto count = static_cast<std::uint32_t>(command.ArgumentCount());
  const std::uint32_t height = stack.Count();
  if (height < count) return false;
  chat::Argument arguments[chat::Command::kMaxFields] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (std::uint32_t i = 0; i < count; ++i) {
    // The first argument sits on top: with two arguments and a stack height of 5, argument 0 is
    // read at 4 and argument 1 at 3.
    const std::uint32_t at = height - 1 - i;
    if (command.ArgumentKind(i) == chat::FieldKind::kInt)
      arguments[i] = GetStackInt(stack, at);
    else
      arguments[i] = NativeStringView(GetStackStringRef(stack, at));
  }
  RunContext* run = ContextOf(exec, proc);
  if (run == nullptr) return false;
  // Without chat commands the call still succeeds, so the script goes on and the command is
  // dropped.
  if (run->Chat == nullptr) return true;
  try {
    run->Chat->Send(command, std::span<const chat::Argument>(arguments, count));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace host_row
}  // namespace qova
