// The user's decimal separator without loading Qt where the answer is known from the environment.
#include <cstdlib>
#include <string_view>

#include "host/database_module.h"
#include "host/general_number.h"

namespace qova {

std::optional<std::string> KnownDecimalSeparator() {
  // The numeric locale's name, looked up as Qt's system locale does: LC_ALL, LC_NUMERIC, then LANG.
  std::string_view name;
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  name = name.substr(0, name.find_first_of(".@"));  // the encoding and the modifier do not matter
  if (name.empty() || name == "C" || name == "POSIX" || name == "en_US") return ".";
  return std::nullopt;
}

std::string UserDecimalSeparator() {
  if (auto known = KnownDecimalSeparator()) return *known;
  std::string ignored;
  if (DatabaseModule* module = LoadDatabaseModule(ignored)) return module->DecimalSeparator();
  return ".";
}

}  // namespace qova
