#include "tools/common/script_file.h"

#include "host/cp1251.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qova {

namespace {

// Most scripts are plain ASCII; they need no look at their encoding at all.
bool IsAscii(std::string_view bytes) {
  unsigned char seen = 0;
  for (const char c : bytes) seen |= static_cast<unsigned char>(c);
  return (seen & 0x80) == 0;
}

}  // namespace

std::string ScriptTextFromBytes(std::string_view bytes) {
  std::string converted;
  if (!IsAscii(bytes) && LooksLikeUtf8(bytes)) {
    // An editor's byte order mark is not part of the script.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    converted = Utf8ToCp1251(bytes);
    bytes = converted;
  }
  // Every line break becomes CR LF; the runs between breaks are copied whole.
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 16);
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    text.append(bytes.data() + runStart, i - runStart);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    text += "\r\n";
    runStart = i + 1;
  }
  text.append(bytes.data() + runStart, bytes.size() - runStart);
  return text;
}

bool ReadScriptFile(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "cannot read " + path + ": it is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // Read whole in one go: every event reads every script, so the usual stream copy is worth avoiding.
  std::string bytes;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  text = ScriptTextFromBytes(bytes);
  return true;
}

}  // namespace qova
