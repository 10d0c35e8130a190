// The declaration interface the host and the libraries use from inside a compile, and the standard
// declarations the compiler makes itself before anyone else.
#include "engine/compiler/compiler.h"
#include "engine/front/int_text.h"
#include "engine/front/names.h"

namespace qova {

namespace {

// The module stores an imported procedure's name behind a single length byte.
constexpr size_t kMaxImportNameLength = 255;

}  // namespace

void Compiler::MakeStandardDeclarations() {
  // The order fixes the `Types` numbers that host declarations and stored declaration strings use.
  DeclareType("BYTE", tcU8);
  DeclareTypeFromText("BOOLEAN", "(False, True)");
  BooleanType = LookupType("BOOLEAN");
  DeclareType("CHAR", tcChar);
  DeclareType("SHORTINT", tcS8);
  DeclareType("WORD", tcU16);
  DeclareType("SMALLINT", tcS16);
  TypeDecl* longint = DeclareType("LONGINT", tcS32);
  DeclareType("INTEGER", tcAlias)->aliasTarget = longint;
  TypeDecl* longword = DeclareType("LONGWORD", tcU32);
  DeclareType("CARDINAL", tcAlias)->aliasTarget = longword;
  DeclareType("STRING", tcString);
  DeclareType("PCHAR", tcString)->extension = 1;
  DeclareType("SINGLE", tcSingle);
  DeclareType("DOUBLE", tcDouble);
  DeclareType("EXTENDED", tcExtended);
  DeclareType("VARIANT", tcVariant);
  DeclareType("TVARIANTARRAY", tcArray)->extension = LookupType("VARIANT");
  DeclareType("INT64", tcS64);

  // Reachable only through the built-in ASSIGNED: the "!" keeps scripts from naming it.
  if (ImportedProc* assigned = DeclareFunction("function Assigned(I: Longint): Boolean;")) {
    assigned->name = "!ASSIGNED";
    assigned->nameHash = NameHash(assigned->name);
  }
}

ImportedProc* Compiler::DeclareFunction(std::string_view text) {
  if (!Compiling) return nullptr;
  // No error handler: a lexical error simply looks like the end of the text.
  Tokenizer p;
  p.SetText(text);
  const bool isFunction = p.CurrentToken() == tkFunction;
  if (!isFunction && p.CurrentToken() != tkProcedure) return nullptr;
  p.Next();
  if (p.CurrentToken() != tkIdentifier) return nullptr;
  std::string name = p.TokenText();
  if (name.size() > kMaxImportNameLength) return nullptr;
  p.Next();

  ParameterRules rules;
  rules.readType = [&rules, this](Tokenizer& tokens) { return ReadTypeName(tokens, rules); };
  rules.fail = [](uint8_t, std::string_view) { return false; };  // a malformed text gives null
  std::string params;
  if (!ReadParameterList(p, rules, params)) return nullptr;

  int32_t result = kNoType;
  if (isFunction) {
    if (p.CurrentToken() != tkColon) return nullptr;
    p.Next();
    result = ReadTypeName(p, rules);
    if (result < 0) return nullptr;
  }

  auto proc = std::make_unique<ImportedProc>();
  proc->name = std::move(name);
  proc->nameHash = NameHash(proc->name);
  proc->declaration = IntToText(result) + params;
  Imports.push_back(std::move(proc));
  return Imports.back().get();
}

TypeDecl* Compiler::DeclareType(std::string_view name, uint8_t baseType) {
  if (!Compiling) return nullptr;
  auto type = std::make_unique<TypeDecl>();
  type->name = FastUppercase(name);
  type->nameHash = NameHash(type->name);
  type->baseType = baseType;
  Types.push_back(std::move(type));
  return Types.back().get();
}

TypeDecl* Compiler::DeclareTypeFromText(std::string_view name, std::string_view text) {
  if (!Compiling) return nullptr;
  Tokenizer p;
  p.SetText(text);
  const std::string upper = FastUppercase(name);
  const int32_t number = ReadType(&upper, p);
  return number < 0 ? nullptr : TypeAt(number);
}

int32_t Compiler::LookupType(std::string_view name) const {
  if (!Compiling) return kNoType;
  const int32_t number = IndexOfType(FastUppercase(name));
  return number < 0 ? kNoType : number;
}

ConstDecl* Compiler::DeclareConstant(std::string_view name, int32_t typeNumber) {
  if (!Compiling || !TypeAt(typeNumber)) return nullptr;
  auto constant = std::make_unique<ConstDecl>();
  constant->name = FastUppercase(name);
  constant->nameHash = NameHash(constant->name);
  constant->value.type = typeNumber;
  Constants.push_back(std::move(constant));
  return Constants.back().get();
}

ConstDecl* Compiler::DeclareConstantOfType(std::string_view name, std::string_view typeName) {
  return DeclareConstant(name, LookupType(typeName));
}

}  // namespace qova
