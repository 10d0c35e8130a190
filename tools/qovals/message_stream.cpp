#include "tools/qovals/message_stream.h"

#include <cctype>
#include <cstdlib>

namespace qova::lsp {
namespace {

// A length no editor sends; a header that claims more is broken, not a reason to allocate it.
constexpr unsigned long kLargestMessage = 256ul << 20;

// One header line without its CR LF (a bare LF is taken too). False at the end of the stream.
bool ReadLine(std::FILE* in, std::string& line) {
  line.clear();
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line += static_cast<char>(c);
  }
  return !line.empty();
}

bool HeaderIs(const std::string& line, const char* name) {
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i)
    if (i >= line.size() || std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  return i < line.size() && line[i] == ':';
}

}  // namespace

ReadStatus ReadMessage(std::FILE* in, std::string& body, std::string& error) {
  std::string line;
  long length = -1;
  bool anyHeader = false;
  for (;;) {
    if (!ReadLine(in, line)) {
      if (!anyHeader) return ReadStatus::kEnd;
      error = "the input ended inside the headers";
      return ReadStatus::kBroken;
    }
    if (line.empty()) {
      if (!anyHeader) continue;  // stray blank lines between messages
      break;
    }
    anyHeader = true;
    if (HeaderIs(line, "content-length")) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(line.c_str() + 15, &end, 10);
      while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
      if (end == nullptr || *end != '\0' || value > kLargestMessage) {
        error = "unreadable header: " + line;
        return ReadStatus::kBroken;
      }
      length = static_cast<long>(value);
    }
  }
  if (length < 0) {
    error = "a message without Content-Length";
    return ReadStatus::kBroken;
  }
  body.resize(static_cast<std::size_t>(length));
  if (length > 0 && std::fread(body.data(), 1, body.size(), in) != body.size()) {
    error = "the input ended inside a message";
    return ReadStatus::kBroken;
  }
  return ReadStatus::kMessage;
}

bool WriteMessage(std::FILE* out, const std::string& body) {
  std::fprintf(out, "Content-Length: %zu\r\n\r\n", body.size());
  std::fwrite(body.data(), 1, body.size(), out);
  return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace qova::lsp
