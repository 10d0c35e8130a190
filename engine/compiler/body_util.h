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

}  // namespace qova::body
