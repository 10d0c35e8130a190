/*
 * Turns the settings text into two maps: lower-cased section names, and values keyed by
 * lower-cased "section\nkey". TextLines drops a byte-order mark and splits on any line end; Parse
 * trims each line and skips comments, blank lines and lines it cannot read. Lookups lower-case the
 * given names the same way, so a name in any case finds its value.
 */
#include "host/ini_file.h"

#include <fstream>
#include <sstream>

#include "engine/front/names.h"

namespace qova {
namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Key(std::string_view section, std::string_view key) {
  return FastLowercase(section) + '\n' + FastLowercase(key);
}

}  // namespace

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::vector<std::string_view> TextLines(std::string_view text, std::string_view* lineEnd) {
  text = WithoutByteOrderMark(text);
  if (lineEnd) *lineEnd = {};
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    // A final line without a break ends the loop; text ending in a break gives no empty last line:
    // "a\nb\n" yields "a" and "b".
    if (end == std::string_view::npos) break;
    // CR LF is one break of two bytes; a lone CR, a lone LF, or a CR that is the last byte counts
    // as one.
    const std::size_t breakLength =
        text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    // Only the first line end found is reported.
    if (lineEnd && lineEnd->empty()) *lineEnd = text.substr(end, breakLength);
    text.remove_prefix(end + breakLength);
  }
  return lines;
}

IniFile IniFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable path gives an empty IniFile, so every lookup finds nothing and ValueOr returns
  // its fallback.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  std::string section;
  for (std::string_view line : TextLines(text)) {
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // A '[' line without ']' is skipped and leaves the current section in force.
      if (close == std::string_view::npos) continue;
      section = FastLowercase(Trim(line.substr(1, close - 1)));
      // A section with no keys still counts for HasSection.
      ini.sections_[section] = true;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Keys above any section header fall under the empty section, keyed "\nname".
    const std::string key = Key(section, Trim(line.substr(0, eq)));
    // The first occurrence wins, as with the platform's INI reader.
    ini.values_.emplace(key, std::string(Trim(line.substr(eq + 1))));
  }
  return ini;
}

bool IniFile::HasSection(std::string_view section) const {
  return sections_.count(FastLowercase(section)) != 0;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
  const auto it = values_.find(Key(section, key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string IniFile::ValueOr(std::string_view section, std::string_view key, std::string fallback) const {
  auto value = Value(section, key);
  return value ? *value : std::move(fallback);
}

}  // namespace qova
