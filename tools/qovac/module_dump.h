// A readable listing of a compiled module: header, tables, and every script procedure's code
// disassembled one instruction a line. Faults in the bytes are shown in the listing, never trusted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qova {

// `faults`, when given, receives the number of places where the bytes could not be decoded (each is
// also marked in the listing).
// `sourceNote`, when given, is asked at every instruction of a script procedure (its number and code
// offset) for a line to show before it, such as the source of the statement whose code starts there;
// an empty answer shows nothing.
using SourceNote = std::function<std::string(std::uint32_t proc, std::uint32_t codeOffset)>;
std::string DumpModule(std::string_view module, int* faults = nullptr, const SourceNote& sourceNote = {});

}  // namespace qova
