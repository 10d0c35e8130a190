// Literal conversions and value byte layouts of the compiler.
#include "engine/compiler/literals.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "engine/format/module_format.h"
#include "engine/format/operations.h"
#include "engine/front/int_text.h"
#include "engine/front/tokenizer.h"

namespace qova {

// ExtendedToBytes and BytesToExtended copy exactly 10 bytes in and out of a long double, which is
// the x87 layout.
static_assert(std::numeric_limits<long double>::digits == 64,
              "compile-time reals need the x87 80-bit extended format");

// Returns -1 for empty or malformed text. "$" plus 1 to 16 hex digits is read as a raw 64-bit
// pattern, so "$1F" gives 31 and "$8000000000000000" comes back negative. Decimal text is checked
// against INT64 max, so "9223372036854775808" gives -1.
int64_t LiteralToInt64(std::string_view text) {
  if (text.empty()) return -1;
  uint64_t value = 0;
  if (text[0] == '$') {
    if (text.size() == 1 || text.size() > 17) return -1;
    for (char c : text.substr(1)) {
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else
        return -1;
      value = value * 16 + static_cast<uint64_t>(digit);
    }
    return static_cast<int64_t>(value);
  }
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (value > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - digit) / 10) return -1;
    value = value * 10 + digit;
  }
  return static_cast<int64_t>(value);
}

bool LiteralToExtended(std::string_view text, long double& value) {
  // from_chars rather than strtold: a host that sets a locale with a decimal comma must not change
  // what a script's literals mean.
  const char* end = text.data() + text.size();
  // The fixed format accepts no exponent, and the whole text must be consumed.
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  return ec == std::errc() && ptr == end;
}

std::string ExtendedToBytes(long double value) {
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &value, sizeof(long double));
  // Only the first 10 bytes are kept; the rest is padding.
  return std::string(reinterpret_cast<const char*>(raw), 10);
}

long double BytesToExtended(std::string_view bytes) {
  unsigned char raw[sizeof(long double)] = {};
  // Fewer than 10 bytes leaves the value as all zero bytes.
  if (bytes.size() >= 10) std::memcpy(raw, bytes.data(), 10);
  long double value;
  std::memcpy(&value, raw, sizeof(long double));
  return value;
}

std::string LittleEndianBytes(uint64_t value, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

uint64_t LittleEndianValue(std::string_view bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes.size() && i < 8; ++i)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

void AppendU32(std::string& out, uint32_t value) { out += LittleEndianBytes(value, 4); }

int32_t IntConstantValue(uint8_t base, std::string_view bytes) {
  return static_cast<int32_t>(WidenInt32(base, static_cast<uint32_t>(LittleEndianValue(bytes))));
}

std::string NotIntegerBytes(std::string_view bytes, int width) {
  // This is a logical NOT at the given width: a zero value gives 1 and anything else 0. For
  // example, 00 FF at width 1 reads only 00 and gives 01.
  const uint64_t mask = width == 8 ? ~0ULL : ((1ULL << (8 * width)) - 1);
  const uint64_t value = LittleEndianValue(bytes.substr(0, static_cast<size_t>(width)));
  return LittleEndianBytes((value & mask) == 0 ? 1 : 0, width);
}

std::string NegateIntegerBytes(std::string_view bytes, int width) {
  const uint64_t value = LittleEndianValue(bytes.substr(0, static_cast<size_t>(width)));
  // Two's complement at the given width, so 5 at width 1 gives FB.
  return LittleEndianBytes(~value + 1, width);
}

void NegateRealBytes(std::string& bytes, size_t width) {
  // The sign is the top bit of the last byte in all three formats.
  if (bytes.size() >= width) bytes[width - 1] = static_cast<char>(bytes[width - 1] ^ 0x80);
}

int64_t Int64ConstantValue(uint8_t base, std::string_view bytes) {
  if (base == tcS64) return static_cast<int64_t>(LittleEndianValue(bytes));
  // A Longword is zero-extended, so its top bit does not make the value negative.
  if (base == tcU32) return static_cast<int64_t>(static_cast<uint32_t>(IntConstantValue(base, bytes)));
  return IntConstantValue(base, bytes);
}

// Joins a run of string and character tokens into one string. The outer quotes are stripped from
// each string token, and a quote character is inserted between two adjacent string tokens: 'a'
// followed by 'b' gives a'b. A character token contributes the low byte of the integer after its
// first character, so a value of 300 gives byte 44.
std::string ReadStringLiteralRun(Tokenizer& parser) {
  std::string text;
  while (parser.CurrentToken() == tkString || parser.CurrentToken() == tkChar) {
    const std::string& token = parser.TokenText();
    if (parser.CurrentToken() == tkString) {
      if (token.size() >= 2) text.append(token, 1, token.size() - 2);
      parser.Next();
      if (parser.CurrentToken() == tkString) text += '\'';
    } else {
      text += static_cast<char>(TextToInt(std::string_view(token).substr(1)) & 0xFF);
      parser.Next();
    }
  }
  return text;
}

}  // namespace qova
