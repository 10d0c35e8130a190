// The protocol's framing on a byte stream: header lines ("Content-Length: N"), an empty line, N bytes of
// JSON.
#pragma once

#include <cstdio>
#include <string>

namespace qova::lsp {

enum class ReadStatus {
  kMessage,  // `body` holds one message
  kEnd,      // the stream ended between messages
  kBroken,   // headers without a length, or the stream ended inside a message; `error` says which
};

ReadStatus ReadMessage(std::FILE* in, std::string& body, std::string& error);
// False when the stream cannot be written.
bool WriteMessage(std::FILE* out, const std::string& body);

}  // namespace qova::lsp
