#include "engine/bridge/native_text.h"

#include <limits>

namespace qova {
namespace {

// Never freed: its count starts far beyond anything a call can drop.
struct StaticEmpty {
  StringHeader header{std::numeric_limits<std::size_t>::max() / 2, 0};
  char text[1] = {0};
};
StaticEmpty g_empty;

}  // namespace

const char* NativeCText(const char* engineString) {
  return engineString != nullptr ? engineString : g_empty.text;
}

}  // namespace qova
