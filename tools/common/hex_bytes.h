// Bytes typed as hexadecimal pairs ("32 00 ff"), as the tools take datagram payloads on their command
// lines and print them back.
#pragma once

#include <string>
#include <string_view>

namespace qova {

// Pairs of hexadecimal digits, blanks and tabs allowed between them; false for anything else or an odd
// digit left over.
bool ParseHexBytes(std::string_view hex, std::string& out);

}  // namespace qova
