// The declaration interface the host uses from inside a compile, the standard declarations, and the
// unit hook's contract.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/compiler/compile_helpers.h"

namespace qova::test {
namespace {

// StartStage creates exactly 18 standard types, each one's number being its index. INTEGER (7)
// aliases LONGINT (6) and CARDINAL (9) aliases LONGWORD (8). BOOLEAN (1) is an enum with extension
// 1. TVARIANTARRAY (16) has extension 15, VARIANT's number.
TEST(StandardDeclarations, TypeNumbersAndAssigned) {
  DeclarationState s;
  const char* names[] = {"BYTE",     "BOOLEAN", "CHAR",   "SHORTINT", "WORD",    "SMALLINT",
                         "LONGINT",  "INTEGER", "LONGWORD", "CARDINAL", "STRING", "PCHAR",
                         "SINGLE",   "DOUBLE",  "EXTENDED", "VARIANT",  "TVARIANTARRAY", "INT64"};
  ASSERT_EQ(s.compiler.DeclaredTypes().size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(s.compiler.DeclaredTypes()[i]->name, names[i]) << i;
  auto& t = s.compiler.DeclaredTypes();
  EXPECT_EQ(s.compiler.BooleanTypeNumber(), 1);
  EXPECT_EQ(t[1]->baseType, tcEnum);
  EXPECT_EQ(t[1]->extension, 1);
  EXPECT_EQ(t[7]->aliasTarget, t[6].get());
  EXPECT_EQ(t[9]->aliasTarget, t[8].get());
  EXPECT_EQ(t[11]->baseType, tcString);
  EXPECT_EQ(t[11]->extension, 1);
  EXPECT_EQ(t[16]->extension, 15);
  EXPECT_EQ(t[2]->baseType, tcChar);

  // Two standard constants. The first is named FALSE; the second holds 1 as four little-endian
  // bytes of type 1, BOOLEAN.
  ASSERT_EQ(s.compiler.DeclaredConstants().size(), 2u);
  EXPECT_EQ(s.compiler.DeclaredConstants()[0]->name, "FALSE");
  EXPECT_EQ(s.compiler.DeclaredConstants()[1]->value.value, std::string("\x01\0\0\0", 4));
  EXPECT_EQ(s.compiler.DeclaredConstants()[1]->value.type, 1);

  // The single standard import is !ASSIGNED, with the declaration "1 @I 6".
  ASSERT_EQ(s.compiler.ImportedProcs().size(), 1u);
  EXPECT_EQ(s.compiler.ImportedProcs()[0]->name, "!ASSIGNED");
  EXPECT_EQ(s.compiler.ImportedProcs()[0]->nameHash, NameHash("!ASSIGNED"));
  EXPECT_EQ(s.compiler.ImportedProcs()[0]->declaration, "1 @I 6");
}

// Declaration strings as the cases show them: first the result type number, or -1 for a procedure,
// then each parameter as @NAME (value or const) or !NAME (var) plus its type number. For example,
// "P(var A, B: string; C: integer)" gives "-1 !A 10 !B 10 @C 7"; INTEGER keeps its own number 7.
// The closing semicolon is optional.
TEST(DeclareFunction, DeclarationStrings) {
  struct Case {
    const char* text;
    const char* name;  // null: the declaration is refused
    const char* declaration;
  } cases[] = {
      {"procedure mes(ch,text: string);", "MES", "-1 @CH 10 @TEXT 10"},
      {"function DataReceived: string", "DATARECEIVED", "10"},
      {"procedure P(var A, B: string; C: integer)", "P", "-1 !A 10 !B 10 @C 7"},
      {"procedure P(const A: byte; var B: Int64);", "P", "-1 @A 0 !B 17"},
      {"procedure P();", "P", "-1"},
      {"function F(x: extended): Boolean;", "F", "1 @X 14"},
      {"procedure P(a: TUnknown);", nullptr, nullptr},
      {"function F;", nullptr, nullptr},
      {"function F: TUnknown;", nullptr, nullptr},
      {"procedure P(a: integer", nullptr, nullptr},
      {"procedure P(a, : integer);", nullptr, nullptr},
      {"procedure 'P'", nullptr, nullptr},
      {"begin", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    DeclarationState s;
    ImportedProc* proc = s.compiler.DeclareFunction(c.text);
    // A refused text leaves the import table at its single standard entry.
    if (!c.name) {
      EXPECT_EQ(proc, nullptr) << c.text;
      EXPECT_EQ(s.compiler.ImportedProcs().size(), 1u) << c.text;
      continue;
    }
    ASSERT_NE(proc, nullptr) << c.text;
    EXPECT_EQ(proc->name, c.name);
    EXPECT_EQ(proc->nameHash, NameHash(c.name));
    EXPECT_EQ(proc->declaration, c.declaration) << c.text;
    EXPECT_TRUE(proc->exportName);
    EXPECT_TRUE(proc->importData.empty());
    EXPECT_TRUE(s.Messages().empty()) << c.text;
  }
}

// The name limit sits between 255 characters, accepted, and 256, refused.
TEST(DeclareFunction, ImportNamesLongerThanTheModuleCanHoldAreRefused) {
  DeclarationState s;
  EXPECT_NE(s.compiler.DeclareFunction("procedure " + std::string(255, 'A') + ";"), nullptr);
  EXPECT_EQ(s.compiler.DeclareFunction("procedure " + std::string(256, 'A') + ";"), nullptr);
}

// Without a running compile the declaration calls give null and LookupType gives -1. The tables
// exist only while Compile runs.
TEST(DeclarationInterface, DoesNothingOutsideACompile) {
  Compiler compiler;
  EXPECT_EQ(compiler.DeclareFunction("procedure P;"), nullptr);
  EXPECT_EQ(compiler.DeclareType("T", tcU8), nullptr);
  EXPECT_EQ(compiler.DeclareTypeFromText("T", "(a, b)"), nullptr);
  EXPECT_EQ(compiler.LookupType("BYTE"), -1);
  EXPECT_EQ(compiler.DeclareConstantOfType("C", "BYTE"), nullptr);
  // Nor after one: the tables are gone again.
  ASSERT_TRUE(compiler.Compile("begin end."));
  EXPECT_EQ(compiler.LookupType("BYTE"), -1);
  EXPECT_EQ(compiler.DeclareFunction("procedure P;"), nullptr);
}

// Type lookup ignores case and names are stored upper-cased. Host types get declPos -1. A repeated
// name adds a second entry, yet LookupType returns 18, the first one, the slot right after the 18
// standard types.
TEST(DeclarationInterface, TypesAndConstants) {
  DeclarationState s;
  Compiler& c = s.compiler;
  EXPECT_EQ(c.LookupType("extended"), 14);
  EXPECT_EQ(c.LookupType("Extended"), 14);
  EXPECT_EQ(c.LookupType("EXTENDED"), 14);
  EXPECT_EQ(c.LookupType("nothing"), -1);

  // A second declaration of a name is kept; lookups find the first.
  TypeDecl* first = c.DeclareType("MyType", tcU16);
  TypeDecl* second = c.DeclareType("MYTYPE", tcS16);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->name, "MYTYPE");
  EXPECT_EQ(first->declPos, -1);
  EXPECT_EQ(c.LookupType("mytype"), 18);

  // Three values give extension 2, the highest ordinal. Each value becomes a constant of the enum
  // type, BLUE holding 2 in four bytes.
  TypeDecl* colors = c.DeclareTypeFromText("TColors", "(Red, Green, Blue)");
  ASSERT_NE(colors, nullptr);
  EXPECT_EQ(colors->baseType, tcEnum);
  EXPECT_EQ(colors->extension, 2);
  const int32_t blue = c.FindConstant("BLUE");
  ASSERT_GE(blue, 0);
  EXPECT_EQ(c.DeclaredConstants()[blue]->value.type, c.LookupType("TCOLORS"));
  EXPECT_EQ(c.DeclaredConstants()[blue]->value.value, std::string("\x02\0\0\0", 4));

  // Texts that do not parse give null and no message: the reader is silent on a private parser.
  for (const char* bad : {"set of byte", "(a, )", "record end", "array [1..2] of byte", "TUnknown", "(red)"})
    EXPECT_EQ(c.DeclareTypeFromText("T", bad), nullptr) << bad;
  EXPECT_TRUE(s.Messages().empty());

  // The constant is created with an empty value for the host to fill in. An unknown type name, or
  // type number -1, is refused.
  ConstDecl* nan = c.DeclareConstantOfType("NaN", "extended");
  ASSERT_NE(nan, nullptr);
  EXPECT_EQ(nan->name, "NAN");
  EXPECT_EQ(nan->value.type, 14);
  EXPECT_TRUE(nan->value.value.empty());
  EXPECT_EQ(c.DeclareConstantOfType("X", "nosuchtype"), nullptr);
  EXPECT_EQ(c.DeclareConstant("X", -1), nullptr);
}

// The hook sees SYSTEM first without being asked, then each used unit in order and upper-cased, so
// an explicit "system" triggers a second call. Mes may be declared because no call has yet used
// the host's mes.
TEST(UseUnitHook, CalledForSystemAndEveryUsedUnit) {
  Compiler compiler;
  std::vector<std::string> units;
  compiler.OnUseUnit = [&](Compiler& c, const std::string& unit) {
    units.push_back(unit);
    if (unit == "SYSTEM") c.DeclareFunction("procedure mes(ch, text: string);");
    return true;
  };
  // A script procedure may take the name of a host function that no call has used yet.
  CompileResult r = Compile(compiler, "uses Foo, system; procedure Mes; begin end; begin end.");
  EXPECT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
  EXPECT_EQ(units, (std::vector<std::string>{"SYSTEM", "FOO", "SYSTEM"}));
}

// A hook returning false leaves its own reported error at the unit name (column 6). A
// std::exception from the hook becomes an error at 1:1 carrying its text. Both end with no module.
TEST(UseUnitHook, RefusalAndExceptions) {
  struct Case {
    std::function<bool(Compiler&, const std::string&)> hook;
    std::vector<std::string> messages;
  } cases[] = {
      {[](Compiler& c, const std::string& unit) {
         if (unit == "SYSTEM") return true;
         c.ReportError(errCustom, "Unit " + unit + " not found");
         return false;
       },
       {"1:6: [Error] : Unit BAR not found"}},
      {[](Compiler&, const std::string&) -> bool { throw std::runtime_error("host failed"); },
       {"1:1: [Error] : host failed"}},
  };
  for (const Case& c : cases) {
    Compiler compiler;
    compiler.OnUseUnit = c.hook;
    CompileResult r = Compile(compiler, "uses Bar; begin end.");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, c.messages);
    EXPECT_FALSE(compiler.GetModule(r.module));
  }

  // Anything not derived from std::exception is the host's own business and passes through, with
  // the compiler left ready for the next text.
  Compiler compiler;
  // An int thrown by the hook leaves Compile unchanged. Clearing the hook afterwards lets the same
  // compiler compile again.
  compiler.OnUseUnit = [](Compiler&, const std::string&) -> bool { throw 42; };
  EXPECT_THROW(compiler.Compile("begin end."), int);
  compiler.OnUseUnit = nullptr;
  EXPECT_TRUE(compiler.Compile("begin end."));
}

}  // namespace
}  // namespace qova::test
