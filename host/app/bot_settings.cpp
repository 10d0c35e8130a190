#include "host/app/bot_settings.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "host/atomic_file.h"
#include "host/ini_file.h"

namespace qova {
namespace {

// A whole 32-bit integer as a person writes one, or nothing.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFFLL) return std::nullopt;
  }
  if (negative) value = -value;
  // Decimal must fit a signed 32-bit integer; hexadecimal may use all 32 bits.
  if (base == 10 && (value > 0x7FFFFFFFLL || value < -0x80000000LL)) return std::nullopt;
  return value;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// "[name]" gives name; other lines give nothing. Read as the settings reader reads it (what follows the
// ']' does not count), or closing would miss a [main] that the bot had read and add another.
std::optional<std::string> SectionOf(const std::string& line) {
  const std::string trimmed = Trim(line);
  const std::size_t close = trimmed.find(']');
  if (trimmed.empty() || trimmed.front() != '[' || close == std::string::npos) return std::nullopt;
  return Lower(Trim(std::string_view(trimmed).substr(1, close - 1)));
}

std::optional<std::string> KeyOf(const std::string& line) {
  const std::string trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') return std::nullopt;
  const auto equals = trimmed.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return Lower(Trim(std::string_view(trimmed).substr(0, equals)));
}

}  // namespace

BotSettings BotSettings::Read(const IniFile& ini) {
  BotSettings settings;
  if (const auto port = ini.Value("main", "port"))
    if (const auto value = ParseInteger(*port)) settings.port = static_cast<std::uint16_t>(*value & 0xFFFF);
  if (const auto skin = ini.Value("main", "skin")) settings.skin = *skin;
  if (const auto cache = ini.Value("main", "compilecache"))
    if (const auto value = ParseInteger(*cache); value && *value >= 0)
      settings.compileCacheMb = static_cast<std::size_t>(*value);
  if (const auto timeout = ini.Value("main", "scripttimeout"))
    if (const auto value = ParseInteger(*timeout); value && *value >= 0)
      settings.scriptTimeoutSeconds = static_cast<std::uint32_t>(*value);
  if (const auto memory = ini.Value("main", "scriptmemory"))
    if (const auto value = ParseInteger(*memory); value && *value >= 0)
      settings.scriptMemoryMb = static_cast<std::size_t>(*value);
  settings.server = ini.ValueOr("main", "server", "");
  settings.listen = ini.ValueOr("main", "listen", "");
  if (const auto level = ini.Value("main", "loglevel")) settings.logLevel = *level;
  if (const auto encoding = ini.Value("main", "scriptencoding"))
    if (const auto value = ParseScriptEncoding(*encoding)) settings.scriptEncoding = *value;
  return settings;
}

std::string WithMainSettings(const std::string& iniText, const BotSettings& settings) {
  // Written back with the file's own line breaks (CR LF when it has none yet) and its byte-order mark.
  std::string_view lineEnd;
  std::vector<std::string> lines;
  for (std::string_view line : TextLines(iniText, &lineEnd)) lines.emplace_back(line);
  const std::string newline = lineEnd.empty() ? "\r\n" : std::string(lineEnd);
  const bool byteOrderMark = WithoutByteOrderMark(iniText).size() != iniText.size();
  const std::string portLine = "port=" + std::to_string(settings.port);
  const std::string skinLine = "skin=" + settings.skin;

  std::vector<std::string> out;
  bool inMain = false, sawMain = false, wrotePort = false, wroteSkin = false;
  const auto closeMain = [&] {
    // Missing keys go at the end of [main], before the blank lines that separate it from the next.
    std::size_t at = out.size();
    while (at > 0 && Trim(out[at - 1]).empty()) --at;
    std::vector<std::string> missing;
    if (!wrotePort) missing.push_back(portLine);
    if (!wroteSkin) missing.push_back(skinLine);
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), missing.begin(), missing.end());
    wrotePort = wroteSkin = true;
  };
  for (const std::string& line : lines) {
    if (const auto section = SectionOf(line)) {
      if (inMain) closeMain();
      inMain = *section == "main";
      sawMain = sawMain || inMain;
      out.push_back(line);
      continue;
    }
    if (inMain) {
      const auto key = KeyOf(line);
      if (key == "port") {
        if (!wrotePort) out.push_back(portLine);
        wrotePort = true;
        continue;
      }
      if (key == "skin") {
        if (!wroteSkin) out.push_back(skinLine);
        wroteSkin = true;
        continue;
      }
    }
    out.push_back(line);
  }
  if (inMain) closeMain();
  if (!sawMain) {
    while (!out.empty() && Trim(out.back()).empty()) out.pop_back();
    if (!out.empty()) out.push_back("");
    out.push_back("[main]");
    out.push_back(portLine);
    out.push_back(skinLine);
  }
  std::string text = byteOrderMark ? "\xEF\xBB\xBF" : "";
  // Every line ends with a break, blank ones at the end included: a close keeps the file as it found it.
  for (const std::string& line : out) text += line + newline;
  return text;
}

bool WriteBotSettings(const std::string& path, const BotSettings& settings, std::string& error) {
  std::string current;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream s;
      s << in.rdbuf();
      current = s.str();
    }
  }
  return WriteFileWhole(path, WithMainSettings(current, settings), error);
}

}  // namespace qova
