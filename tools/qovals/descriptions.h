// One line about each host function and standard routine, keyed by name (any case). The declaration
// tables carry the Pascal declarations only; what a routine does is said here, once.
#pragma once

#include <string_view>

namespace qova::lsp {

// Empty when no line is written for that name.
std::string_view DescriptionOf(std::string_view name);

}  // namespace qova::lsp

namespace qova::lsp {

// The spelling of `name` in the table above; empty when it has no line. Names the compiler hands back
// upper-cased are shown in this spelling.
std::string_view DescribedSpelling(std::string_view name);

}  // namespace qova::lsp
