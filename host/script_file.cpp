#include "host/script_file.h"

#include "host/cp1251.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>

namespace qova {

namespace {

// Most scripts are plain ASCII; they need no look at their encoding at all.
bool IsAscii(std::string_view bytes) {
  // Eight bytes at a time: the bot looks at every script on every event.
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    seen |= word;
  }
  for (; i < bytes.size(); ++i) seen |= static_cast<unsigned char>(bytes[i]);
  return (seen & 0x8080808080808080ull) == 0;
}

// True when every line break is CR LF already: each LF has a CR before it and there are no other CRs.
bool AllBreaksAreCrLf(std::string_view bytes) {
  std::size_t pairs = 0;
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    if (at == 0 || bytes[at - 1] != '\r') return false;
    ++pairs;
  }
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r')) == pairs;
}

// Every line break (CR LF, LF, or CR alone) as CR LF. Files are usually all LF or all CR LF already;
// those are taken with the library's fast searches rather than byte by byte.
std::string WithCrLfBreaks(std::string_view bytes) {
  std::string text;
  const bool hasCr = bytes.find('\r') != std::string_view::npos;
  if (hasCr && AllBreaksAreCrLf(bytes)) return std::string(bytes);
  text.reserve(bytes.size() + bytes.size() / 16);
  std::size_t runStart = 0;
  if (!hasCr) {
    for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', runStart)) {
      text.append(bytes.data() + runStart, at - runStart);
      text += "\r\n";
      runStart = at + 1;
    }
  } else {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c != '\r' && c != '\n') continue;
      text.append(bytes.data() + runStart, i - runStart);
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      text += "\r\n";
      runStart = i + 1;
    }
  }
  text.append(bytes.data() + runStart, bytes.size() - runStart);
  return text;
}

// The whole file, read with as few system calls as the bot can: every event reads every script.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0;
  if (ok && S_ISDIR(status.st_mode)) {
    error = "cannot read " + path + ": it is a directory";
    ::close(fd);
    return false;
  }
  // The size is a hint: the file may change while it is read, and some files report none.
  std::size_t used = 0;
  bytes.resize(ok && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1 : 4096);
  while (ok) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  if (!ok) error = "cannot read " + path + ": " + std::strerror(errno);
  ::close(fd);
  bytes.resize(used);
  return ok;
}

}  // namespace

std::string ScriptTextFromBytes(std::string_view bytes, ScriptEncoding encoding) {
  std::string converted;
  const bool utf8 = encoding == ScriptEncoding::Utf8 ||
                    (encoding == ScriptEncoding::Auto && !IsAscii(bytes) && ClearlyUtf8(bytes));
  if (utf8 && !IsAscii(bytes)) {
    // An editor's byte order mark is not part of the script.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    converted = Utf8ToCp1251(bytes);
    bytes = converted;
  }
  return WithCrLfBreaks(bytes);
}

bool ReadScriptFile(const std::string& path, std::string& text, std::string& error, ScriptEncoding encoding) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, error)) return false;
  text = ScriptTextFromBytes(bytes, encoding);
  return true;
}

bool ReadScriptFileOrInput(const std::string& path, std::string& text, std::string& error) {
  if (path != "-") return ReadScriptFile(path, text, error);
  std::ostringstream bytes;
  bytes << std::cin.rdbuf();
  if (std::cin.bad()) {
    error = "cannot read standard input";
    return false;
  }
  text = ScriptTextFromBytes(bytes.str());
  return true;
}

}  // namespace qova
