// Integer <-> text conversions used for names of temporaries, declaration strings and settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qova {

// Decimal form, with a minus sign when negative.
std::string IntToText(std::int32_t value);

// Accepts leading spaces, an optional sign, then decimal digits or `$` and hexadecimal digits, and
// nothing after them. Decimal values must fit a 32-bit signed integer; a hexadecimal form may use all
// 32 bits and is read as their signed value ($FFFFFFFF is -1), as scripts write bit masks that way.
// Returns -1 for a text that is not a valid integer; use TextToIntDef to tell that from "-1".
std::int32_t TextToInt(std::string_view text);
// As TextToInt, but `fallback` for a text that is not a valid integer.
std::int32_t TextToIntDef(std::string_view text, std::int32_t fallback);
// As TextToInt, reporting validity: false (and `value` untouched) for an invalid text.
bool TryTextToInt(std::string_view text, std::int32_t& value);
// TextToInt of `$` followed by `digits`, without making that text.
std::int32_t HexDigitsToInt(std::string_view digits);

}  // namespace qova
