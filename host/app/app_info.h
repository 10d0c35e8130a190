// The program's name and version: the window's title and what --version prints.
#pragma once

namespace qova::app {
inline constexpr const char* kName = "qovabot";
inline constexpr const char* kVersion = "1.0.0";
inline constexpr const char* kTitle = "Qova Bot 1.0.0";
}  // namespace qova::app
