// A real number as people read it in the log: the shortest decimal form with up to 15 significant
// digits, in fixed notation unless the number is very small or very large.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qova {

// Fixed notation ("0.0123", "12.5", "3") for 0.00001 <= |v| < 10^15; otherwise scientific with an
// upper-case E and no plus sign or leading zeros in the exponent ("1.5E-7", "2E20"). Trailing zeros
// are dropped. `decimalSeparator` is the user's.
std::string FormatGeneral(long double value, std::string_view decimalSeparator = ".", int precision = 15);

// FormatGeneral of a span of time in seconds, given in nanoseconds: the same text, without the C
// library's conversion of an Extended (the bot writes one after every script it runs).
std::string FormatSecondsOfNanoseconds(std::int64_t nanoseconds, std::string_view decimalSeparator = ".");

// The user's decimal separator (from the system locale), in CP1251.
std::string UserDecimalSeparator();
// The same where the environment tells it without asking Qt's locale data (the C and POSIX locales,
// American English), else nothing.
std::optional<std::string> KnownDecimalSeparator();

}  // namespace qova
