// Run-time half of the standard library: the implementations, under the names the compiler imports.
#include "engine/exec/exec.h"
#include "engine/stdlib/routines.h"
#include "engine/stdlib/standard_library.h"

namespace qova {
namespace {

// Pairs an upper-case name the compiler writes into modules with the number it is registered under
// with StdNumberedProc.
struct Numbered {
  const char* name;
  std::uint32_t number;
};

// Two names may share a number: REPLICATE and STRINGOFCHAR are both 28, so one routine is
// registered under both names.
constexpr Numbered kNumbered[] = {
    {"INTTOSTR", 0},
    {"STRTOINT", 1},
    {"STRTOINTDEF", 2},
    {"POS", 3},
    {"COPY", 4},
    {"DELETE", 5},
    {"INSERT", 6},
    {"STRGET", 7},
    {"STRSET", 8},
    {"UPPERCASE", 10},
    {"LOWERCASE", 11},
    {"TRIM", 12},
    {"LENGTH", 13},
    {"SETLENGTH", 14},
    {"SIN", 15},
    {"COS", 16},
    {"SQRT", 17},
    {"ROUND", 18},
    {"TRUNC", 19},
    {"INT", 20},
    {"PI", 21},
    {"ABS", 22},
    {"STRTOFLOAT", 23},
    {"FLOATTOSTR", 24},
    {"PADL", 25},
    {"PADR", 26},
    {"PADZ", 27},
    {"REPLICATE", 28},
    {"STRINGOFCHAR", 28},
    // The compiler's built-in ASSIGNED calls this hidden name.
    {"!ASSIGNED", 29},
};

// Numbers 30 to 36 carry on from kNumbered's. Both tables register through StdNumberedProc and the
// table itself is not passed on, so only the number tells the routines apart.
constexpr Numbered kExceptionFunctions[] = {
    {"RAISELASTEXCEPTION", 30}, {"RAISEEXCEPTION", 31}, {"EXCEPTIONTYPE", 32},     {"EXCEPTIONPARAM", 33},
    {"EXCEPTIONPROC", 34},      {"EXCEPTIONPOS", 35},   {"EXCEPTIONTOSTRING", 36},
};

}  // namespace

// Registers every name of both tables, plus four routines with their own procedures. VARGETTYPE
// and NULL share StdVariantProc and differ only by the number 0 or 1.
void RegisterStandardLibrary(ProcRegistry& procs) {
  for (const Numbered& r : kNumbered) procs.RegisterProc(r.name, StdNumberedProc, r.number, 0);
  procs.RegisterProc("VARGETTYPE", StdVariantProc, 0, 0);
  procs.RegisterProc("NULL", StdVariantProc, 1, 0);
  procs.RegisterProc("GETARRAYLENGTH", StdGetArrayLength, 0, 0);
  procs.RegisterProc("SETARRAYLENGTH", StdSetArrayLength, 0, 0);
  for (const Numbered& r : kExceptionFunctions) procs.RegisterProc(r.name, StdNumberedProc, r.number, 0);
}

}  // namespace qova
