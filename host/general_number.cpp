#include "host/general_number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qova {

namespace {

// The layout of a number given by its significant digits (no trailing zeros, the first not zero) and
// the decimal exponent of the first: what FormatGeneral writes.
std::string LayOut(std::string_view sign, std::string_view digits, int exponent, std::string_view decimalSeparator,
                   int precision) {
  std::string out(sign);
  if (exponent < -5 || exponent >= precision) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimalSeparator;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (exponent < 0) {
    out += '0';
    out += decimalSeparator;
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  const auto intDigits = static_cast<std::size_t>(exponent + 1);
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out += digits.substr(0, intDigits);
    out += decimalSeparator;
    out += digits.substr(intDigits);
  }
  return out;
}

}  // namespace

std::string FormatGeneral(long double value, std::string_view decimalSeparator, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  std::string_view sign;
  if (value < 0) {
    sign = "-";
    value = -value;
  }
  // Let the C library do the rounding to `precision` digits: "d.ddddde±x", where the point is the one
  // of the program's C locale (a comma in some), so only the digits are taken.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*Le", precision - 1, value);
  const std::string_view text(buffer);
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  const int exponent = std::atoi(buffer + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return LayOut(sign, digits, exponent, decimalSeparator, precision);
}

std::string FormatSecondsOfNanoseconds(std::int64_t nanoseconds, std::string_view decimalSeparator) {
  constexpr std::int64_t kExact = 1'000'000'000'000'000;  // below it, at most 15 digits
  if (nanoseconds <= 0 || nanoseconds >= kExact)
    return FormatGeneral(static_cast<long double>(nanoseconds) / 1'000'000'000.0L, decimalSeparator);
  // The seconds in Extended lie within 2^-64 of ns * 10^-9, whose at most 15 digits are then exactly
  // what rounding to 15 digits gives: the count's own digits.
  char buffer[24];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, nanoseconds).ptr;
  const auto length = static_cast<int>(end - buffer);
  const int exponent = length - 1 - 9;
  std::string_view digits(buffer, static_cast<std::size_t>(length));
  while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
  return LayOut({}, digits, exponent, decimalSeparator, 15);
}

}  // namespace qova
