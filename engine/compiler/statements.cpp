// Statements that the block driver hands over: assignment or call, IF, WHILE, REPEAT, FOR, CASE, TRY
// and GOTO. Conditions are computed into Boolean temporaries, forward jumps are placeholders patched
// once their target is known, and a loop or CASE that keeps values on the stack while its body runs
// is protected against GOTOs that enter or leave it.
#include "engine/compiler/body_util.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/literals.h"
#include "engine/front/names.h"

namespace qova {

namespace {

// Installs fresh break and continue lists for one loop and puts the outer pair back when the loop's
// compiler returns, whichever way it returns.
class LoopLists {
 public:
  explicit LoopLists(TQOVAPascalCompiler& c)
      : c_(c), outerBreak_(c.Body.breaks), outerContinue_(c.Body.continues) {
    c.Body.breaks = &breaks;
    c.Body.continues = &continues;
  }
  ~LoopLists() {
    c_.Body.breaks = outerBreak_;
    c_.Body.continues = outerContinue_;
  }
  LoopLists(const LoopLists&) = delete;
  LoopLists& operator=(const LoopLists&) = delete;

  void PatchAll(uint32_t breakTarget, uint32_t continueTarget) {
    for (uint32_t end : breaks) c_.PatchJump(end, breakTarget);
    for (uint32_t end : continues) c_.PatchJump(end, continueTarget);
  }

  std::vector<uint32_t> breaks;
  std::vector<uint32_t> continues;

