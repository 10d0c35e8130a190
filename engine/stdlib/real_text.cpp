#include "engine/stdlib/real_text.h"

#include <charconv>
#include <cmath>

namespace qova {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal magnitude of the number with these mantissa digits (with at most one ".") and this exponent:
// positive when it is at least 10, negative when it is below 1. Only the sign matters: it tells an overflow
// from an underflow after the conversion refused the value.
long long Magnitude(std::string_view mantissa, long long exponent) {
  long long integerDigits = 0, leadingFractionZeros = 0;
  bool seenNonZero = false, inFraction = false;
  for (char c : mantissa) {
    if (c == '.') {
      inFraction = true;
      continue;
    }
    if (!inFraction) {
      if (seenNonZero || c != '0') ++integerDigits;
      seenNonZero = seenNonZero || c != '0';
    } else if (!seenNonZero) {
      if (c != '0') break;
      ++leadingFractionZeros;
    }
  }
  return integerDigits > 0 ? integerDigits - 1 + exponent : -leadingFractionZeros - 1 + exponent;
}

}  // namespace

std::string FloatToText(long double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // The widest finite extended value has 4933 integer digits.
  char buffer[5000];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 12);
  if (ec != std::errc()) return "0.000000000000";
  std::string text(buffer, end);
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

TextToFloatStatus TextToFloat(std::string_view text, long double& value) {
  value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t mantissaStart = i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return TextToFloatStatus::kNotANumber;
  const std::size_t mantissaEnd = i;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i >= text.size() || !IsDigit(text[i])) return TextToFloatStatus::kNotANumber;
    for (; i < text.size() && IsDigit(text[i]); ++i)
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    if (negativeExponent) exponent = -exponent;
  }
  if (i != text.size()) return TextToFloatStatus::kNotANumber;

  // from_chars wants no "+" and no leading spaces; the grammar above has been checked already.
  std::string plain;
  if (negative) plain += '-';
  plain.append(text.substr(mantissaStart, text.size() - mantissaStart));
  long double parsed = 0;
  auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  if (ec == std::errc::result_out_of_range) {
    if (Magnitude(text.substr(mantissaStart, mantissaEnd - mantissaStart), exponent) > 0)
      return TextToFloatStatus::kOverflow;
    value = negative ? -0.0L : 0.0L;
    return TextToFloatStatus::kOk;
  }
  if (ec != std::errc() || end != plain.data() + plain.size()) return TextToFloatStatus::kNotANumber;
  value = parsed;
  return TextToFloatStatus::kOk;
}

}  // namespace qova
