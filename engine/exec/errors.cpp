#include "engine/exec/errors.h"

#include <array>

namespace qova {
namespace {

struct ErrorRow {
  std::string_view name;
  std::string_view text;
};

constexpr std::array kErrors = {
#define QOVA_ERROR_ROW(name, text) ErrorRow{#name, text},
    QOVA_RUNTIME_ERRORS(QOVA_ERROR_ROW)
#undef QOVA_ERROR_ROW
};

}  // namespace

std::string ErrorToText(std::uint8_t code, std::string_view param) {
  const std::size_t index = code % 128;
  if (index >= kErrors.size()) return "Unknown error";
  // The parameter of a failed import may be a whole import declaration; only its first line names it.
  if (index == erCannotImport) {
    std::size_t end = 0;
    while (end < param.size() && static_cast<unsigned char>(param[end]) >= 32) ++end;
    param = param.substr(0, end);
  }
  std::string text;
  for (char c : kErrors[index].text) {
    if (c == '%')
      text += param;
    else
      text += c;
  }
  return text;
}

std::string ErrorEnumerationText() {
  std::string text = "(";
  for (const ErrorRow& row : kErrors) {
    if (text.size() > 1) text += ", ";
    text += row.name;
  }
  return text + ")";
}

}  // namespace qova
