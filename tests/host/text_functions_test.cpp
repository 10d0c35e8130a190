/*
 * Checks the script helpers against fixed examples: packing an int32 into bytes and reading it
 * back as hex, the seeded random generator and its process-wide copy, ImportTest's echo, and LCase
 * over all 256 byte values. IntToHexInv and BytesToHex work as a pair: packing puts the low byte
 * first, and BytesToHex reads from the last byte, so the hex comes out most significant digit
 * first.
 */
#include "host/text_functions.h"

#include <gtest/gtest.h>

#include "bytes.h"

namespace qova {
namespace {

using test::Bytes;
using test::Cp;
using test::Hex;

TEST(TextFunctions, IntToHexInv) {
  EXPECT_EQ(Hex(IntToHexInv(1)), "01 00 00 00");
  EXPECT_EQ(Hex(IntToHexInv(-1)), "FF FF FF FF");
  // 300 is 0x12C, so the low byte 2C comes first, then 01, then two zero bytes.
  EXPECT_EQ(Hex(IntToHexInv(300)), "2C 01 00 00");
  EXPECT_EQ(Hex(IntToHexInv(INT32_MIN)), "00 00 00 80");
}

TEST(TextFunctions, HexToInt) {
  const struct {
    const char* text;
    std::int32_t value;
  } rows[] = {{"ff", 255},      {"FF", 255}, {"0", 0},         {"7FFFFFFF", INT32_MAX},
              {"", -1},         {"G1", -1},  {"FFFFFFFF", -1}, {"80000000", INT32_MIN},
              {"1 ", -1},       {" 1", -1},  {"-1", -1},       {"$1", -1},
              {"100000000", -1}, {"000000001", 1}};
  // -1 is both the failure value and the result for FFFFFFFF, and 80000000 wraps to INT32_MIN.
  // Nine digits pass as long as the value fits in 32 bits.
  for (const auto& row : rows) EXPECT_EQ(HexToInt(row.text), row.value) << '"' << row.text << '"';
}

TEST(TextFunctions, tohexReadsBytesFromLastToFirst) {
  EXPECT_EQ(BytesToHex(""), "");
  EXPECT_EQ(BytesToHex("AB"), "4241");
  EXPECT_EQ(BytesToHex(Bytes("01 0A")), "0A01");
  EXPECT_EQ(BytesToHex(Bytes("00 FF 80")), "80FF00");
  // The pair scripts use: a field read back through tohex and todec is the number sent.
  EXPECT_EQ(HexToInt(BytesToHex(IntToHexInv(123456))), 123456);
}

TEST(TextFunctions, RandomSequence) {
  std::uint32_t seed = 0;
  // Starting from seed 0 with range 100, the steps return 0, 3 and 86, and each step updates the
  // seed in place.
  EXPECT_EQ(RandomStep(seed, 100), 0);
  EXPECT_EQ(RandomStep(seed, 100), 3);
  EXPECT_EQ(RandomStep(seed, 100), 86);

  // The process-wide generator takes the same steps from wherever it stands.
  std::uint32_t shadow = RandomSeed();
  for (int range : {100, 1, 0, -1, 7}) EXPECT_EQ(RandomBelow(range), RandomStep(shadow, range)) << range;
  // After equal steps the two seeds are still equal, ranges 1, 0 and -1 included.
  EXPECT_EQ(RandomSeed(), shadow);
  for (int i = 0; i < 1000; ++i) {
    const int r = RandomBelow(6);
    EXPECT_TRUE(r >= 0 && r < 6) << r;
  }
}

TEST(TextFunctions, ImportTest) {
  EXPECT_EQ(ImportTest("x", 1, -2), "x 1 -2 - OK!");
  EXPECT_EQ(ImportTest("", 0, 0), " 0 0 - OK!");
}

TEST(TextFunctions, LCaseLowersLatinAndCp1251Capitals) {
  EXPECT_EQ(LCase(Cp(u8"ПРИВЕТ Bot")), Cp(u8"привет bot"));
  EXPECT_EQ(LCase(Cp(u8"Ё")), Cp(u8"Ё"));
  EXPECT_EQ(LCase(Cp(u8"АЯ")), Cp(u8"ая"));
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string lowered = LCase(all);
  for (int b = 0; b < 256; ++b) {
    // Only A-Z and bytes 192-223 move up by 32; 168, which is Ё, is left alone.
    const bool capital = (b >= 'A' && b <= 'Z') || (b >= 192 && b <= 223);
    EXPECT_EQ(static_cast<unsigned char>(lowered[b]), capital ? b + 32 : b) << b;
  }
}

}  // namespace
}  // namespace qova
