// The two type numbering spaces and the lookups shared by every part of the compiler: mapping
// declaration numbers to module numbers, declaration strings, name clashes.
#include <algorithm>

#include "engine/compiler/compiler.h"
#include "engine/front/int_text.h"
#include "engine/front/names.h"

namespace qova {

namespace {

// Splits a declaration string into its words.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string rest(text);
  while (!rest.empty()) words.push_back(TakeFirstWord(rest));
  return words;
}

}  // namespace

TypeDecl* Compiler::TypeAt(int32_t typeNumber) const {
  // Declaration numbers index Types; anything out of range gives null rather than failing.
  if (typeNumber < 0 || static_cast<size_t>(typeNumber) >= Types.size()) return nullptr;
  return Types[typeNumber].get();
}

TypeDecl* Compiler::UsedTypeAt(int32_t usedType) const {
  // Module numbers index UsedTypes, a second numbering over the same TypeDecl objects.
  if (usedType < 0 || static_cast<size_t>(usedType) >= UsedTypes.size()) return nullptr;
  return UsedTypes[usedType];
}

TypeDecl* Compiler::ResolveAlias(TypeDecl* type) {
  // The type reader never makes an alias of an alias, but a host may chain them; the bound keeps a
  // host's cycle from hanging the compile.
  for (int depth = 0; depth < 64 && type && type->baseType == tcAlias && type->aliasTarget; ++depth)
    type = type->aliasTarget;
  return type;
}

int32_t Compiler::UseType(int32_t typeNumber) {
  TypeDecl* type = ResolveAlias(TypeAt(typeNumber));
  // A null type, or an alias still unresolved after 64 steps or without a target, has no module
  // number.
  if (!type || type->baseType == tcAlias) return kNoType;
  // A type already in UsedTypes keeps its first module number, so each type is numbered once.
  if (type->used) {
    auto it = std::find(UsedTypes.begin(), UsedTypes.end(), type);
    if (it != UsedTypes.end()) return static_cast<int32_t>(it - UsedTypes.begin());
  }
  // Components first, so that the module names only types that stand before the one using them.
  if (type->baseType == tcProcPtr && type->procType) {
    UseDeclTypes(type->procType->declaration);
  } else if (type->baseType == tcRecord) {
    // The record's field types are rewritten in place from declaration numbers to module numbers,
    // as is an array's element type below.
    for (auto& field : type->fields) field.fieldType = UseType(field.fieldType);
  } else if (type->baseType == tcArray && type->extension != kNoType) {
    type->extension = UseType(type->extension);
  }
  // The type is marked used and appended only after its components, so its module number is higher
  // than theirs.
  type->used = true;
  UsedTypes.push_back(type);
  return static_cast<int32_t>(UsedTypes.size() - 1);
}

int32_t Compiler::UseBaseType(uint8_t baseType) {
  // A used type of that base with extension 0 is reused first, then a declared one, and only then
  // an unnamed type is created and added to both lists.
  for (size_t i = 0; i < UsedTypes.size(); ++i)
    if (UsedTypes[i]->baseType == baseType && UsedTypes[i]->extension == 0) return static_cast<int32_t>(i);
  for (size_t i = 0; i < Types.size(); ++i)
    if (Types[i]->baseType == baseType && Types[i]->extension == 0) return UseType(static_cast<int32_t>(i));
  auto type = std::make_unique<TypeDecl>();
  type->nameHash = NameHash("");
  type->baseType = baseType;
  type->used = true;
  UsedTypes.push_back(type.get());
  Types.push_back(std::move(type));
  return static_cast<int32_t>(UsedTypes.size() - 1);
}

void Compiler::UseDeclTypes(std::string& declaration) {
  std::vector<std::string> words = Words(declaration);
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    // Word 0 is the result type; after it the words alternate mode+name and type.
    if (i == 0 || i % 2 == 0) {
      int32_t number = TextToInt(words[i]);
      out += IntToText(number == kNoType ? kNoType : UseType(number));
    } else {
      out += words[i];
    }
  }
  declaration = out;
}

bool Compiler::ProcMatchesProcType(int32_t usedType, int32_t procNumber) {
  TypeDecl* type = ResolveAlias(UsedTypeAt(usedType));
  const std::string* procDecl = ProcDeclaration(procNumber);
  if (!type || type->baseType != tcProcPtr || !type->procType || !procDecl) return false;
  std::vector<std::string> a = Words(type->procType->declaration);
  std::vector<std::string> b = Words(*procDecl);
  // Equal word counts mean equal parameter counts, and word 0 is the result type number.
  if (a.size() != b.size() || a.empty()) return false;
  if (a[0] != b[0]) return false;
  for (size_t i = 1; i + 1 < a.size(); i += 2) {
    // Parameter names may differ; only the mode character and the type number must match.
    if (a[i].empty() || b[i].empty() || a[i][0] != b[i][0]) return false;  // mode character
    if (a[i + 1] != b[i + 1]) return false;                                // type number
  }
  return true;
}

