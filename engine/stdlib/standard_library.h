// The standard library: routines every script may call without declaring them.
//
// Both halves are written from one table of routines (routines.h): DeclareStandardLibrary tells the
// compiler the routines (from the host's OnUseUnit hook for the unit SYSTEM, after the host's own
// declarations), and RegisterStandardLibrary gives a registry of host procedures their
// implementations under the upper-case names the compiler writes into the module (after the host's own
// registrations, before LoadModule).
#pragma once

namespace qova {

class Compiler;
class ProcRegistry;

// False when a declaration was refused, which means the compiler's standard types are not the ones
// this library was written for.
bool DeclareStandardLibrary(Compiler& compiler);
void RegisterStandardLibrary(ProcRegistry& procs);

}  // namespace qova
