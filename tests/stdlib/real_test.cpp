/*
 * Tests the real-number helpers directly, outside any script. FloatToText and TextToFloat run
 * under a locale whose decimal separator is a comma, so the expected '.' output and parsing show
 * the conversions ignore the C locale. The rounding, truncation, bounded trigonometry and fault
 * checks need no locale and use plain tests.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/stdlib/real_math.h"
#include "engine/stdlib/real_text.h"

namespace qova {
namespace {

// Runs the test body under a locale whose decimal separator is a comma: the conversions must not
// notice it. Machines rarely have one installed, so it is built into a private folder with localedef
// once; where that is impossible the locale tests are skipped.
class CommaLocaleTest : public ::testing::Test {
 protected:
  // Runs once per suite; LOCPATH is set only when both mkdir and localedef succeed, otherwise the
  // environment is untouched and SetUp skips each test.
  static void SetUpTestSuite() {
    const std::string folder = ::testing::TempDir() + "qova_comma_locale";
    const std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(("mkdir -p '" + folder + "'").c_str()) == 0 && std::system(command.c_str()) == 0)
      setenv("LOCPATH", folder.c_str(), 1);
  }
  // The comma operator runs snprintf before the comparison, so the skip also happens when
  // setlocale succeeds but 1.5 is still printed with a dot.
  void SetUp() override {
    char probe[16];
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr ||
        (std::snprintf(probe, sizeof probe, "%.1f", 1.5), std::string(probe) != "1,5"))
      GTEST_SKIP() << "no locale with a decimal comma could be made";
  }
  // Puts the process back to "C" so later tests are not formatted under the comma locale.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CommaLocaleTest, FloatToTextIsFixedWithTwelveDecimals) {
  struct Case {
    long double value;
    const char* text;
  };
  // Negative zero and -1e-20 both print without a sign once rounded to twelve decimals; infinities
  // and NaN print as INF, -INF and NAN.
  const Case cases[] = {
      {1.5L, "1.500000000000"},
      {-2, "-2.000000000000"},
      {0, "0.000000000000"},
      {-0.0L, "0.000000000000"},
      {-1e-20L, "0.000000000000"},
      {1.0L / 3, "0.333333333333"},
      {2.0L / 3, "0.666666666667"},
      {123456789012.5L, "123456789012.500000000000"},
      {1e20L, "100000000000000000000.000000000000"},
      {std::numeric_limits<long double>::infinity(), "INF"},
      {-std::numeric_limits<long double>::infinity(), "-INF"},
      {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToText(c.value), c.text);
  // The largest long double is expected to print 4933 integer digits plus 13 more characters for
  // the point and twelve decimals.
  EXPECT_EQ(FloatToText(std::numeric_limits<long double>::max()).size(), 4933u + 13u);
}

TEST_F(CommaLocaleTest, TextToFloatFollowsTheGrammar) {
  struct Case {
    const char* text;
    TextToFloatStatus status;
    long double value;
  };
  // Leading spaces are allowed but not a tab or trailing spaces; underflow such as 1e-5000 gives 0
  // with kOk, overflow gives kOverflow with 0, and nan, inf, hex and a doubled sign are rejected.
  const Case cases[] = {
      {"1.5", TextToFloatStatus::kOk, 1.5L},       {"   -2.25e2", TextToFloatStatus::kOk, -225},
      {"+7", TextToFloatStatus::kOk, 7},           {"3E-1", TextToFloatStatus::kOk, 0.3L},
      {".5", TextToFloatStatus::kOk, 0.5L},        {"5.", TextToFloatStatus::kOk, 5},
      {"1e-5000", TextToFloatStatus::kOk, 0},      {"0.000001e-4990", TextToFloatStatus::kOk, 0},
      {"1e5000", TextToFloatStatus::kOverflow, 0}, {"-12345e4930", TextToFloatStatus::kOverflow, 0},
      {"1,5", TextToFloatStatus::kNotANumber, 0},  {"", TextToFloatStatus::kNotANumber, 0},
      {".", TextToFloatStatus::kNotANumber, 0},    {"1e", TextToFloatStatus::kNotANumber, 0},
      {"1.5 ", TextToFloatStatus::kNotANumber, 0}, {"\t1", TextToFloatStatus::kNotANumber, 0},
      {"nan", TextToFloatStatus::kNotANumber, 0},  {"inf", TextToFloatStatus::kNotANumber, 0},
      {"0x10", TextToFloatStatus::kNotANumber, 0}, {"--1", TextToFloatStatus::kNotANumber, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that TextToFloat writes the value on every outcome, 0 when it fails.
    long double value = -1;
    EXPECT_EQ(TextToFloat(c.text, value), c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(RealMathTest, RoundHalvesToEvenAndTruncTowardsZero) {
  struct Case {
    long double value;
    std::int64_t rounded, truncated;
  };
  // Halves go to the even neighbour (2.5 to 2, 3.5 to 4, -0.5 to 0) while truncation always cuts
  // towards zero, so -2.7 gives -3 and -2.
  const Case cases[] = {
      {2.5L, 2, 2},    {3.5L, 4, 3},
      {-2.5L, -2, -2}, {-3.5L, -4, -3},
      {-2.7L, -3, -2}, {0.5L, 0, 0},
      {1.5L, 2, 1},    {0.49999999999999999L, 0, 0},
      {-0.5L, 0, 0},   {4294967296.5L, 4294967296, 4294967296},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << static_cast<double>(c.value);
    EXPECT_EQ(TruncateToInt64(c.value), c.truncated) << static_cast<double>(c.value);
  }
  // 2^63 is one past the largest int64 and is rejected, while -2^63 is exactly INT64_MIN and still
  // fits; the value 2048 below it, infinity and NaN are all rejected.
  const long double tooLarge = 9223372036854775808.0L;
  for (long double bad : {tooLarge, -tooLarge - 2048, std::numeric_limits<long double>::infinity(),
                          std::numeric_limits<long double>::quiet_NaN()}) {
    EXPECT_FALSE(RoundHalfEven(bad).has_value());
    EXPECT_FALSE(TruncateToInt64(bad).has_value());
  }
  EXPECT_EQ(TruncateToInt64(-tooLarge), INT64_MIN);
}

TEST(RealMathTest, SineAndCosineOfHugeArgumentsAreZeroAndFaultsAreRecognised) {
  // Arguments this large give 0 for both sine and cosine instead of a reduced-angle result.
  EXPECT_EQ(BoundedSin(9223372036854775808.0L), 0);
  EXPECT_EQ(BoundedCos(-1e30L), 0);
  EXPECT_NEAR(static_cast<double>(BoundedCos(kPi)), -1.0, 1e-15);

  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double inf = std::numeric_limits<long double>::infinity();
  // A fault is a NaN or infinite result from an argument that was neither; a NaN or infinity
  // passed in and carried out is not counted.
  EXPECT_TRUE(IsRealFault(-1, std::sqrt(-1.0L)));
  EXPECT_FALSE(IsRealFault(nan, nan));  // a NaN carried through is no new fault
  EXPECT_TRUE(IsRealFault(1e4000L, inf));
  EXPECT_FALSE(IsRealFault(inf, inf));
  EXPECT_FALSE(IsRealFault(2, 1.4L));
}

}  // namespace
}  // namespace qova
