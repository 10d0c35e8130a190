// The text and number utilities that scripts use to pick chat datagrams apart and build them.
//
// All texts are engine strings: CP1251 bytes, any byte (zero included) allowed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qova {

// The 32-bit two's-complement value, least significant byte first: the layout of every integer in a
// chat datagram.
std::string IntToHexInv(std::int32_t dec);

// The hexadecimal number in `hexText` (digits 0-9, A-F in either case) as a 32-bit integer; -1 when
// the text is not a hexadecimal number. FFFFFFFF is -1 too: scripts that must tell the two apart check
// the text first.
std::int32_t HexToInt(std::string_view hexText);

// Two upper-case hexadecimal digits per byte, from the last byte to the first: the reading of a
// little-endian field as a number ("AB" gives "4241").
std::string BytesToHex(std::string_view bytes);
// BytesToHex written to `out`, which has room for 2 * bytes.size() characters.
void BytesToHexInto(std::string_view bytes, char* out);

// One step of the process-wide generator: seed := seed * 134775813 + 1 (mod 2^32); the result is the
// upper half of the unsigned 64-bit product seed * range, so 0 <= result < range for a range above 0.
std::int32_t RandomBelow(std::int32_t range);
// The same step on a given seed, for those who need the sequence without touching the bot's generator.
std::int32_t RandomStep(std::uint32_t& seed, std::int32_t range);
// The generator's current seed (0 when the process starts).
std::uint32_t RandomSeed();

// S1, s2 and s3 joined by single spaces, then " - OK!": lets a script author check that native host
// calls pass strings and integers correctly.
std::string ImportTest(std::string_view s1, std::int32_t s2, std::int32_t s3);

// A-Z and the CP1251 capitals А-Я (192-223) lowered; everything else, Ё (168) included, unchanged.
std::string LCase(std::string_view text);
// LCase written to `out`, which has room for text.size() bytes.
void LCaseInto(std::string_view text, char* out);

}  // namespace qova
