// Literal values as the compiler stores them: integer and real literal texts, the 80-bit extended
// layout of compile-time reals, little-endian value bytes, and runs of string and character literals.
// Shared by the constant evaluator and the expression reader, which read literals the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qova {

class Tokenizer;

// A decimal or `$` hexadecimal literal as a 64-bit integer; -1 when the text is not one (including a
// value beyond 64 bits). Hexadecimal takes all 64 bits, so $FFFFFFFFFFFFFFFF is -1 as well.
int64_t LiteralToInt64(std::string_view text);

// A real literal ("1.5", "3.") in extended precision. Independent of the process locale.
bool LiteralToExtended(std::string_view text, long double& value);

// The 10 significant bytes of an x87 extended value (64-bit mantissa, then sign and exponent), and
// back. Fewer than 10 bytes read as 0.
std::string ExtendedToBytes(long double value);
long double BytesToExtended(std::string_view bytes);

// `count` little-endian bytes of `value`.
std::string LittleEndianBytes(uint64_t value, int count);
// Up to 8 little-endian bytes as an unsigned value (missing bytes are 0).
uint64_t LittleEndianValue(std::string_view bytes);

void AppendU32(std::string& out, uint32_t value);

// The value bytes of an integer constant of base code U8 to S32 as a 32-bit integer: unsigned values
// zero-extended, signed ones sign-extended.
int32_t IntConstantValue(uint8_t base, std::string_view bytes);
// The same widened to 64 bits, Longword without a sign and Int64 as it is.
int64_t Int64ConstantValue(uint8_t base, std::string_view bytes);

// The unary operators on constant value bytes, as both expression readers fold them. NOT on an integer
// is logical (1 for zero, else 0) and minus wraps, both at the value's width in bytes; minus on a real
// (Single, Double or Extended, `width` 4, 8 or 10) flips its sign.
std::string NotIntegerBytes(std::string_view bytes, int width);
std::string NegateIntegerBytes(std::string_view bytes, int width);
void NegateRealBytes(std::string& bytes, size_t width);

// Reads the run of adjacent string and character literals at the parser's current token and joins
// them: a string contributes the bytes between its quotes (and one quote when another string literal
// follows directly, which is how a doubled quote is written), a character literal the byte of its code.
// The run's tokens are consumed.
std::string ReadStringLiteralRun(Tokenizer& parser);

}  // namespace qova
