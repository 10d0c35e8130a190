// The two halves of the library: what the compiler is told and what the executor is given must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/exec/exec.h"
#include "engine/stdlib/routines.h"
#include "engine/stdlib/standard_library.h"

namespace qova {
namespace {

// Filled in by the use-unit hook of one compile: whether DeclareStandardLibrary succeeded, the
// name and declaration text of each imported proc it added, and three type indices that stay -1
// unless the hook assigns them.
struct Declared {
  bool ok = false;
  std::vector<std::string> names;
  std::vector<std::string> declarations;
  int32_t integerType = -1, varType = -1, exceptionType = -1;
};

// The library can only be declared from inside OnUseUnit, so a minimal program is compiled just to
// make the compiler ask for a unit; the compile result is not checked.
Declared DeclareInACompile() {
  Declared declared;
  Compiler compiler;
  compiler.OnUseUnit = [&declared](Compiler& c, const std::string&) {
    // Only procs appended after this count are recorded, so anything imported before the library
    // is left out of names and declarations.
    const std::size_t before = c.ImportedProcs().size();
    declared.ok = DeclareStandardLibrary(c);
    for (std::size_t i = before; i < c.ImportedProcs().size(); ++i) {
      declared.names.push_back(c.ImportedProcs()[i]->name);
      declared.declarations.push_back(c.ImportedProcs()[i]->declaration);
    }
    // The lookups run after DeclareStandardLibrary, so types the library itself declares can be
    // found.
    declared.integerType = c.LookupType("INTEGER");
    declared.varType = c.LookupType("TVARTYPE");
    declared.exceptionType = c.LookupType("TZYEXCEPTION");
    return true;
  };
  compiler.Compile("program p; begin end.");
  return declared;
}

TEST(LibraryHalvesTest, EveryDeclarationParsesInOrderAndIsRegistered) {
  const Declared declared = DeclareInACompile();
  ASSERT_TRUE(declared.ok);
  const std::vector<std::string> expected = {
      "INTTOSTR",
      "STRTOINT",
      "STRTOINTDEF",
      "COPY",
      "POS",
      "DELETE",
      "INSERT",
      "GETARRAYLENGTH",
      "SETARRAYLENGTH",
      "STRGET",
      "STRSET",
      "UPPERCASE",
      "LOWERCASE",
      "TRIM",
      "LENGTH",
      "SETLENGTH",
      "SIN",
      "COS",
      "SQRT",
      "ROUND",
      "TRUNC",
      "INT",
      "PI",
      "ABS",
      "STRTOFLOAT",
      "FLOATTOSTR",
      "PADL",
      "PADR",
      "PADZ",
      "REPLICATE",
      "STRINGOFCHAR",
      "VARGETTYPE",
      "NULL",
      "RAISELASTEXCEPTION",
      "RAISEEXCEPTION",
      "EXCEPTIONTYPE",
      "EXCEPTIONPARAM",
      "EXCEPTIONPROC",
      "EXCEPTIONPOS",
      "EXCEPTIONTOSTRING",
  };
  EXPECT_EQ(declared.names, expected);
  // Each row's name is the one its declaration gives, so the executor registers what modules import.
  std::vector<std::string> rowNames;
  // Rows whose name starts with '!' have no counterpart among the declared names; !ASSIGNED is
  // checked separately against the executor below.
  for (const LibraryRoutine& routine : LibraryRoutines())
    if (routine.name.front() != '!') rowNames.emplace_back(routine.name);
  EXPECT_EQ(rowNames, declared.names);
  EXPECT_NE(declared.varType, -1);
  EXPECT_NE(declared.exceptionType, -1);

  // The untyped VAR parameter of the array routines is appended to their declarations.
  ASSERT_EQ(declared.declarations.size(), expected.size());
  // Index 7 is GETARRAYLENGTH: its result type index comes first, then the untyped VAR parameter
  // as !V with type -1, so an INTEGER index of 5 gives "5 !V -1".
  EXPECT_EQ(declared.declarations[7], std::to_string(declared.integerType) + " !V -1");
  // Index 8 is SETARRAYLENGTH: -1 for no result, the untyped VAR parameter, then @LENGTH with the
  // INTEGER index.
  EXPECT_EQ(declared.declarations[8], "-1 !V -1 @LENGTH " + std::to_string(declared.integerType));
  // Index 5 is DELETE, which must declare no result type.
  EXPECT_EQ(declared.declarations[5].substr(0, 3), "-1 ") << "delete stays a procedure";

  Executor exec;
  RegisterStandardLibrary(exec.Procs);
  std::vector<std::string> registered;
  for (const auto& proc : exec.Procs.RegisteredProcs) registered.push_back(proc->Name);
  for (const std::string& name : declared.names)
    EXPECT_NE(std::find(registered.begin(), registered.end(), name), registered.end()) << name;
  EXPECT_NE(std::find(registered.begin(), registered.end(), "!ASSIGNED"), registered.end());
  // The extra one is !ASSIGNED, so the executor holds exactly the declared routines plus that
  // entry.
  EXPECT_EQ(registered.size(), declared.names.size() + 1);
}

}  // namespace
}  // namespace qova