 private:
  TQOVAPascalCompiler& c_;
  std::vector<uint32_t>* outerBreak_;
  std::vector<uint32_t>* outerContinue_;
};

void PatchU32(std::string& code, uint32_t position, uint32_t value) {
  if (position + 4 <= code.size()) WriteU32LE(reinterpret_cast<uint8_t*>(&code[position]), value);
}

}  // namespace

bool TQOVAPascalCompiler::CompileAssignmentOrCall() {
  OperandPtr target = ReadOperand(rmStatement);
  if (!target) return false;
  if (target->kind == OpKind::Call) return EmitCall(target->procNumber, target->arguments, nullptr);
  if (target->kind == OpKind::ProcVarCall)
    return target->inner && EmitProcVarCall(*target->inner, target->arguments, nullptr);
  // A type cast on its own is a value, not a place.
  if (target->kind != OpKind::Variable) return ErrorAt(errVariableExpected, target->position);
  if (!ExpectNext(tkAssignment, errAssignmentExpected)) return false;
  OperandPtr value = ReadExpression(tkSemicolon);
  if (!value) return false;
  return StoreValue(*value, *target);
}

bool TQOVAPascalCompiler::CompileIf() {
  Parser->Next();
  OperandPtr condition = ReadExpression(tkThen);
  if (!condition) return false;
  if (!Expect(tkThen, errThenExpected)) return false;
  OperandPtr t = NewTemp(UseType(BooleanType));
  if (!StoreValue(*condition, *t)) {
    FreeTemp(t);
    return false;
  }
  EmitOpcode(opSetFlag);
  const bool written = WriteOperand(*t, false);
  EmitByte(1);
  FreeTemp(t);  // freed before the branches: nothing stays on the stack while they run
  if (!written) return InternalError("00018");
  const uint32_t toElse = EmitJumpPlaceholder(opJumpIfFlag);
  Parser->Next();
  if (!CompileBlock(bkThenBranch, Body.procNumber, Body.proc)) return false;
  if (Parser->CurrentToken() == tkElse) {
    const uint32_t toEnd = EmitJumpPlaceholder(opJump);
    PatchJump(toElse, CodePos());
    Parser->Next();
    if (!CompileBlock(bkStatement, Body.procNumber, Body.proc)) return false;
    PatchJump(toEnd, CodePos());
  } else {
    PatchJump(toElse, CodePos());
  }
  return true;
}

bool TQOVAPascalCompiler::CompileWhile() {
  Parser->Next();
  OperandPtr condition = ReadExpression(tkDo);
  if (!condition) return false;
  if (!ExpectNext(tkDo, errDoExpected)) return false;
  OperandPtr t = NewTemp(UseType(BooleanType));
  const uint32_t top = CodePos();
  if (!StoreValue(*condition, *t)) {
    FreeTemp(t);
    return false;
  }
  const uint32_t toExit = EmitJumpPlaceholder(opJumpIfFalse);
  if (!WriteOperand(*t, false)) {
    FreeTemp(t);
    return InternalError("00017");
  }
  LoopLists lists(*this);
  if (!CompileBlock(bkStatement, Body.procNumber, Body.proc)) {
    FreeTemp(t);
    return false;
  }
  PatchJump(EmitJumpPlaceholder(opJump), top);
  const uint32_t exit = CodePos();
  FreeTemp(t);
  PatchJump(toExit, exit);
  lists.PatchAll(exit, top);
  return !CheckJumps(toExit, CodePos());
}

bool TQOVAPascalCompiler::CompileRepeat() {
  Parser->Next();
  LoopLists lists(*this);
  OperandPtr t = NewTemp(UseType(BooleanType));
  const uint32_t top = CodePos();
  auto fail = [&]() {
    FreeTemp(t);
    return false;
  };
  if (!CompileBlock(bkRepeatBody, Body.procNumber, Body.proc)) return fail();
  Parser->Next();  // UNTIL
  OperandPtr condition = ReadExpression(tkSemicolon);
  if (!condition || !StoreValue(*condition, *t)) return fail();
  const uint32_t back = EmitJumpPlaceholder(opJumpIfFalse);
  if (!WriteOperand(*t, false)) {
    FreeTemp(t);
    return InternalError("00016");
  }
  PatchJump(back, top);
  const uint32_t exit = CodePos();
  FreeTemp(t);
  lists.PatchAll(exit, top);
  return !CheckJumps(top, CodePos());
}

bool TQOVAPascalCompiler::CompileFor() {
  Parser->Next();
  if (!Expect(tkIdentifier, errIdentifierExpected)) return false;
  OperandPtr v = ReadOperand(rmVariable);
  if (!v) return false;
  const int32_t vType = OperandType(*v);
  TQOVAType* vRecord = OperandTypeRecord(*v);
  // 8-, 16- and 32-bit integers only: the step below is a constant of the variable's own width.
  if (!vRecord || !IsInt32Base(vRecord->baseType)) {
    ReportError(errTypeMismatch, "");
    return false;
  }
  if (!ExpectNext(tkAssignment, errAssignmentExpected)) return false;
  OperandPtr from = ReadExpression(tkDownto);
  if (!from) return false;
  bool up;
  if (Parser->CurrentToken() == tkTo) {
    up = true;
  } else if (Parser->CurrentToken() == tkDownto) {
    up = false;
  } else {
    ReportError(errToExpected, "");
    return false;
  }
  Parser->Next();
  OperandPtr limit = ReadExpression(tkDo);
  if (!limit) return false;
  if (!ExpectNext(tkDo, errDoExpected)) return false;

  if (!StoreValue(*from, *v)) return false;
  OperandPtr t = NewTemp(UseType(BooleanType));
  auto fail = [&]() {
    FreeTemp(t);
    return false;
  };
  const uint32_t top = CodePos();
  if (!PrepareOperand(*v, kNoType)) return fail();
  if (!PrepareOperand(*limit, vType)) {
    ReleaseOperand(*v);
    return fail();
  }
  EmitOpcode(opCompare);
  EmitByte(up ? cmpLessEqual : cmpGreaterEqual);
  bool ok = WriteOperand(*t, false) && WriteOperand(*v, true) && WriteOperand(*limit, true);
  ReleaseOperand(*limit);
  ReleaseOperand(*v);
  if (!ok) {
    FreeTemp(t);
    return InternalError("00019");
  }
  const uint32_t toExit = EmitJumpPlaceholder(opJumpIfFalse);
  if (!WriteOperand(*t, false)) {
    FreeTemp(t);
    return InternalError("00019");
  }
  const uint32_t bodyStart = CodePos();
  LoopLists lists(*this);
  if (!CompileBlock(bkStatement, Body.procNumber, Body.proc)) return fail();

  const uint32_t step = CodePos();
  const int width = static_cast<int>(BaseWidth(vRecord->baseType));
  if (!PrepareOperand(*v, kNoType)) return fail();
  EmitOpcode(opCalculate);
  EmitByte(up ? calcAdd : calcSub);
  ok = WriteOperand(*v, false);
  ReleaseOperand(*v);
  if (!ok) {
    FreeTemp(t);
    return InternalError("00019");
  }
  EmitByte(okConstant);
  WriteConstant(TZyRVariant{vType, LittleEndianBytes(1, width)});
  PatchJump(EmitJumpPlaceholder(opJump), top);
  const uint32_t exit = CodePos();
  FreeTemp(t);
  PatchJump(toExit, exit);
  lists.PatchAll(exit, step);
  return !CheckJumps(bodyStart, CodePos());
}

bool TQOVAPascalCompiler::CompileCase() {
  Parser->Next();
  OperandPtr e = ReadExpression(tkOf);
  if (!e) return false;
  if (!Expect(tkOf, errOfExpected)) return false;
  const int32_t selType = OperandType(*e);
  if (selType == kNoType) return ErrorAt(errTypeMismatch, e->position);
  Parser->Next();

  OperandPtr sel = NewTemp(selType);
  if (!StoreValue(*e, *sel)) {
    FreeTemp(sel);
    return false;
  }
  OperandPtr b = NewTemp(UseType(BooleanType));
  auto fail = [&]() {
    FreeTemp(b);
    FreeTemp(sel);
    return false;
  };
  const uint32_t start = CodePos();

  // BREAK and CONTINUE inside a branch leave the CASE with its selector and test on the stack; they
  // go through a stub that pops both before it jumps on to the loop's own target.
  std::vector<uint32_t>* outerBreak = Body.breaks;
  std::vector<uint32_t>* outerContinue = Body.continues;
  std::vector<uint32_t> innerBreaks, innerContinues;
  if (outerBreak) {
    Body.breaks = &innerBreaks;
    Body.continues = &innerContinues;
  }
  struct Restore {
    TQOVAPascalCompiler& c;
    std::vector<uint32_t>* b;
    std::vector<uint32_t>* k;
    ~Restore() {
      c.Body.breaks = b;
      c.Body.continues = k;
    }
  } restore{*this, outerBreak, outerContinue};

  std::vector<uint32_t> toEnd;
  while (Parser->CurrentToken() != tkElse && Parser->CurrentToken() != tkEnd) {
    OperandPtr value = ReadExpression(tkColon);
    if (!value) return fail();
    if (!ExpectNext(tkColon, errColonExpected)) return fail();
    // The test is value = selector, whatever their types: the executor's comparison decides.
    if (!PrepareOperand(*value, selType)) return fail();
    EmitOpcode(opCompare);
    EmitByte(cmpEqual);
    bool ok = WriteOperand(*b, false) && WriteOperand(*value, true) && WriteOperand(*sel, true);
    ReleaseOperand(*value);
    if (!ok) {
      InternalError("00012");
      return fail();
    }
    const uint32_t next = EmitJumpPlaceholder(opJumpIfFalse);
    WriteOperand(*b, false);
    if (!CompileBlock(bkThenBranch, Body.procNumber, Body.proc)) return fail();
    toEnd.push_back(EmitJumpPlaceholder(opJump));
    PatchJump(next, CodePos());
    Accept(tkSemicolon);
  }
  if (Parser->CurrentToken() == tkElse) {
    Parser->Next();
    if (!CompileBlock(bkStatement, Body.procNumber, Body.proc)) return fail();
    Accept(tkSemicolon);
    if (!Expect(tkEnd, errEndExpected)) return fail();
  }
  Parser->Next();  // END
  for (uint32_t end : toEnd) PatchJump(end, CodePos());
  FreeTemp(b);
  FreeTemp(sel);
  if (!innerBreaks.empty() || !innerContinues.empty()) {
    const uint32_t skip = EmitJumpPlaceholder(opJump);
    auto stub = [&](std::vector<uint32_t>& inner, std::vector<uint32_t>* outer) {
      if (inner.empty()) return;
      for (uint32_t end : inner) PatchJump(end, CodePos());
      EmitOpcode(opPop);
      EmitOpcode(opPop);
      outer->push_back(EmitJumpPlaceholder(opJump));
    };
    stub(innerBreaks, outerBreak);
    stub(innerContinues, outerContinue);
    PatchJump(skip, CodePos());
  }
  return !CheckJumps(start, CodePos());
}

bool TQOVAPascalCompiler::CompileTry() {
  Parser->Next();
  const uint32_t start = CodePos();
  EmitOpcode(opTry);
  for (int i = 0; i < 4; ++i) EmitU32(kNoTryBlock);
  const uint32_t after = CodePos();
  std::string& code = Body.proc->code;
  const uint32_t finallyField = after - 16, exceptField = after - 12, secondFinallyField = after - 8,
                 endField = after - 4;
  auto point = [&](uint32_t field) { PatchU32(code, field, CodePos() - after); };
  auto handler = [&]() {
    Parser->Next();
    return CompileBlock(bkHandlerBody, Body.procNumber, Body.proc);
  };
  auto requireEnd = [&]() {
    if (Parser->CurrentToken() == tkEnd) return true;
    ReportError(errEndExpected, "");
    return false;
  };

  if (!CompileBlock(bkTryBody, Body.procNumber, Body.proc)) return false;
  EmitOpcode(opEndTry);
  EmitByte(tryBlock);
  if (Parser->CurrentToken() == tkExcept) {
    point(exceptField);
    if (!handler()) return false;
    EmitOpcode(opEndTry);
    EmitByte(tryExceptBlock);
    if (Parser->CurrentToken() == tkFinally) {
      point(secondFinallyField);
      if (!handler() || !requireEnd()) return false;
      EmitOpcode(opEndTry);
      EmitByte(trySecondFinallyBlock);
    } else if (!requireEnd()) {
      return false;
    }
  } else {
    point(finallyField);
    if (!handler()) return false;
    EmitOpcode(opEndTry);
    EmitByte(tryFinallyBlock);
    if (Parser->CurrentToken() == tkExcept) {
      point(exceptField);
      if (!handler() || !requireEnd()) return false;
      EmitOpcode(opEndTry);
      EmitByte(tryExceptBlock);
    } else if (!requireEnd()) {
      return false;
    }
  }
  Parser->Next();  // END
  point(endField);
  // A GOTO that enters a protected block skips its Try, and one that leaves it leaves its exception
  // frame open: the handler search would later come back into a block that has ended.
  return !CheckJumps(start, CodePos());
}

bool TQOVAPascalCompiler::CompileGoto() {
  Parser->Next();
  TQOVAProcedure& proc = *Body.proc;
  const int32_t label = Parser->CurrentToken() == tkIdentifier ? FindLabel(proc, Parser->TokenText()) : -1;
  if (label < 0) {
    ReportError(errUnknownIdentifier, Parser->RawToken());
    return false;
  }
  Parser->Next();
  LabelRef ref;
  ref.position = EmitJumpPlaceholder(opJump);
  ref.labelIndex = static_cast<uint32_t>(label);
  proc.labelRefs.push_back(ref);
  return true;
}

}  // namespace qova
