/*
 * Reads a script file as raw bytes, converts it from UTF-8 to CP1251 when it looks like UTF-8, and
 * rewrites each CR, LF or CR LF as CR LF.
 */
#include "tools/qovarun/script_source.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/cp1251.h"

namespace qova {

bool LoadScriptSource(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string raw = bytes.str();
  if (LooksLikeUtf8(raw)) raw = Utf8ToCp1251(raw);
  text.clear();
  text.reserve(raw.size() + raw.size() / 16);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' || raw[i] == '\n') {
      // A CR followed by an LF is one break: "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n".
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      text += "\r\n";
    } else {
      text += raw[i];
    }
  }
  return true;
}

}  // namespace qova
