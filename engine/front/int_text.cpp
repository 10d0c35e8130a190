#include "engine/front/int_text.h"

#include <cstdint>

namespace qova {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The 32 bits that hexadecimal digits name; false when one is not a digit or they need more bits.
bool HexMagnitude(std::string_view digits, std::uint32_t& bits) {
  std::uint64_t magnitude = 0;  // checked per digit, so that no text can overflow it
  for (const char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    magnitude = magnitude * 16 + static_cast<unsigned>(digit);
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  bits = static_cast<std::uint32_t>(magnitude);
  return true;
}

}  // namespace

std::string IntToText(std::int32_t value) {
  return std::to_string(value);
}

bool TryTextToInt(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return false;  // no digits at all

  std::uint32_t bits = 0;
  if (hex) {
    if (!HexMagnitude(text.substr(i), bits)) return false;
  } else {
    // Accumulated in 64 bits and checked per digit, so that no text can overflow it.
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
      if (magnitude > limit) return false;
    }
    bits = static_cast<std::uint32_t>(magnitude);
  }
  // Hexadecimal forms name the 32 bits directly; the sign then negates that signed value.
  if (negative) bits = 0u - bits;
  value = static_cast<std::int32_t>(bits);
  return true;
}

std::int32_t HexDigitsToInt(std::string_view digits) {
  std::uint32_t bits = 0;
  return !digits.empty() && HexMagnitude(digits, bits) ? static_cast<std::int32_t>(bits) : -1;
}

std::int32_t TextToIntDef(std::string_view text, std::int32_t fallback) {
  std::int32_t value;
  return TryTextToInt(text, value) ? value : fallback;
}

std::int32_t TextToInt(std::string_view text) {
  return TextToIntDef(text, -1);
}

}  // namespace qova
