// A reader for the bot's settings file: plain "[section]" and "key=value" lines that a person edits.
//
// Section and key names are found whatever their case (people write "Skin" and "skin" alike); values
// are kept as written, with surrounding blanks removed. Lines starting with ';' or '#' are comments.
// Lines end with CR LF, LF or CR alike, and a UTF-8 byte-order mark at the start is no part of the
// first line: editors on every system write one or the other.
// Anything else that is not a section or a key line is ignored rather than refused, so a stray line
// never costs the bot its settings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qova {

// The lines of a text file as people write them: ending in CR LF, LF or CR, a UTF-8 byte-order mark at
// the start dropped. `lineEnd`, when given, gets the first line end found ("" for none).
std::vector<std::string_view> TextLines(std::string_view text, std::string_view* lineEnd = nullptr);
// `text` without a UTF-8 byte-order mark at its start.
std::string_view WithoutByteOrderMark(std::string_view text);

class IniFile {
 public:
  // An empty file when the path cannot be read.
  static IniFile Load(const std::string& path);
  static IniFile Parse(std::string_view text);

  bool HasSection(std::string_view section) const;
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  std::string ValueOr(std::string_view section, std::string_view key, std::string fallback) const;

 private:
  // Keys are "section\nkey", both lower-cased: a newline cannot occur inside either.
  std::map<std::string, std::string> values_;
  std::map<std::string, bool> sections_;
};

}  // namespace qova
