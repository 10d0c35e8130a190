#include "tools/qovac/script_declarations.h"

#include "engine/compiler/compiler.h"

namespace qova {

void InstallScriptDeclarations(TQOVAPascalCompiler& compiler) {
  // The bot's host functions, the standard library and the external-library hook are installed here
  // as they become available; until then scripts see the compiler's standard declarations only.
  compiler.AcceptUnitHeader = true;
}

}  // namespace qova
