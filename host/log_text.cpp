#include "host/log_text.h"

#include <algorithm>

namespace qova {
namespace {

bool IsControl(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7F;
}

bool HasControl(std::string_view cp1251) {
  return std::any_of(cp1251.begin(), cp1251.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string InertLogText(std::string_view cp1251) {
  if (!HasControl(cp1251)) return std::string(cp1251);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(cp1251.size() + 16);
  for (const char ch : cp1251) {
    const auto c = static_cast<unsigned char>(ch);
    if (!IsControl(c)) {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// Most lines have nothing to escape and go on as they are, without a copy: the bot logs a line per
// script on every event.
void InertLogSink::LogLine(std::string_view cp1251) {
  if (!HasControl(cp1251)) return out_.LogLine(cp1251);
  out_.LogLine(InertLogText(cp1251));
}

void InertLogSink::LogAt(LogLevel level, std::string_view cp1251) {
  if (!HasControl(cp1251)) return out_.LogAt(level, cp1251);
  out_.LogAt(level, InertLogText(cp1251));
}

}  // namespace qova
