// The hash that keys a script's text in the caches between events (the file reader's and the compile
// cache's): computed once when a file is read, so that finding the compiled text does not hash it again.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace qova {

inline std::uint64_t TextHash(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

}  // namespace qova
