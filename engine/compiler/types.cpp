// The type reader: aliases, enumerations, dynamic arrays, records and procedural types, and the TYPE
// section that names them.
#include <algorithm>

#include "engine/compiler/compiler.h"
#include "engine/front/int_text.h"
#include "engine/front/names.h"

namespace qova {

namespace {

// Bound on recursive ReadType calls for nested array, record and procedural types.
constexpr int kMaxTypeNesting = 256;

// Maps a TypeDecl back to its declaration number by a linear search; kNoType if it is not in the
// list.
int32_t NumberOf(const std::vector<std::unique_ptr<TypeDecl>>& types, const TypeDecl* type) {
  for (size_t i = 0; i < types.size(); ++i)
    if (types[i].get() == type) return static_cast<int32_t>(i);
  return kNoType;
}

}  // namespace

int32_t Compiler::ReadType(const std::string* name, Tokenizer& p) {
  // Declaration texts from the host go through a private parser; their failures stay silent, the
  // caller sees only the -1. A failure in the script's own text ends the compile.
  const bool own = &p == Parser.get();
  auto fail = [&](uint8_t code, std::string_view parameter) {
    if (own) Fail(code, parameter);
    return kNoType;
  };
  // The guard counts this call's depth in typeNesting_ and gives it back when the call returns.
  const NestingGuard nesting(typeNesting_, kMaxTypeNesting);
  if (!nesting.Entered()) return fail(errCustom, "Types nested too deeply");
  auto newType = [&](uint8_t baseType) {
    auto type = std::make_unique<TypeDecl>();
    if (name) type->name = *name;
    type->nameHash = NameHash(type->name);
    type->baseType = baseType;
    // Host text has no position in the script, so its types record -1.
    type->declPos = own ? static_cast<int32_t>(p.CurrentPos()) : -1;
    Types.push_back(std::move(type));
    return static_cast<int32_t>(Types.size() - 1);
  };

  switch (p.CurrentToken()) {
    case tkIdentifier: {
      const int32_t found = LookupType(p.TokenText());
      if (found < 0) return fail(errUnknownType, p.RawToken());
      p.Next();
      TypeDecl* target = ResolveAlias(TypeAt(found));
      // An unnamed reference returns the resolved target's number without a new type, and a named
      // alias points at the resolved target, so the script never makes an alias of an alias.
      if (!name) return NumberOf(Types, target);
      const int32_t number = newType(tcAlias);
      Types[number]->aliasTarget = target;
      // An alias takes no slots of its own.
      Types[number]->slotCount = 0;
      return number;
    }

    case tkOpenRound: {
      p.Next();
      // Appended before its values, so that they can carry its number.
      const int32_t number = newType(tcEnum);
      // Values get ordinals from 0 in order: (A, B, C) gives 0, 1 and 2, and the type's extension
      // becomes 2, the highest ordinal.
      uint32_t ordinal = 0;
      for (;;) {
        if (p.CurrentToken() != tkIdentifier) return fail(errIdentifierExpected, "");
        if (IsDuplicateName(p.TokenText())) return fail(errDuplicateIdentifier, p.TokenText());
        ConstDecl* value = DeclareConstant(p.TokenText(), number);
        // Each value is stored as four bytes holding its ordinal.
        value->value.value.assign(reinterpret_cast<const char*>(&ordinal), 4);  // little-endian host
        p.Next();
        if (p.CurrentToken() == tkCloseRound) {
          p.Next();
          Types[number]->extension = static_cast<int32_t>(ordinal);
          return number;
        }
        if (p.CurrentToken() != tkComma) return fail(errCloseRoundExpected, "");
        p.Next();
        ++ordinal;
      }
    }

    case tkArray: {
      p.Next();
      if (p.CurrentToken() != tkOf) return fail(errOfExpected, "");
      p.Next();
      int32_t element;
      try {
        element = ReadType(nullptr, p);
      } catch (const CompileAbort&) {
        // An element type that failed in the script is followed by a message of the array's own.
        Fail(errUnknownIdentifier);
      }
      if (element < 0) return kNoType;
      if (!name) {
        // Every `array of T` written in place is the same type, so that values pass between them.
        TypeDecl* elementType = Types[element].get();
        // A used element's arrays already hold its module number as their extension, because
        // UseType rewrote it, so the search compares module numbers; an unused element is matched
        // by declaration number among arrays not yet used.
        if (elementType->used) {
          const auto usedElement =
              static_cast<int32_t>(std::find(UsedTypes.begin(), UsedTypes.end(), elementType) - UsedTypes.begin());
          for (TypeDecl* used : UsedTypes) {
            if (used->baseType == tcArray && used->extension == usedElement) {
              const int32_t number = NumberOf(Types, used);
              if (number < 0) return fail(errInternalError, "0001C");
              return number;
            }
          }
        } else {
          for (size_t i = 0; i < Types.size(); ++i)
            if (Types[i]->baseType == tcArray && !Types[i]->used && Types[i]->extension == element)
              return static_cast<int32_t>(i);
        }
      }
      const int32_t number = newType(tcArray);
      Types[number]->extension = element;
      return number;
    }

    case tkRecord: {
      p.Next();
      std::vector<RecordField> fields;
      for (;;) {
        // A record needs at least one field; a name list is read up to its colon, then one type
        // for the whole group.
        if (p.CurrentToken() != tkIdentifier) return fail(errIdentifierExpected, "");
        std::vector<std::string> names;
        for (;;) {
          std::string fieldName = p.TokenText();
          p.Next();
          // Also against the names of the same group: a second field of one name could never be
          // reached.
          const bool clash =
              std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.name == fieldName; }) ||
              std::find(names.begin(), names.end(), fieldName) != names.end();
          if (clash) return fail(errDuplicateIdentifier, p.RawToken());
          names.push_back(std::move(fieldName));
          if (p.CurrentToken() != tkComma) break;
          p.Next();
          if (p.CurrentToken() != tkIdentifier) return fail(errIdentifierExpected, "");
        }
        if (p.CurrentToken() != tkColon) return fail(errColonExpected, "");
        p.Next();
        // A failure here has already been reported on the script's parser, or stays silent on a
        // host's.
        const int32_t fieldType = ReadType(nullptr, p);
        if (fieldType < 0) return kNoType;
        if (p.CurrentToken() != tkSemicolon) return fail(errSemicolonExpected, "");
        p.Next();
        // Each name of the group becomes a field of the same type, in the order written.
        for (auto& n : names) {
          RecordField field;
          field.nameHash = NameHash(n);
          field.name = std::move(n);
          field.fieldType = fieldType;
          fields.push_back(std::move(field));
        }
        // The loop ends only at END after a field group's semicolon.
        if (p.CurrentToken() == tkEnd) break;
      }
      p.Next();
      const int32_t number = newType(tcRecord);
      TypeDecl& record = *Types[number];
      // Fields are laid out one after another in slots: slot counts 1 and 3 give offsets 0 and 1
      // and a record of 4 slots.
      uint32_t offset = 0;
      for (auto& field : fields) {
        field.slotOffset = offset;
        offset += TypeAt(field.fieldType)->slotCount;
      }
      record.fields = std::move(fields);
      record.slotCount = offset;
      return number;
    }

