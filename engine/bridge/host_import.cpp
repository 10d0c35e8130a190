/*
 * Lets host C++ functions be called from scripts. At compile time, a declaration gets its call
 * description attached as import data. At run time, each registered name is paired with
 * CallNativeProc, which finds the arguments on the stack by that description and passes them to
 * InvokeNative.
 */
#include "engine/bridge/host_import.h"

#include <vector>

#include "engine/bridge/call_description.h"
#include "engine/bridge/invoke_native.h"
#include "engine/compiler/compiler.h"

namespace qova {

ImportedProc* DeclareNativeFunction(Compiler& compiler, std::string_view declaration) {
  ImportedProc* proc = compiler.DeclareFunction(declaration);
  if (proc == nullptr) return nullptr;
  // Built from the declaration the compiler stored, not from the text passed in.
  proc->importData = BuildCallDescription(proc->declaration);
  proc->exportName = true;
  return proc;
}

void RegisterNativeProc(ProcRegistry& procs, const void* address, std::string_view name,
                        std::uint8_t callingConvention) {
  // Ext1 holds the address and Ext2 the convention; CallNativeProc reads back only Ext2's low
  // byte.
  procs.RegisterProc(name.substr(0, 255), CallNativeProc, reinterpret_cast<std::uintptr_t>(address),
                    callingConvention);
}

bool CallNativeProc(Executor& exec, RuntimeProc& proc, CellList& /*globals*/, CellList& stack) {
  std::vector<Cell*> parameters;
  Cell* result = nullptr;
  // A description naming more entries than the stack holds fails before anything is invoked.
  if (!CollectNativeArguments(proc.Declaration, stack, parameters, result)) return false;
  return InvokeNative(exec, reinterpret_cast<const void*>(proc.Ext1), result, parameters,
                      static_cast<std::uint8_t>(proc.Ext2 & 0xFF));
}

}  // namespace qova
