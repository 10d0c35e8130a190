// Host functions offered to scripts as ordinary native functions.
//
// At compile time DeclareNativeFunction declares the function from its Pascal text and attaches its call
// description as import data; at run time RegisterNativeProc registers its name with a registry of host
// procedures, pairing CallNativeProc with the function's address and calling convention. The function itself is a
// plain C++ function with the parameters of its declaration (see invoke_native.h for how each type
// arrives, native_text.h for strings):
//
//   "function ImportTest(S1: string; s2, s3: Longint): string;"
//   void ImportTest(const char* s1, std::int32_t s2, std::int32_t s3, char** result);
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/bridge/native_call.h"
#include "engine/bridge/native_text.h"
#include "engine/exec/exec.h"

namespace qova {

class Compiler;
struct ImportedProc;

// Null, declaring nothing and reporting nothing, when the text does not parse (as DeclareFunction).
ImportedProc* DeclareNativeFunction(Compiler& compiler, std::string_view declaration);

// `name` in upper case, as the compiler writes imports; cut to 255 bytes. A name registered already
// keeps its first registration.
void RegisterNativeProc(ProcRegistry& procs, const void* address, std::string_view name,
                        std::uint8_t callingConvention);

// The host procedure behind every registered native function: Ext1 is the address, the low byte of
// Ext2 the convention, the procedure's declaration the call description.
bool CallNativeProc(Executor& exec, RuntimeProc& proc, CellList& globals, CellList& stack);

}  // namespace qova
