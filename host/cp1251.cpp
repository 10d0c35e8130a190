/*
 * Converts between code page 1251 bytes and UTF-8, and judges whether a script's bytes are UTF-8.
 * A 128-entry table maps each high byte to its character. Converting back computes the Cyrillic
 * run and searches the table for the rest. DecodeUtf8 is the one validator: Utf8ToCp1251,
 * LooksLikeUtf8 and ClearlyUtf8 all step through the text with it, and each decides what a zero
 * length means.
 */
#include "host/cp1251.h"

#include <array>
#include <cstdint>

namespace qova {
namespace {

// Characters of the bytes 0x80-0xFF.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Writes at most three bytes, enough for the char16_t table values it is given: 0x2026 gives E2 80
// A6.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Example: 0x0430 lies in the run and gives 0xC0 + 0x20 = 0xE0.
char ToCp1251(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  // А-я are one run in both tables; everything else is looked up.
  if (c >= 0x0410 && c <= 0x044F) return static_cast<char>(0xC0 + (c - 0x0410));
  // Only the first 64 entries are searched; the last 64 are exactly the run handled above.
  for (std::size_t i = 0; i < 0x40; ++i)
    if (kHighHalf[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

// Decodes one UTF-8 sequence at `pos`; returns its length, or 0 when it is malformed (overlong forms,
// surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view s, std::size_t pos, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  std::size_t len;
  char32_t c;
  // Lead bytes 0xC0, 0xC1 and 0xF5 and up fall to the final branch and are rejected at once.
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed, so byte() never reads past s.
  if (pos + len > s.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // E0 80 80 builds c = 0, below the three-byte minimum 0x800, and is rejected as overlong.
  const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  out = c;
  return len;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  // Twice the input covers every high byte that takes two bytes in UTF-8.
  out.reserve(cp1251.size() * 2);
  for (char ch : cp1251) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else
      AppendUtf8(out, kHighHalf[b - 0x80]);
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t c;
    const std::size_t len = DecodeUtf8(utf8, pos, c);
    // Only one byte is skipped, and decoding resumes at the next one, so each offending byte gives
    // its own '?'.
    if (len == 0) {
      out += '?';
      ++pos;
    } else {
      out += ToCp1251(c);
      pos += len;
    }
  }
  return out;
}

bool LooksLikeUtf8(std::string_view text) {
  bool nonAscii = false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c;
    const std::size_t len = DecodeUtf8(text, pos, c);
    if (len == 0) return false;
    nonAscii = nonAscii || len > 1;
    pos += len;
  }
  // Pure ASCII answers false: it reads the same either way and needs no conversion.
  return nonAscii;
}

namespace {

// Any multi-byte character outside these makes ClearlyUtf8 answer false.
bool ExpectedInUtf8Script(char32_t c) {
  if (c >= 0x0400 && c <= 0x052F) return true;                // Cyrillic
  if (c >= 0x00C0 && c <= 0x024F) return c != 0xD7 && c != 0xF7;  // Latin letters, not × and ÷
  if (c >= 0x0370 && c <= 0x03FF) return true;                // Greek
  if (c >= 0x2010 && c <= 0x2026) return true;                // dashes, quotes, bullet, ellipsis
  switch (c) {
    case 0x00A0: case 0x00AB: case 0x00BB: case 0x00B0: case 0x2116: case 0x20AC: case 0x00A9:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ClearlyUtf8(std::string_view text) {
  // These three leading bytes settle it; the rest of the text is not checked.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return true;
  bool nonAscii = false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c;
    const std::size_t len = DecodeUtf8(text, pos, c);
    // One malformed sequence anywhere makes the whole text not UTF-8.
    if (len == 0) return false;
    if (len > 1) {
      if (!ExpectedInUtf8Script(c)) return false;
      nonAscii = true;
    }
    pos += len;
  }
  return nonAscii;
}

}  // namespace qova
