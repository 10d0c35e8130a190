// Calls: finding a procedure by name (registered procedures enter the module on first use), reading
// and checking argument lists, and the instruction sequence of a call.
//
// The calling convention as the caller sees it: create the place that receives the result, push the
// arguments from the last to the first (a value argument as a filled temporary, a VAR argument with
// PushVar), push a reference to the result place, call, then pop the result reference and the arguments
// from the first to the last, and finally move a temporary result to where it belongs. A VAR argument
// whose place must stay put through the call (see CallArgument) is reached before the first argument
// is pushed and let go after the last one is popped.
#include "engine/compiler/body_util.h"
#include "engine/compiler/compiler.h"
#include "engine/front/int_text.h"
#include "engine/front/names.h"

namespace qova {

void BodyCompiler::ReadArguments(Operand& call, const std::string& declaration, bool strictVarArrays) {
  const Signature signature = ParseSignature(declaration);
  const size_t paramCount = signature.params.size();
  if (paramCount == 0) {
    // P and P() are both a call without arguments.
    if (c_.Accept(tkOpenRound)) c_.ExpectNext(tkCloseRound, errCloseRoundExpected);
    return;
  }
  c_.ExpectNext(tkOpenRound, errOpenRoundExpected);
  for (size_t k = 0; k < paramCount; ++k) {
    const SignatureParam& param = signature.params[k];
    const int32_t formal = param.type;
    CallArgument argument;
    argument.formalType = formal;
    if (param.IsVar()) {
      c_.Expect(tkIdentifier, errIdentifierExpected);
      argument.operand = ReadOperand(rmVariable);
      // s[i] and p^(...) read as calls: neither is a variable the callee could write.
      if (argument.operand->kind != OpKind::Variable) c_.FailAt(errVariableExpected, argument.operand->position);
      TypeDecl* actual = OperandTypeRecord(*argument.operand);
      if (formal != kNoType && (strictVarArrays || !actual || actual->baseType != tcArray) &&
          (!actual || actual != c_.ResolveAlias(c_.UsedTypeAt(formal))))
        c_.FailAt(errTypeMismatch, Parser->CurrentPos());
      argument.operand->kind = OpKind::VarRef;
    } else {
      argument.operand = ReadExpression(tkCloseRound);
    }
    call.arguments.push_back(std::move(argument));
    if (k + 1 < paramCount) c_.ExpectNext(tkComma, errCommaExpected);
  }
  c_.ExpectNext(tkCloseRound, errCloseRoundExpected);
}

OperandPtr BodyCompiler::ReadCallParameters(int32_t procNumber) {
  const std::string* declaration = c_.ProcDeclaration(procNumber);
  if (!declaration) c_.InternalError("00015");
  auto call = std::make_unique<Operand>();
  call->kind = OpKind::Call;
  call->procNumber = procNumber;
  call->position = Parser->CurrentPos();
  const std::string copy = *declaration;
  ReadArguments(*call, copy, false);
  return call;
}

OperandPtr BodyCompiler::ReadProcVarCall(OperandPtr procValue) {
  TypeDecl* type = OperandTypeRecord(*procValue);
  if (!type || type->baseType != tcProcPtr || !type->procType) c_.Fail(errTypeMismatch);
  auto call = std::make_unique<Operand>();
  call->kind = OpKind::ProcVarCall;
  call->position = procValue->position;
  const std::string declaration = type->procType->declaration;
  call->inner = std::move(procValue);
  ReadArguments(*call, declaration, true);
  return call;
}

void BodyCompiler::PinArguments(std::vector<CallArgument>& arguments, bool followsPointers) {
  for (size_t i = arguments.size(); i-- > 0;) {
    CallArgument& argument = arguments[i];
    if (!argument.operand || argument.operand->kind != OpKind::VarRef) continue;
    if (IsRecordPart(*argument.operand)) {
      OpenRecordPart(*argument.operand, argument.part);
    } else if (!followsPointers && NeedsPointer(*argument.operand)) {
      PrepareOperand(*argument.operand, kNoType);
      argument.pinned = true;
    }
  }
}

void BodyCompiler::CopyPartsBack(std::vector<CallArgument>& arguments, std::vector<OperandPtr>& slots) {
  for (CallArgument& argument : arguments) {
    const RecordPartCells& part = argument.part;
    if (part.count == 0) continue;
    if (argument.slotIndex >= slots.size() || !slots[argument.slotIndex]) c_.InternalError("00015");
    CopyLeaves(part.container, part.first, slots[argument.slotIndex]->varNumber, 0, part.count);
  }
}

void BodyCompiler::UnpinArguments(std::vector<CallArgument>& arguments) {
  // PinArguments went from the last argument to the first.
  for (CallArgument& argument : arguments) {
    if (argument.part.count) CloseRecordPart(argument.part);
    if (argument.pinned && argument.operand) ReleaseOperand(*argument.operand);
    argument.pinned = false;
    argument.operand.reset();
  }
}

void BodyCompiler::PushArguments(std::vector<CallArgument>& arguments, std::vector<OperandPtr>& slots) {
  for (size_t i = arguments.size(); i-- > 0;) {
    CallArgument& argument = arguments[i];
    if (!argument.operand) c_.InternalError("00015");
    if (argument.part.count) {
      // There is no cell for a record-typed field: the callee gets a record of the field's type.
      int32_t formal = argument.formalType;
      if (formal == kNoType) formal = OperandType(*argument.operand);
      argument.slotIndex = slots.size();
      slots.push_back(NewTemp(formal));
      const RecordPartCells& part = argument.part;
      CopyLeaves(slots.back()->varNumber, 0, part.container, part.first, part.count);
      continue;
    }
    if (argument.pinned) {
      // The executor follows the pointer and pushes the element itself.
      EmitOpcode(opPushVar);
      const bool written = WriteOperand(*argument.operand, false);
      slots.push_back(NewRefSlot(argument.formalType));
      if (!written) c_.InternalError("00015");
      continue;
    }
    if (argument.operand->kind == OpKind::VarRef) {
      // The reference slot is recorded only once the reference is pushed: a pointer temporary made
      // while preparing an element must get the number of the stack slot it really occupies.
      PrepareOperand(*argument.operand, kNoType);
      EmitOpcode(opPushVar);
      const bool written = WriteOperand(*argument.operand, false);
      // For an element behind a pointer this pops the pushed cell and leaves the pointer in the
      // argument's place: the callee reaches the element through it.
      ReleaseOperand(*argument.operand);
      slots.push_back(NewRefSlot(argument.formalType));
      if (!written) c_.InternalError("00015");
    } else {
      int32_t formal = argument.formalType;
      if (formal == kNoType) formal = OperandType(*argument.operand);  // an untyped value parameter
      slots.push_back(NewTemp(formal));
      slots.back()->position = argument.operand->position;
      StoreValue(*argument.operand, *slots.back());
    }
    argument.operand.reset();
  }
}

// The place a call's result goes to: the destination itself when it has the result's type (prepared
// now, so that a pointer temporary for an element lies below the arguments and is freed after them),
// otherwise a temporary that `resultTemp` keeps. Null for a procedure without a result.
Operand* BodyCompiler::PrepareResultPlace(int32_t resultType, Operand* resultPlace, OperandPtr& resultTemp) {
  if (resultType == kNoType) {
    if (resultPlace) c_.FailAt(errNoResult, Parser->CurrentPos());
    return nullptr;
  }
  if (resultPlace && OperandType(*resultPlace) == resultType) {
    PrepareOperand(*resultPlace, kNoType);
    return resultPlace;
  }
  resultTemp = NewTemp(resultType);
  return resultTemp.get();
}

// After the call and its arguments: lets go of the result place and moves a temporary result to the
// destination.
void BodyCompiler::FinishCall(Operand* result, Operand* resultPlace, OperandPtr& resultTemp) {
  if (result && result == resultPlace) ReleaseOperand(*resultPlace);
  if (resultTemp) {
    if (resultPlace) StoreValue(*resultTemp, *resultPlace);
    FreeTemp(resultTemp);
  }
}

// NOT or minus on a call is applied by the caller, after the call.
void BodyCompiler::EmitCall(int32_t procNumber, std::vector<CallArgument>& arguments, Operand* resultPlace) {
  const std::string* declaration = c_.ProcDeclaration(procNumber);
  if (!declaration) c_.InternalError("00015");
  OperandPtr resultTemp;
  Operand* result = PrepareResultPlace(TextToInt(FirstWord(*declaration)), resultPlace, resultTemp);
  std::vector<OperandPtr> slots;  // last argument first
  PinArguments(arguments, c_.ScriptProcedure(procNumber) != nullptr);
  PushArguments(arguments, slots);
  if (result) {
    EmitOpcode(opPushVar);
    if (!WriteOperand(*result, false)) c_.InternalError("00015");
  }
  EmitOpcode(opCall);
  EmitU32(static_cast<uint32_t>(procNumber));
  if (result) EmitOpcode(opPop);
  CopyPartsBack(arguments, slots);
  FreeTemps(slots);
  UnpinArguments(arguments);
  FinishCall(result, resultPlace, resultTemp);
}

void BodyCompiler::EmitProcVarCall(Operand& procValue, std::vector<CallArgument>& arguments,
                                          Operand* resultPlace) {
  TypeDecl* type = OperandTypeRecord(procValue);
  if (!type || type->baseType != tcProcPtr || !type->procType) c_.FailAt(errTypeMismatch, procValue.position);
  OperandPtr resultTemp;
  Operand* result = PrepareResultPlace(TextToInt(FirstWord(type->procType->declaration)), resultPlace, resultTemp);
  PrepareOperand(procValue, kNoType);
  std::vector<OperandPtr> slots;  // last argument first
  // The value may name a library routine, which does not follow a pointer in its argument's place.
  PinArguments(arguments, false);
  PushArguments(arguments, slots);
  if (result) {
    EmitOpcode(opPushVar);
    if (!WriteOperand(*result, false)) c_.InternalError("00015");
  }
  EmitOpcode(opCallVar);
  if (!WriteOperand(procValue, true)) c_.InternalError("00015");
  if (result) EmitOpcode(opPop);
  CopyPartsBack(arguments, slots);
  FreeTemps(slots);
  UnpinArguments(arguments);
  ReleaseOperand(procValue);
  FinishCall(result, resultPlace, resultTemp);
}

}  // namespace qova
