/*
 * Implements the text and number helpers scripts call: integers packed as four little-endian
 * bytes, hexadecimal text, a shared linear congruential random generator, an echo for checking
 * native calls, and CP1251 lowering. RandomBelow and RandomStep apply the same NextSeed and Scale
 * steps, RandomBelow on the shared g_seed. Each string version sizes its output, then fills it
 * through its Into variant.
 */
#include "host/text_functions.h"

#include <atomic>

#include "engine/front/int_text.h"

namespace qova {
namespace {

// Scripts run on one thread, but benchmarks and tests may not: the seed advances atomically so that
// every call still gets its own step of the sequence.
std::atomic<std::uint32_t> g_seed{0};

std::uint32_t NextSeed(std::uint32_t seed) {
  return seed * 134775813u + 1u;
}

std::int32_t Scale(std::uint32_t seed, std::int32_t range) {
  const std::uint64_t product = std::uint64_t{seed} * static_cast<std::uint32_t>(range);
  // The upper 32 bits of seed * range: seed 0x80000000 and range 10 give 5 * 2^32, so 5.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(product >> 32));
}

}  // namespace

std::string IntToHexInv(std::int32_t dec) {
  const auto u = static_cast<std::uint32_t>(dec);
  std::string out(4, '\0');
  // Byte i holds bits 8i to 8i+7, so 1 gives 01 00 00 00 and -1 gives four FF bytes.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return out;
}

std::int32_t HexToInt(std::string_view hexText) {
  return HexDigitsToInt(hexText);
}

void BytesToHexInto(std::string_view bytes, char* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
    const auto b = static_cast<unsigned char>(*it);
    *out++ = kDigits[b >> 4];
    *out++ = kDigits[b & 0x0F];
  }
}

std::string BytesToHex(std::string_view bytes) {
  std::string out(bytes.size() * 2, '\0');
  BytesToHexInto(bytes, out.data());
  return out;
}

std::int32_t RandomStep(std::uint32_t& seed, std::int32_t range) {
  seed = NextSeed(seed);
  return Scale(seed, range);
}

std::int32_t RandomBelow(std::int32_t range) {
  std::uint32_t seed = g_seed.load(std::memory_order_relaxed);
  // A failed exchange reloads `seed` with the current value, so concurrent callers each claim a
  // distinct step; from seed 0 the first call stores 1 and Scale(1, 10) returns 0.
  while (!g_seed.compare_exchange_weak(seed, NextSeed(seed), std::memory_order_relaxed)) {
  }
  return Scale(NextSeed(seed), range);
}

std::uint32_t RandomSeed() {
  return g_seed.load(std::memory_order_relaxed);
}

std::string ImportTest(std::string_view s1, std::int32_t s2, std::int32_t s3) {
  std::string out(s1);
  out += ' ';
  out += IntToText(s2);
  out += ' ';
  out += IntToText(s3);
  out += " - OK!";
  return out;
}

void LCaseInto(std::string_view text, char* out) {
  // Adding 32 maps 'A' (65) to 'a' (97) and CP1251 192 to 224.
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    *out++ = (b >= 'A' && b <= 'Z') || (b >= 192 && b <= 223) ? static_cast<char>(b + 32) : c;
  }
}

std::string LCase(std::string_view text) {
  std::string out(text.size(), '\0');
  LCaseInto(text, out.data());
  return out;
}

}  // namespace qova