std::string Compiler::ParamSignature(std::string_view declaration) {
  std::vector<std::string> words = Words(declaration);
  if (words.empty()) return std::string();
  std::string out = words[0];
  // Drops the names and keeps each mode character with its type: "2 @A 4 !B 5" becomes "2 @4 !5".
  for (size_t i = 1; i + 1 < words.size(); i += 2) {
    out += ' ';
    if (!words[i].empty()) out += words[i][0];
    out += words[i + 1];
  }
  return out;
}

bool Compiler::IsDuplicateName(std::string_view name) const {
  // RESULT is reserved, and a name clashes with any type, procedure, global variable or constant.
  return name == "RESULT" || IndexOfType(name) >= 0 || IndexOfProcedure(name) >= 0 ||
         IndexOfVariable(name) >= 0 || FindConstant(name) >= 0;
}

int32_t Compiler::IndexOfType(std::string_view name) const {
  return typeNames_.Find(name, Types.size(), [this](size_t i) { return &Types[i]->name; });
}

int32_t Compiler::IndexOfProcedure(std::string_view name) const {
  return procedureNames_.Find(name, Procedures.size(), [this](size_t i) -> const std::string* {
    const ProcEntry& entry = *Procedures[i];
    // The kind field decides which entry type the cast assumes; an imported entry without an
    // import record has no name.
    if (entry.kind == kProcEntryScript) return &static_cast<const ProcDecl&>(entry).name;
    const ImportedProc* reg = static_cast<const ProcRef&>(entry).imported;
    return reg ? &reg->name : nullptr;
  });
}

int32_t Compiler::IndexOfVariable(std::string_view name) const {
  return variableNames_.Find(name, Variables.size(), [this](size_t i) { return &Variables[i]->name; });
}

int32_t Compiler::IndexOfImportedProc(std::string_view name) const {
  return importNames_.Find(name, Imports.size(), [this](size_t i) { return &Imports[i]->name; });
}

bool Compiler::IsIntegerOrBoolean(int32_t usedType) const {
  TypeDecl* type = ResolveAlias(UsedTypeAt(usedType));
  if (!type) return false;
  // Both sides are resolved through aliases, so an alias of Boolean also counts.
  if (type == ResolveAlias(TypeAt(BooleanType))) return true;
  return IsIntegerBase(type->baseType);
}

int32_t Compiler::UseProcedure(std::string_view name) {
  // Lookups use the uppercased name.
  const std::string key = FastUppercase(name);
  if (const int32_t number = IndexOfProcedure(key); number >= 0) return number;
  const int32_t regNumber = IndexOfImportedProc(key);
  // A name that is neither a declared procedure nor an import gives -1.
  if (regNumber < 0) return -1;
  ImportedProc& reg = *Imports[regNumber];
  // The import's declaration is rewritten to module numbers before its ProcRef is appended; the
  // new entry's index is the procedure number returned.
  UseDeclTypes(reg.declaration);
  Procedures.push_back(std::make_unique<ProcRef>(&reg));
  return static_cast<int32_t>(Procedures.size() - 1);
}

ProcDecl* Compiler::ScriptProcedure(int32_t procNumber) const {
  if (procNumber < 0 || static_cast<size_t>(procNumber) >= Procedures.size()) return nullptr;
  ProcEntry* entry = Procedures[procNumber].get();
  // An imported entry gives null here; ProcDeclaration handles both kinds.
  return entry->kind == kProcEntryScript ? static_cast<ProcDecl*>(entry) : nullptr;
}

const std::string* Compiler::ProcDeclaration(int32_t procNumber) const {
  if (procNumber < 0 || static_cast<size_t>(procNumber) >= Procedures.size()) return nullptr;
  ProcEntry* entry = Procedures[procNumber].get();
  if (entry->kind == kProcEntryScript) return &static_cast<ProcDecl*>(entry)->declaration;
  ImportedProc* reg = static_cast<ProcRef*>(entry)->imported;
  return reg ? &reg->declaration : nullptr;
}

int32_t Compiler::FindConstant(std::string_view name) const {
  return constantNames_.Find(name, Constants.size(), [this](size_t i) { return &Constants[i]->name; });
}

}  // namespace qova
