#include "engine/bridge/call_description.h"

#include "engine/bridge/invoke_native.h"
#include "engine/front/names.h"

namespace qova {

std::string BuildCallDescription(std::string_view declaration) {
  std::string rest(declaration);
  std::string description(1, TakeFirstWord(rest) == "-1" ? '\0' : '\1');
  while (!rest.empty()) {
    std::string parameter = TakeFirstWord(rest);
    description += !parameter.empty() && parameter[0] == '!' ? '\1' : '\0';
    TakeFirstWord(rest);  // the parameter's type
  }
  return description;
}

bool CollectNativeArguments(std::string_view description, CellList& stack,
                            std::vector<Cell*>& parameters, Cell*& result) {
  parameters.clear();
  result = nullptr;
  if (description.empty()) return false;
  const bool hasResult = description[0] != 0;
  const std::size_t count = description.size() - 1;
  const std::size_t entries = count + (hasResult ? 1 : 0);
  const std::uint32_t height = stack.Count();
  if (entries > height) return false;
  // The last parameter lies lowest, the first just below the result (or on top).
  const std::uint32_t lowest = height - static_cast<std::uint32_t>(entries);
  parameters.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    Cell* cell = stack.GetItem(lowest + static_cast<std::uint32_t>(count - 1 - i));
    if (cell == nullptr) return false;
    parameters[i] = cell;
  }
  // Marked only once every entry is known to be there, so that a refused call leaves no marker behind.
  for (std::size_t i = 0; i < count; ++i)
    if (description[1 + i] == 1) MarkByReference(parameters[i]);
  if (hasResult) result = stack.GetItem(height - 1);
  return true;
}

}  // namespace qova
