/*
 * Turns a script's external text into import data at compile time, and at load time turns that
 * data into the address of a native function through dlopen and dlsym. DeclareExternalProc writes
 * the layout "dll:", library, zero, function, zero, one convention byte, then the call
 * description. BindLibraryProc and CallLibraryProc read the same layout back. BindLibraryProc must
 * run first, because it stores the address in Ext1 and installs CallLibraryProc as the handler.
 * Each loaded library becomes a resource of the executor, and FreeLoadedDll releases it.
 */
#include "engine/bridge/library_procs.h"

#include <dlfcn.h>

#include <vector>

#include "engine/bridge/call_description.h"
#include "engine/bridge/invoke_native.h"
#include "engine/bridge/native_call.h"
#include "engine/compiler/compiler.h"
#include "engine/front/names.h"

namespace qova {
namespace {

// Marks import data that belongs to this module; BindLibraryProc declines anything without it.
constexpr std::string_view kPrefix = "dll:";

// Takes the bytes before the next zero byte and drops them and the zero; false when there is no zero.
bool TakeZeroTerminated(std::string_view& data, std::string_view& part) {
  // For example, data "k\0Beep\0x" gives part "k" and leaves "Beep\0x".
  std::size_t zero = data.find('\0');
  if (zero == std::string_view::npos) return false;
  part = data.substr(0, zero);
  data.remove_prefix(zero + 1);
  return true;
}

// Compares the hash first and then the full name, so two names with the same hash never share a
// handle. The search starts at the resource count, and FindResource moves index on. The loop ends
// on a null result or a negative index.
LoadedLibrary* FindLoadedDll(const Executor& exec, std::string_view name) {
  const std::uint32_t hash = NameHash(name);
  std::int32_t index = static_cast<std::int32_t>(exec.Resources.size());
  while (void* data = exec.FindResource(FreeLoadedDll, index)) {
    auto* dll = static_cast<LoadedLibrary*>(data);
    if (dll->NameHash == hash && dll->Name == name) return dll;
    if (index < 0) break;
  }
  return nullptr;
}

}  // namespace

// Splits at the first '@'; after it, the library runs up to the first space and the rest must be
// exactly one keyword. For example, "Beep@kernel32 stdcall" gives "Beep", "kernel32" and
// ccStdCall. "Beep@kernel32" keeps ccRegister. "Beep@kernel32  stdcall" fails, because the keyword
// becomes " STDCALL".
ExternalTextError ParseExternalText(std::string_view text, ExternalTarget& target) {
  std::size_t at = text.find('@');
  // A zero byte would end a name early inside the import data and bind something else.
  if (at == std::string_view::npos || text.find('\0') != std::string_view::npos)
    return ExternalTextError::kInvalidExternal;
  target.FunctionName = std::string(text.substr(0, at));
  std::string_view rest = text.substr(at + 1);
  std::size_t space = rest.find(' ');
  target.Convention = ccRegister;
  if (space == std::string_view::npos) {
    target.LibraryName = std::string(rest);
    return ExternalTextError::kNone;
  }
  target.LibraryName = std::string(rest.substr(0, space));
  const std::string keyword = FastUppercase(rest.substr(space + 1));
  if (keyword == "STDCALL")
    target.Convention = ccStdCall;
  else if (keyword == "CDECL")
    target.Convention = ccCdecl;
  else if (keyword == "REGISTER")
    target.Convention = ccRegister;
  else if (keyword == "PASCAL")
    target.Convention = ccPascal;
  else
    return ExternalTextError::kInvalidConvention;
  return ExternalTextError::kNone;
}

std::unique_ptr<ImportedProc> DeclareExternalProc(Compiler& compiler, const std::string& name,
                                                  const std::string& declaration,
                                                  const std::string& externalText) {
  ExternalTarget target;
  // Both errors are reported before any procedure exists, and the caller gets null.
  switch (ParseExternalText(externalText, target)) {
    case ExternalTextError::kInvalidExternal:
      compiler.ReportError(errCustom, "Invalid External");
      return nullptr;
    case ExternalTextError::kInvalidConvention:
      compiler.ReportError(errCustom, "Invalid Calling Convention");
      return nullptr;
    case ExternalTextError::kNone:
      break;
  }
  auto proc = std::make_unique<ImportedProc>();
  proc->name = name;
  proc->nameHash = NameHash(name);
  proc->declaration = declaration;
  proc->exportName = false;  // bound by its import data, not by name
  // The convention code becomes a single char, so each code must fit in one byte.
  proc->importData = std::string(kPrefix) + target.LibraryName + '\0' + target.FunctionName + '\0' +
                     static_cast<char>(target.Convention) + BuildCallDescription(declaration);
  return proc;
}

void RegisterLibraryImports(ProcRegistry& procs) {
  // Registers with userData 0, which BindLibraryProc ignores.
  procs.RegisterSpecialProc("dll", BindLibraryProc, 0);
}

bool BindLibraryProc(Executor& exec, RuntimeProc& proc, std::uintptr_t /*userData*/) {
  std::string_view data = proc.Declaration;
  if (data.substr(0, kPrefix.size()) != kPrefix) return false;
  data.remove_prefix(kPrefix.size());
  std::string_view libraryName, functionName;
  // Both names must end in a zero byte; otherwise the binding fails.
  if (!TakeZeroTerminated(data, libraryName) || !TakeZeroTerminated(data, functionName)) return false;

  // Reuses a library this executor has already loaded, so each library is opened at most once per
  // executor.
  LoadedLibrary* dll = FindLoadedDll(exec, libraryName);
  if (dll == nullptr) {
    const std::string name(libraryName);
    // Bound now rather than lazily: a symbol the library cannot resolve fails the load here instead of
    // ending the process at the first call.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    auto loaded = std::make_unique<LoadedLibrary>();
    loaded->NameHash = NameHash(name);
    loaded->Name = name;
    loaded->Handle = handle;
    // From here the executor owns the record, and FreeLoadedDll deletes it.
    dll = loaded.release();
    exec.AddResource(FreeLoadedDll, dll);
  }
  // Ext1 and the handler are set even when the symbol is missing, but a null address makes the
  // binding return false.
  void* address = dlsym(dll->Handle, std::string(functionName).c_str());
  proc.Ext1 = reinterpret_cast<std::uintptr_t>(address);
  proc.Handler = CallLibraryProc;
  return address != nullptr;
}

bool CallLibraryProc(Executor& exec, RuntimeProc& proc, CellList& /*globals*/, CellList& stack) {
  std::string_view data = proc.Declaration;
  std::string_view skipped;
  // Skips the library and function names. What remains must hold the convention byte and at least
  // one byte of call description.
  if (!TakeZeroTerminated(data, skipped) || !TakeZeroTerminated(data, skipped) || data.size() < 2)
    return false;
  const auto convention = static_cast<std::uint8_t>(data[0]);
  std::vector<Cell*> parameters;
  Cell* result = nullptr;
  // Builds the argument cells from the stack as the call description says; result can stay null.
  if (!CollectNativeArguments(data.substr(1), stack, parameters, result)) return false;
  return InvokeNative(exec, reinterpret_cast<const void*>(proc.Ext1), result, parameters, convention);
}

void FreeLoadedDll(Executor& /*exec*/, void* data) {
  // The unique_ptr frees the record even when there is no handle to close.
  std::unique_ptr<LoadedLibrary> dll(static_cast<LoadedLibrary*>(data));
  if (dll->Handle != nullptr) dlclose(dll->Handle);
}

}  // namespace qova
