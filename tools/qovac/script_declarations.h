// What qovac declares to the compiler besides its standard types: the same declarations and hooks the
// bot installs, so that a script that passes qovac also compiles in the bot.
#pragma once

namespace qova {

class Compiler;

void InstallScriptDeclarations(Compiler& compiler);

}  // namespace qova