    case tkProcedure:
    case tkFunction: {
      const bool isFunction = p.CurrentToken() == tkFunction;
      p.Next();
      ParameterRules rules;
      // The readType callback reads parameter types through ReadTypeName with these same rules,
      // which live until this case returns.
      rules.readType = [&rules, this](Tokenizer& tokens) { return ReadTypeName(tokens, rules); };
      // The rules' failure goes through the same fail lambda, so a host's procedural type also
      // fails silently.
      rules.fail = [&fail](uint8_t code, std::string_view parameter) {
        fail(code, parameter);
        return false;
      };
      std::string params;
      if (!ReadParameterList(p, rules, params)) return kNoType;
      int32_t result = kNoType;
      if (isFunction) {
        if (p.CurrentToken() != tkColon) return fail(errColonExpected, "");
        p.Next();
        result = ReadTypeName(p, rules);
        if (result < 0) return kNoType;
      }
      const int32_t number = newType(tcProcPtr);
      // The declaration string is the result number as text followed by the parameter text
      // ReadParameterList built; a procedure stores kNoType as its result.
      Types[number]->procType = ProcPointerType{IntToText(result) + params};
      return number;
    }

    default:
      return fail(errIdentifierExpected, "");
  }
}

int32_t Compiler::ReadTypeStage() {
  int32_t type = kNoType;
  // The type number is captured inside the closure, since RunToEnd gives back only whether the
  // stage ran through.
  RunToEnd([&] { type = ReadType(nullptr, *Parser); });
  return type;
}

bool Compiler::ReadTypeSection() {
  return RunToEnd([this] { TypeSection(); });
}

void Compiler::TypeSection() {
  Tokenizer& p = *Parser;
  p.Next();
  // The section must name at least one type, and it ends at the first token that is not an
  // identifier.
  Expect(tkIdentifier, errIdentifierExpected);
  while (p.CurrentToken() == tkIdentifier) {
    // The name is checked before its type is read, so a type cannot take the name of one declared
    // earlier.
    if (IsDuplicateName(p.TokenText())) Fail(errDuplicateIdentifier, p.RawToken());
    const std::string name = p.TokenText();
    p.Next();
    ExpectNext(tkEqual, errIsExpected);
    // ReadType appends the named type to Types itself, so its number is not needed here.
    ReadType(&name, p);
    ExpectNext(tkSemicolon, errSemicolonExpected);
  }
}

int32_t Compiler::ReadUsedType() {
  // The declaration number from ReadType goes straight through UseType, so the caller gets a
  // module number.
  const int32_t type = UseType(ReadType(nullptr, *Parser));
  // Only a host's alias without a target reads as a type that cannot be used; that has always failed
  // the compile without a message.
  if (type < 0) Abandon();
  return type;
}

}  // namespace qova
