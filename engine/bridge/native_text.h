// Strings as native code sees them.
//
// A STRING argument is the engine string reference itself: null for the empty string, otherwise a
// pointer to zero-terminated bytes with the reference count and length just before them. Host functions
// written for the bridge take such a parameter as `const char*` and read it with NativeStringView; a
// string result arrives as a last `char**` parameter, the address of the result variable's reference,
// which they fill with SetNativeString. PCHAR arguments are meant for C code and are never null.
#pragma once

#include <string_view>

#include "engine/exec/engine_string.h"

namespace qova {

// The bytes of a STRING parameter (empty for null).
inline std::string_view NativeStringView(const char* parameter) {
  return EngineStringView(parameter);
}

// Stores a string result (or a VAR string parameter) through the address of its reference, releasing
// what it held.
inline void SetNativeString(char** result, std::string_view text) {
  EngineStringSet(result, text);
}

// What a PCHAR argument passes for an engine string: the string itself, or, for the empty string, a
// static empty text that is laid out like an engine string (so that both strlen and
// NativeStringView accept it).
const char* NativeCText(const char* engineString);

}  // namespace qova
