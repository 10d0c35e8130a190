// Small helpers shared by the procedure-body compiler's files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/operand.h"
#include "engine/compiler/records.h"
#include "engine/front/names.h"

namespace qova::body {

// The NOT or minus part of a modifier set; omNoTypeCheck rides along on destinations and must not
// hide a pending negation.
inline uint8_t Unary(uint8_t modifiers) { return modifiers & (omNot | omMinus); }

// The words of a declaration string: the result type, then mode+name and type per parameter.
inline std::vector<std::string> DeclWords(std::string_view declaration) {
  std::vector<std::string> words;
  std::string rest(declaration);
  while (!rest.empty()) words.push_back(TakeFirstWord(rest));
  return words;
}

}  // namespace qova::body
