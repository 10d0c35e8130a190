#include "host/general_number.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <random>
#include <string>
#include <vector>

namespace qova {
namespace {

TEST(GeneralNumber, FixedWhereReadableScientificAtTheEnds) {
  const struct {
    long double value;
    const char* text;
  } rows[] = {
      {0, "0"},
      {1, "1"},
      {0.5L, "0.5"},
      {0.0123L, "0.0123"},
      {12.5L, "12.5"},
      {0.00001L, "0.00001"},
      {0.0000015L, "1.5E-6"},
      {1.0L / 3, "0.333333333333333"},          // 15 significant digits
      {2.0L / 3, "0.666666666666667"},          // rounded, not cut
      {123456789012345.0L, "123456789012345"},  // 15 digits still fixed
      {1e15L, "1E15"},
      {-2.25L, "-2.25"},
      {0.000123456789012345678L, "0.000123456789012346"},
  };
  for (const auto& row : rows) EXPECT_EQ(FormatGeneral(row.value), row.text) << row.text;
  EXPECT_EQ(FormatGeneral(0.25L, ","), "0,25");
  EXPECT_EQ(FormatGeneral(1.5e-7L, ","), "1,5E-7");
}

// The programs run in the user's C locale, whose decimal point may be a comma: the digits must not
// take it in.
TEST(GeneralNumber, TheCLibrarysDecimalCommaDoesNotGetIn) {
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  const char* comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "ru_RU.UTF-8", "fr_FR.UTF-8", "de_DE", "ru_RU"})
    if (std::setlocale(LC_NUMERIC, name)) {
      comma = name;
      break;
    }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(FormatGeneral(0.000174116L), "0.000174116");
  EXPECT_EQ(FormatGeneral(1.5e-7L, ","), "1,5E-7");
  std::setlocale(LC_NUMERIC, previous.c_str());
}

// A script's run time goes into the log from its nanoseconds without the C library's conversion; the
// text must be FormatGeneral's of the seconds as the clock's duration gives them in Extended.
TEST(GeneralNumber, SecondsOfNanosecondsReadAsFormatGeneral) {
  const auto expected = [](std::int64_t ns, std::string_view separator) {
    const std::chrono::duration<long double> seconds = std::chrono::nanoseconds(ns);
    return FormatGeneral(seconds.count(), separator);
  };
  std::vector<std::int64_t> counts = {0,          1,          9,           10,           9999,
                                      10000,      10001,      13457,       99999,        100000,
                                      999999999,  1000000000, 1000000001,  1234567890,   60000000000,
                                      999999999999999,        1000000000000000,          1000000000000001,
                                      123456789012345678,     -5};
  std::mt19937_64 random(21);
  for (int i = 0; i < 20000; ++i) counts.push_back(static_cast<std::int64_t>(random() >> (random() % 64)));
  for (const std::int64_t ns : counts) {
    EXPECT_EQ(FormatSecondsOfNanoseconds(ns), expected(ns, ".")) << ns;
    EXPECT_EQ(FormatSecondsOfNanoseconds(ns, ","), expected(ns, ",")) << ns;
  }
}

}  // namespace
}  // namespace qova
