// libFuzzer entry: the routines on plain strings and reals hold their contracts for any input.
// The first bytes choose the routine and its integer arguments; the rest is the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/stdlib/real_math.h"
#include "engine/stdlib/real_text.h"
#include "engine/stdlib/text_edit.h"

namespace {

std::int32_t TakeInt(const std::uint8_t*& data, std::size_t& size) {
  std::int32_t value = 0;
  if (size >= 4) {
    std::memcpy(&value, data, 4);
    data += 4;
    size -= 4;
  }
  // Keep most values small enough to land inside the text, and some at the extremes.
  return (value & 0x100) != 0 ? value : value % 40;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t routine = data[0];
  ++data;
  --size;
  const std::int32_t a = TakeInt(data, size);
  const std::int32_t b = TakeInt(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view half = text.substr(0, text.size() / 2), rest = text.substr(text.size() / 2);

  switch (routine % 7) {
    case 0: {
      std::string copy = qova::CopyText(text, a, b);
      Check(copy.size() <= text.size() && (b < 0 || copy.size() <= static_cast<std::size_t>(b)));
      Check(copy.empty() || text.find(copy) != std::string_view::npos);
      break;
    }
    case 1: {
      std::string s(text);
      qova::DeleteText(s, a, b);
      Check(s.size() <= text.size());
      Check(text.substr(0, s.size()).substr(0, a > 0 ? a - 1 : 0) ==
            std::string_view(s).substr(0, a > 0 ? a - 1 : 0));
      break;
    }
    case 2: {
      std::string s(rest);
      qova::InsertText(half, s, a);
      Check(s.size() == half.size() + rest.size());
      break;
    }
    case 3: {
      std::int32_t at = qova::PosText(half, rest);
      Check(at == 0 || rest.substr(at - 1, half.size()) == half);
      break;
    }
    case 4: {
      long double value = 0;
      qova::TextToFloatStatus status = qova::TextToFloat(text, value);
      Check(status == qova::TextToFloatStatus::kOk ? std::isfinite(value) : value == 0);
      if (status == qova::TextToFloatStatus::kOk) {
        // What FloatToStr prints reads back as a number again.
        long double again = 0;
        Check(qova::TextToFloat(qova::FloatToText(value), again) == qova::TextToFloatStatus::kOk);
      }
      break;
    }
    case 5: {
      long double value = 0;
      if (text.size() >= sizeof value) std::memcpy(&value, text.data(), sizeof value);
      std::string printed = qova::FloatToText(value);
      Check(!printed.empty());
      if (auto rounded = qova::RoundHalfEven(value))
        Check(std::fabs(static_cast<long double>(*rounded) - value) <= 0.5L);
      if (auto truncated = qova::TruncateToInt64(value))
        Check(std::fabs(static_cast<long double>(*truncated)) <= std::fabs(value));
      break;
    }
    case 6: {
      if (a > (1 << 20)) break;  // the library checks the string limit before it pads
      std::string padded = qova::PadLeft(text, a, '0');
      Check(padded.size() == std::max<std::size_t>(text.size(), a > 0 ? static_cast<std::size_t>(a) : 0));
      Check(qova::TrimSpaces(text).size() <= text.size());
      break;
    }
  }
  return 0;
}
