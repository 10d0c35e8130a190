// The built-in forms the expression reader knows by name: string characters (through the standard
// routines STRGET and STRSET), array constructors, LOW, HIGH, ASSIGNED, CHR, ORD and the procedure
// address @P.
#include "engine/compiler/body_util.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/literals.h"
#include "engine/front/int_text.h"
#include "engine/front/names.h"

namespace qova {

namespace {

// Formal type of parameter k (0-based) of a declaration string, or `fallback` when it has none.
int32_t FormalType(const std::string* declaration, size_t k, int32_t fallback) {
  // Without a declaration string, every parameter takes the fallback type.
  if (!declaration) return fallback;
  // The declaration is parsed afresh on each call, so ReadStringIndex parses it once for every
  // argument it types.
  const Signature signature = ParseSignature(*declaration);
  // A position past the last parameter also falls back; for example, k = 2 against a two-parameter
  // declaration.
  return k < signature.params.size() ? signature.params[k].type : fallback;
}

}  // namespace

// No code is emitted here: the indexing becomes a Call operand. s[i] becomes STRGET(s, i), and
// s[i] := v becomes STRSET(v, i, s), with the value first and the string last.
OperandPtr BodyCompiler::ReadStringIndex(OperandPtr stringVar) {
  stringVar->kind = OpKind::VarRef;
  const int32_t stringType = OperandType(*stringVar);
  Parser->Next();  // "["
  OperandPtr index = ReadExpression(tkCloseBlock);
  TypeDecl* indexType = OperandTypeRecord(*index);
  // The index must have an integer base type; an index with no type fails as well.
  if (!indexType || !IsIntegerBase(indexType->baseType)) c_.Fail(errTypeMismatch);
  // After "]" the current token decides the form: ":=" makes a store, anything else a read.
  c_.ExpectNext(tkCloseBlock, errCloseBlockExpected);
  const int32_t indexOwnType = OperandType(*index);
  auto call = std::make_unique<Operand>();
  call->kind = OpKind::Call;
  call->position = stringVar->position;

  if (Parser->CurrentToken() != tkAssignment) {
    const int32_t strGet = c_.UseProcedure("STRGET");
    if (strGet < 0) c_.Fail(errUnknownIdentifier, "StrGet");
    const std::string* decl = c_.ProcDeclaration(strGet);
    call->procNumber = strGet;
    call->arguments.resize(2);
    // Formal types come from the routine's declaration; where it gives none, each argument's own
    // type is used.
    call->arguments[0].formalType = FormalType(decl, 0, stringType);
    call->arguments[0].operand = std::move(stringVar);
    call->arguments[1].formalType = FormalType(decl, 1, indexOwnType);
    call->arguments[1].operand = std::move(index);
    return call;
  }

  // STRSET is looked up while ":=" is still current, so a missing routine is reported there.
  const int32_t strSet = c_.UseProcedure("STRSET");
  if (strSet < 0) c_.Fail(errUnknownIdentifier, "StrSet");
  Parser->Next();  // ":="
  OperandPtr value = ReadExpression(tkSemicolon);
  TypeDecl* valueType = OperandTypeRecord(*value);
  // A one-character string constant is retyped as Char so that it passes the check below; 'x'
  // becomes Char, while 'xy' (size 2) stays String and fails.
  if (valueType && valueType->baseType == tcString && value->kind == OpKind::Constant &&
      value->constant->value.size() == 1) {
    value->constant->type = c_.UseBaseType(tcChar);
    valueType = OperandTypeRecord(*value);
  }
  // A string variable fails here even when it holds one character, because only constants are
  // retyped.
  if (!valueType || valueType->baseType != tcChar) c_.Fail(errTypeMismatch);
  const std::string* decl = c_.ProcDeclaration(strSet);
  call->procNumber = strSet;
  call->arguments.resize(3);
  call->arguments[0].formalType = FormalType(decl, 0, OperandType(*value));
  call->arguments[0].operand = std::move(value);
  call->arguments[1].formalType = FormalType(decl, 1, indexOwnType);
  call->arguments[1].operand = std::move(index);
  call->arguments[2].formalType = FormalType(decl, 2, stringType);
  call->arguments[2].operand = std::move(stringVar);
  return call;
}

// A NOT or minus prefix is a type mismatch. Elements are read until "]", each may be followed by a
// comma, and a nested constructor fails with errIdentifierExpected at the outer constructor's
// position.
OperandPtr BodyCompiler::ReadArrayConstructor(uint8_t prefix) {
  if (prefix) c_.Fail(errTypeMismatch);
  auto ctor = std::make_unique<Operand>();
  ctor->kind = OpKind::ArrayCtor;
  ctor->position = Parser->CurrentPos();
  Parser->Next();
  while (Parser->CurrentToken() != tkCloseBlock) {
    OperandPtr element = ReadExpression(tkCloseBlock);
    if (element->kind == OpKind::ArrayCtor) c_.FailAt(errIdentifierExpected, ctor->position);
    ctor->elements.push_back(std::move(element));
    c_.Accept(tkComma);
  }
  // Skips the closing "]".
  Parser->Next();
  return ctor;
}

// The argument may be a type name or a variable. Either way its alias-resolved type must be an
// enumeration. The result is a four-byte constant of that type.
OperandPtr BodyCompiler::ReadLowHigh(bool high, uint8_t prefix) {
  const uint32_t pos = Parser->CurrentPos();
  Parser->Next();
  c_.ExpectNext(tkOpenRound, errOpenRoundExpected);
  int32_t usedType = kNoType;
  // An identifier that names a type is taken as a type; any other identifier is read as a
  // variable.
  if (Parser->CurrentToken() == tkIdentifier && c_.LookupType(Parser->TokenText()) >= 0) {
    usedType = c_.UseType(c_.LookupType(Parser->TokenText()));
    Parser->Next();
  } else {
    c_.Expect(tkIdentifier, errIdentifierExpected);
    OperandPtr variable = ReadOperand(rmVariable);
    usedType = OperandType(*variable);
  }
  // Resolving the alias lets an alias of an enumeration count as one.
  TypeDecl* type = c_.ResolveAlias(c_.UsedTypeAt(usedType));
  if (!type || type->baseType != tcEnum) c_.Fail(errTypeMismatch);
  c_.ExpectNext(tkCloseRound, errCloseRoundExpected);
  // LOW always gives 0; HIGH gives the type's extension. For example, an extension of 3 becomes
  // the little-endian bytes 03 00 00 00.
  const uint32_t value = high ? static_cast<uint32_t>(type->extension) : 0;
  OperandPtr constant = NewConstantOperand(usedType, LittleEndianBytes(value, 4), pos);
  // The prefix stays on the constant's modifiers and is not folded here.
  constant->modifiers = prefix;
  return constant;
}

OperandPtr BodyCompiler::ReadAssigned(uint8_t prefix) {
  // Only minus is refused. A NOT stays on the call's modifiers, and the argument must be a String
  // or a procedure pointer.
  if (prefix == omMinus) c_.Fail(errTypeMismatch);
  const uint32_t pos = Parser->CurrentPos();
  Parser->Next();
  c_.ExpectNext(tkOpenRound, errOpenRoundExpected);
  OperandPtr value = ReadExpression(tkCloseRound);
  TypeDecl* type = OperandTypeRecord(*value);
  if (!type || (type->baseType != tcString && type->baseType != tcProcPtr)) c_.Fail(errTypeMismatch);
  // The ")" stays current until the routine is found, so an unknown Assigned is reported on it;
  // Next then skips it.
  c_.Expect(tkCloseRound, errCloseRoundExpected);
  // Without the library's routine there is nothing to call; say so rather than emit a call to
  // a procedure that does not exist.
  const int32_t assigned = c_.UseProcedure("!ASSIGNED");
  if (assigned < 0) c_.Fail(errUnknownIdentifier, "Assigned");
  Parser->Next();
  auto call = std::make_unique<Operand>();
  call->kind = OpKind::Call;
  call->procNumber = assigned;
  call->position = pos;
  call->modifiers = prefix;
  CallArgument argument;
  // The formal type is the argument's own type, so no conversion is asked for.
  argument.formalType = OperandType(*value);
  argument.operand = std::move(value);
  call->arguments.push_back(std::move(argument));
  return call;
}

OperandPtr BodyCompiler::ReadBuiltinArgument() {
  Parser->Next();
  c_.ExpectNext(tkOpenRound, errOpenRoundExpected);
  OperandPtr value = ReadExpression(tkCloseRound);
  c_.Expect(tkCloseRound, errCloseRoundExpected);
  return value;
}

// CHR takes an integer argument with no prefix and wraps it in a Cast to Char.
OperandPtr BodyCompiler::ReadChr(uint8_t prefix) {
  if (prefix) c_.Fail(errTypeMismatch);
  const uint32_t pos = Parser->CurrentPos();
  OperandPtr value = ReadBuiltinArgument();
  TypeDecl* type = OperandTypeRecord(*value);
  if (!type || !IsIntegerBase(type->baseType)) c_.Fail(errTypeMismatch);
  // Skips the ")" that ReadBuiltinArgument leaves current.
  Parser->Next();
  auto cast = std::make_unique<Operand>();
  cast->kind = OpKind::Cast;
  cast->type = c_.UseBaseType(tcChar);
  cast->position = pos;
  cast->inner = std::move(value);
  return cast;
}

OperandPtr BodyCompiler::ReadOrd(uint8_t prefix) {
  const uint32_t pos = Parser->CurrentPos();
  OperandPtr value = ReadBuiltinArgument();
  TypeDecl* type = OperandTypeRecord(*value);
  // A one-character string constant counts as a Char, so ORD('A') is accepted.
  if (type && type->baseType == tcString && value->kind == OpKind::Constant &&
      value->constant->value.size() == 1) {
    value->constant->type = c_.UseBaseType(tcChar);
    type = OperandTypeRecord(*value);
  }
  // XOR toggles the flags: a prefix already set on the argument is cancelled rather than doubled.
  value->modifiers ^= prefix;
  if (value->kind == OpKind::Constant) FoldUnaryConstant(*value);
  uint8_t result = 0;
  if (type && type->baseType == tcChar) {
    result = tcU8;
  } else if (type && type->baseType == tcEnum) {
    const auto highest = static_cast<uint32_t>(type->extension);
    // The result is the narrowest unsigned type that holds the highest member. For example, 255
    // gives U8, 300 gives U16 and 70000 gives U32. Char always gives U8.
    result = highest <= 0xFF ? tcU8 : highest <= 0xFFFF ? tcU16 : tcU32;
  } else {
    c_.Fail(errTypeMismatch);
  }
  Parser->Next();
  auto cast = std::make_unique<Operand>();
  cast->kind = OpKind::Cast;
  cast->type = c_.UseBaseType(result);
  cast->position = pos;
  cast->inner = std::move(value);
  return cast;
}

OperandPtr BodyCompiler::ReadProcAddress(uint8_t prefix) {
  // @P takes no prefix, and the name must resolve through UseProcedure.
  if (prefix) c_.Fail(errTypeMismatch);
  const uint32_t pos = Parser->CurrentPos();
  Parser->Next();
  c_.Expect(tkIdentifier, errIdentifierExpected);
  const int32_t procNumber = c_.UseProcedure(Parser->TokenText());
  if (procNumber < 0) c_.Fail(errUnknownIdentifier, Parser->RawToken());
  // Only a script procedure gets this mark: kExportWithDeclaration, set when its address is taken.
  if (ProcDecl* proc = c_.ScriptProcedure(procNumber)) proc->exportMode = kExportWithDeclaration;
  Parser->Next();
  auto op = std::make_unique<Operand>();
  op->kind = OpKind::ProcAddress;
  op->procNumber = procNumber;
  op->position = pos;
  return op;
}

}  // namespace qova
