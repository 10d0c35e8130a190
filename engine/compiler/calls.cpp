// Calls: finding a procedure by name (registered procedures enter the module on first use), reading
// and checking argument lists, and the instruction sequence of a call.
//
// The calling convention as the caller sees it: create the place that receives the result, push the
// arguments from the last to the first (a value argument as a filled temporary, a VAR argument with
// PushVar), push a reference to the result place, call, then pop the result reference and the arguments
// from the first to the last, and finally move a temporary result to where it belongs.
#include "engine/compiler/body_util.h"
#include "engine/compiler/compiler.h"
#include "engine/front/int_text.h"
#include "engine/front/names.h"

namespace qova {

int32_t TQOVAPascalCompiler::UseProcedure(std::string_view name) {
  const std::string key = FastUppercase(name);
  if (const int32_t number = IndexOfProcedure(key); number >= 0) return number;
  const int32_t regNumber = IndexOfRegProc(key);
  if (regNumber < 0) return -1;
  TQOVARegProc& reg = *RegProcs[regNumber];
  UseDeclTypes(reg.declaration);
  Procedures.push_back(std::make_unique<ProcRef>(&reg));
  return static_cast<int32_t>(Procedures.size() - 1);
}

bool TQOVAPascalCompiler::ReadArguments(Operand& call, const std::string& declaration, bool strictVarArrays) {
  const Signature signature = ParseSignature(declaration);
  const size_t paramCount = signature.params.size();
  if (paramCount == 0) {
    // P and P() are both a call without arguments.
    if (Parser->CurrentToken() == tkOpenRound) {
      Parser->Next();
      if (!ExpectNext(tkCloseRound, errCloseRoundExpected)) return false;
    }
    return true;
  }
  if (!ExpectNext(tkOpenRound, errOpenRoundExpected)) return false;
  for (size_t k = 0; k < paramCount; ++k) {
    const SignatureParam& param = signature.params[k];
    const int32_t formal = param.type;
    CallArgument argument;
    argument.formalType = formal;
    if (param.IsVar()) {
      if (!Expect(tkIdentifier, errIdentifierExpected)) return false;
      argument.operand = ReadOperand(rmVariable);
      if (!argument.operand) return false;
      // s[i] and p^(...) read as calls: neither is a variable the callee could write.
      if (argument.operand->kind != OpKind::Variable)
        return ErrorAt(errVariableExpected, argument.operand->position);
      TQOVAType* actual = OperandTypeRecord(*argument.operand);
      if (formal != kNoType && (strictVarArrays || !actual || actual->baseType != tcArray) &&
          (!actual || actual != ResolveAlias(UsedTypeAt(formal))))
        return ErrorAt(errTypeMismatch, Parser->CurrentPos());
      argument.operand->kind = OpKind::VarRef;
    } else {
      argument.operand = ReadExpression(tkCloseRound);
      if (!argument.operand) return false;
    }
    call.arguments.push_back(std::move(argument));
    if (k + 1 < paramCount) {
      if (!ExpectNext(tkComma, errCommaExpected)) return false;
    }
  }
  if (!ExpectNext(tkCloseRound, errCloseRoundExpected)) return false;
  return true;
}

OperandPtr TQOVAPascalCompiler::ReadCallParameters(int32_t procNumber) {
  const std::string* declaration = ProcDeclaration(procNumber);
  if (!declaration) {
    InternalError("00015");
    return nullptr;
  }
  auto call = std::make_unique<Operand>();
  call->kind = OpKind::Call;
  call->procNumber = procNumber;
  call->position = Parser->CurrentPos();
  const std::string copy = *declaration;
  if (!ReadArguments(*call, copy, false)) return nullptr;
  return call;
}

OperandPtr TQOVAPascalCompiler::ReadProcVarCall(OperandPtr procValue) {
  TQOVAType* type = OperandTypeRecord(*procValue);
  if (!type || type->baseType != tcProcPtr || !type->procType) {
    ReportError(errTypeMismatch, "");
    return nullptr;
  }
  auto call = std::make_unique<Operand>();
  call->kind = OpKind::ProcVarCall;
  call->position = procValue->position;
  const std::string declaration = type->procType->declaration;
  call->inner = std::move(procValue);
  if (!ReadArguments(*call, declaration, true)) return nullptr;
  return call;
}

namespace {

// The pieces common to a direct call and a call through a procedural value.
struct CallFrame {
  OperandPtr resultTemp;  // the result place when it is not the destination itself
  bool destinationPrepared = false;
  std::vector<OperandPtr> slots;  // argument slots, last argument first
};

}  // namespace

bool TQOVAPascalCompiler::PushArguments(std::vector<CallArgument>& arguments,
                                        std::vector<OperandPtr>& slots) {
  for (size_t i = arguments.size(); i-- > 0;) {
    CallArgument& argument = arguments[i];
    if (!argument.operand) return InternalError("00015");
    if (argument.operand->kind == OpKind::VarRef) {
      // The reference slot is recorded only once the reference is pushed: a pointer temporary made
      // while preparing an element must get the number of the stack slot it really occupies.
      if (!PrepareOperand(*argument.operand, kNoType)) return false;
      EmitOpcode(opPushVar);
      const bool written = WriteOperand(*argument.operand, false);
      // For an element behind a pointer this pops the pushed cell and leaves the pointer in the
      // argument's place: the callee reaches the element through it.
      ReleaseOperand(*argument.operand);
      slots.push_back(NewRefSlot(argument.formalType));
      if (!written) return InternalError("00015");
    } else {
      int32_t formal = argument.formalType;
      if (formal == kNoType) formal = OperandType(*argument.operand);  // an untyped value parameter
      slots.push_back(NewTemp(formal));
      slots.back()->position = argument.operand->position;
      if (!StoreValue(*argument.operand, *slots.back())) return false;
    }
    argument.operand.reset();
  }
  return true;
}

// NOT or minus on a call is applied by the caller, after the call.
bool TQOVAPascalCompiler::EmitCall(int32_t procNumber, std::vector<CallArgument>& arguments,
                                   Operand* resultPlace) {
  const std::string* declaration = ProcDeclaration(procNumber);
  if (!declaration) return InternalError("00015");
  const int32_t resultType = TextToInt(FirstWord(*declaration));
  CallFrame frame;
  Operand* result = nullptr;
  if (resultType == kNoType) {
    if (resultPlace) return ErrorAt(errNoResult, Parser->CurrentPos());
  } else if (resultPlace && OperandType(*resultPlace) == resultType) {
    // The destination receives the result directly. An element behind a pointer is prepared now, so
    // that its pointer temporary lies below the arguments and is freed after them.
    if (!PrepareOperand(*resultPlace, kNoType)) return false;
    frame.destinationPrepared = true;
    result = resultPlace;
  } else {
    frame.resultTemp = NewTemp(resultType);
    result = frame.resultTemp.get();
  }
  auto abandon = [&]() {
    FreeTemps(frame.slots);
    if (frame.destinationPrepared) ReleaseOperand(*resultPlace);
    if (frame.resultTemp) FreeTemp(frame.resultTemp);
    return false;
  };

  if (!PushArguments(arguments, frame.slots)) return abandon();
  if (result) {
    EmitOpcode(opPushVar);
    if (!WriteOperand(*result, false)) return abandon() || InternalError("00015");
  }
  EmitOpcode(opCall);
  EmitU32(static_cast<uint32_t>(procNumber));
  if (result) EmitOpcode(opPop);
  FreeTemps(frame.slots);
  if (frame.destinationPrepared) ReleaseOperand(*resultPlace);
  if (frame.resultTemp) {
    bool ok = true;
    if (resultPlace) ok = StoreValue(*frame.resultTemp, *resultPlace);
    FreeTemp(frame.resultTemp);
    return ok;
  }
  return true;
}

bool TQOVAPascalCompiler::EmitProcVarCall(Operand& procValue, std::vector<CallArgument>& arguments,
                                          Operand* resultPlace) {
  TQOVAType* type = OperandTypeRecord(procValue);
  if (!type || type->baseType != tcProcPtr || !type->procType) return ErrorAt(errTypeMismatch, procValue.position);
  const int32_t resultType = TextToInt(FirstWord(type->procType->declaration));
  CallFrame frame;
  Operand* result = nullptr;
  if (resultType == kNoType) {
    if (resultPlace) return ErrorAt(errNoResult, Parser->CurrentPos());
  } else if (resultPlace && OperandType(*resultPlace) == resultType) {
    if (!PrepareOperand(*resultPlace, kNoType)) return false;
    frame.destinationPrepared = true;
    result = resultPlace;
  } else {
    frame.resultTemp = NewTemp(resultType);
    result = frame.resultTemp.get();
  }
  bool valuePrepared = false;
  auto abandon = [&]() {
    FreeTemps(frame.slots);
    if (valuePrepared) ReleaseOperand(procValue);
    if (frame.destinationPrepared) ReleaseOperand(*resultPlace);
    if (frame.resultTemp) FreeTemp(frame.resultTemp);
    return false;
  };
  if (!PrepareOperand(procValue, kNoType)) return abandon();
  valuePrepared = true;

  if (!PushArguments(arguments, frame.slots)) return abandon();
  if (result) {
    EmitOpcode(opPushVar);
    if (!WriteOperand(*result, false)) return abandon() || InternalError("00015");
  }
  EmitOpcode(opCallVar);
  if (!WriteOperand(procValue, true)) return abandon() || InternalError("00015");
  if (result) EmitOpcode(opPop);
  FreeTemps(frame.slots);
  ReleaseOperand(procValue);
  if (frame.destinationPrepared) ReleaseOperand(*resultPlace);
  if (frame.resultTemp) {
    bool ok = true;
    if (resultPlace) ok = StoreValue(*frame.resultTemp, *resultPlace);
    FreeTemp(frame.resultTemp);
    return ok;
  }
  return true;
}

}  // namespace qova
