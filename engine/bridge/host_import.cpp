#include "engine/bridge/host_import.h"

#include <vector>

#include "engine/bridge/call_description.h"
#include "engine/bridge/invoke_native.h"
#include "engine/compiler/compiler.h"

namespace qova {

TQOVARegProc* DeclareNativeFunction(TQOVAPascalCompiler& compiler, std::string_view declaration) {
  TQOVARegProc* proc = compiler.DeclareFunction(declaration);
  if (proc == nullptr) return nullptr;
  proc->importData = BuildCallDescription(proc->declaration);
  proc->exportName = true;
  return proc;
}

void RegisterNativeProc(TQOVAExec& exec, const void* address, std::string_view name,
                        std::uint8_t callingConvention) {
  exec.RegisterProc(name.substr(0, 255), CallNativeProc, reinterpret_cast<std::uintptr_t>(address),
                    callingConvention);
}

bool CallNativeProc(TQOVAExec& exec, TZYProcRec& proc, TZYValueList& /*globals*/, TZYValueList& stack) {
  std::vector<TZYValue*> parameters;
  TZYValue* result = nullptr;
  if (!CollectNativeArguments(proc.Declaration, stack, parameters, result)) return false;
  return InvokeNative(exec, reinterpret_cast<const void*>(proc.Ext1), result, parameters,
                      static_cast<std::uint8_t>(proc.Ext2 & 0xFF));
}

}  // namespace qova
