/*
 * Turns pairs of hexadecimal digits, in either case, into bytes. Blanks and tabs are skipped
 * anywhere, even inside a pair, so "3 2" reads as 0x32.
 */
#include "tools/common/hex_bytes.h"

namespace qova {

bool ParseHexBytes(std::string_view hex, std::string& out) {
  out.clear();
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c == ' ' || c == '\t')
      continue;
    else
      return false;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  // A single digit left over at the end makes the parse fail.
  return high < 0;
}

}  // namespace qova
