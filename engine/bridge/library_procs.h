// Procedures of external libraries, declared in a script as
//   procedure Beep2(freq, dur: Longint); external 'Beep@kernel32 stdcall';
//
// At compile time DeclareExternalProc (the compiler's OnExternalDeclaration hook) turns the external
// text into a registered procedure without a name whose import data says where to find it:
//   "dll:" library 00 function 00 convention call-description
// At load time the executor offers such imports to the special procedure "dll" (RegisterLibraryImports):
// BindLibraryProc loads the library, once per executor, looks the function up and installs
// CallLibraryProc. The libraries are resources of the executor and are released with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/exec/exec.h"

namespace qova {

class Compiler;
struct ImportedProc;

// One library loaded for an executor.
struct LoadedLibrary {
  std::uint32_t NameHash = 0;
  std::string Name;
  void* Handle = nullptr;
};

// The parts of an external text: "Function@Library", optionally a space and a convention keyword.
struct ExternalTarget {
  std::string FunctionName;
  std::string LibraryName;
  std::uint8_t Convention = 0;
};
enum class ExternalTextError { kNone, kInvalidExternal, kInvalidConvention };
ExternalTextError ParseExternalText(std::string_view text, ExternalTarget& target);

// Reports "Invalid External" or "Invalid Calling Convention" (errCustom) and returns null for a text it
// cannot read.
std::unique_ptr<ImportedProc> DeclareExternalProc(Compiler& compiler, const std::string& name,
                                                  const std::string& declaration,
                                                  const std::string& externalText);

void RegisterLibraryImports(ProcRegistry& procs);
bool BindLibraryProc(Executor& exec, RuntimeProc& proc, std::uintptr_t userData);
bool CallLibraryProc(Executor& exec, RuntimeProc& proc, CellList& globals, CellList& stack);
void FreeLoadedDll(Executor& exec, void* dll);

}  // namespace qova
