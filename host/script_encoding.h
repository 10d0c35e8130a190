// How script files are read: `[main] scriptencoding` of vedIriver.ini.
#pragma once

#include <optional>
#include <string_view>

namespace qova {

enum class ScriptEncoding {
  Auto,    // UTF-8 when the file clearly is (see ClearlyUtf8), else CP1251 as it stands
  Cp1251,  // every file as it stands
  Utf8,    // every file converted from UTF-8
};

// "auto", "cp1251" (also "windows-1251") or "utf-8" (also "utf8"), whatever the case.
inline std::optional<ScriptEncoding> ParseScriptEncoding(std::string_view name) {
  std::string_view trimmed = name;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
  char lower[16] = {};
  if (trimmed.size() >= sizeof lower) return std::nullopt;
  for (std::size_t i = 0; i < trimmed.size(); ++i)
    lower[i] = (trimmed[i] >= 'A' && trimmed[i] <= 'Z') ? static_cast<char>(trimmed[i] - 'A' + 'a') : trimmed[i];
  const std::string_view text(lower, trimmed.size());
  if (text == "auto") return ScriptEncoding::Auto;
  if (text == "cp1251" || text == "windows-1251") return ScriptEncoding::Cp1251;
  if (text == "utf-8" || text == "utf8") return ScriptEncoding::Utf8;
  return std::nullopt;
}

}  // namespace qova
