// Code page 1251 at the bot's edges.
//
// Inside the bot every text is a byte string in code page 1251: script files, string literals, chat
// datagrams and the log. Only where text leaves for a person (the terminal, the window) or arrives from
// one (a typed answer, a script saved as UTF-8) is it converted.
#pragma once

#include <string>
#include <string_view>

namespace qova {

// Every byte maps to one character; the one byte without a character in the code page (0x98) maps to
// U+0098 so that the conversion never loses a byte.
std::string Cp1251ToUtf8(std::string_view cp1251);

// Characters without a place in the code page become '?'; a malformed UTF-8 sequence yields one '?'
// per offending byte.
std::string Utf8ToCp1251(std::string_view utf8);

// True when the text is well-formed UTF-8 and holds at least one non-ASCII character: such a script
// file was saved by an editor in UTF-8 and is converted before compiling. Plain CP1251 text with
// Cyrillic letters is almost never valid UTF-8, so the test tells the two apart.
bool LooksLikeUtf8(std::string_view text);

// The stricter test for script files, where a wrong guess changes a script's strings: a byte-order
// mark, or well-formed UTF-8 whose every multi-byte character is a letter (Cyrillic, Latin, Greek) or
// common punctuation (dashes, quotes, guillemets, the ellipsis, the numero sign, the degree sign, the
// no-break space). CP1251 text whose bytes happen to form other characters (the bytes of "ВЁ" form
// U+00A8) is not UTF-8 by this test.
bool ClearlyUtf8(std::string_view text);

}  // namespace qova
