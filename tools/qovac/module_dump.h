// A readable listing of a compiled module: header, tables, and every script procedure's code
// disassembled one instruction a line. Faults in the bytes are shown in the listing, never trusted.
#pragma once

#include <string>
#include <string_view>

namespace qova {

// `faults`, when given, receives the number of places where the bytes could not be decoded (each is
// also marked in the listing).
std::string DumpModule(std::string_view module, int* faults = nullptr);

}  // namespace qova
