#include "tools/qovac/script_declarations.h"

#include "engine/compiler/compiler.h"
#if QOVAC_BOT_DECLARATIONS
#include "host/run_cycle.h"
#endif

namespace qova {

void InstallScriptDeclarations(Compiler& compiler) {
#if QOVAC_BOT_DECLARATIONS
  // The bot's host functions and constants, the standard library and external library procedures.
  PrepareCompiler(compiler);
#else
  // A build without the bot core: scripts see the compiler's standard declarations only.
  compiler.AcceptUnitHeader = true;
#endif
}

}  // namespace qova
