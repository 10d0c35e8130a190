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
  explicit LoopLists(BodyCompiler& c)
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
  BodyCompiler& c_;
  std::vector<uint32_t>* outerBreak_;
  std::vector<uint32_t>* outerContinue_;
};

void PatchU32(std::string& code, uint32_t position, uint32_t value) {
  if (position + 4 <= code.size()) WriteU32LE(reinterpret_cast<uint8_t*>(&code[position]), value);
}

}  // namespace

void BodyCompiler::CompileAssignmentOrCall() {
  OperandPtr target = ReadOperand(rmStatement);
  if (target->kind == OpKind::Call) return EmitCall(target->procNumber, target->arguments, nullptr);
  if (target->kind == OpKind::ProcVarCall) {
    if (!target->inner) c_.Abandon();
    return EmitProcVarCall(*target->inner, target->arguments, nullptr);
  }
  // A type cast on its own is a value, not a place.
  if (target->kind != OpKind::Variable) c_.FailAt(errVariableExpected, target->position);
  c_.ExpectNext(tkAssignment, errAssignmentExpected);
  OperandPtr value = ReadExpression(tkSemicolon);
  StoreValue(*value, *target);
}

void BodyCompiler::CompileIf() {
  Parser->Next();
  OperandPtr condition = ReadExpression(tkThen);
  c_.Expect(tkThen, errThenExpected);
  OperandPtr t = NewTemp(c_.UseType(c_.BooleanType));
  StoreValue(*condition, *t);
  EmitOpcode(opSetFlag);
  const bool written = WriteOperand(*t, false);
  EmitByte(1);
  FreeTemp(t);  // freed before the branches: nothing stays on the stack while they run
  if (!written) c_.InternalError("00018");
  const uint32_t toElse = EmitJumpPlaceholder(opJumpIfFlag);
  Parser->Next();
  Block(bkThenBranch, Body.procNumber, Body.proc);
  if (Parser->CurrentToken() == tkElse) {
    const uint32_t toEnd = EmitJumpPlaceholder(opJump);
    PatchJump(toElse, CodePos());
    Parser->Next();
    Block(bkStatement, Body.procNumber, Body.proc);
    PatchJump(toEnd, CodePos());
  } else {
    PatchJump(toElse, CodePos());
  }
}

void BodyCompiler::CompileWhile() {
  Parser->Next();
  OperandPtr condition = ReadExpression(tkDo);
  c_.ExpectNext(tkDo, errDoExpected);
  OperandPtr t = NewTemp(c_.UseType(c_.BooleanType));
  const uint32_t top = CodePos();
  StoreValue(*condition, *t);
  const uint32_t toExit = EmitJumpPlaceholder(opJumpIfFalse);
  if (!WriteOperand(*t, false)) c_.InternalError("00017");
  LoopLists lists(*this);
  Block(bkStatement, Body.procNumber, Body.proc);
  PatchJump(EmitJumpPlaceholder(opJump), top);
  const uint32_t exit = CodePos();
  FreeTemp(t);
  PatchJump(toExit, exit);
  lists.PatchAll(exit, top);
  RequireJumpsStayOutside(toExit, CodePos());
}

void BodyCompiler::CompileRepeat() {
  Parser->Next();
  LoopLists lists(*this);
  OperandPtr t = NewTemp(c_.UseType(c_.BooleanType));
  const uint32_t top = CodePos();
  Block(bkRepeatBody, Body.procNumber, Body.proc);
  Parser->Next();  // UNTIL
  OperandPtr condition = ReadExpression(tkSemicolon);
  StoreValue(*condition, *t);
  const uint32_t back = EmitJumpPlaceholder(opJumpIfFalse);
  if (!WriteOperand(*t, false)) c_.InternalError("00016");
  PatchJump(back, top);
  const uint32_t exit = CodePos();
  FreeTemp(t);
  lists.PatchAll(exit, top);
  RequireJumpsStayOutside(top, CodePos());
}

void BodyCompiler::CompileFor() {
  Parser->Next();
  c_.Expect(tkIdentifier, errIdentifierExpected);
  OperandPtr v = ReadOperand(rmVariable);
  const int32_t vType = OperandType(*v);
  TypeDecl* vRecord = OperandTypeRecord(*v);
  // 8-, 16- and 32-bit integers only: the step below is a constant of the variable's own width.
  if (!vRecord || !IsInt32Base(vRecord->baseType)) c_.Fail(errTypeMismatch);
  c_.ExpectNext(tkAssignment, errAssignmentExpected);
  OperandPtr from = ReadExpression(tkDownto);
  const bool up = Parser->CurrentToken() == tkTo;
  if (!up && Parser->CurrentToken() != tkDownto) c_.Fail(errToExpected);
  Parser->Next();
  OperandPtr limit = ReadExpression(tkDo);
  c_.ExpectNext(tkDo, errDoExpected);

  StoreValue(*from, *v);
  OperandPtr t = NewTemp(c_.UseType(c_.BooleanType));
  const uint32_t top = CodePos();
  PrepareOperand(*v, kNoType);
  PrepareOperand(*limit, vType);
  EmitOpcode(opCompare);
  EmitByte(up ? cmpLessEqual : cmpGreaterEqual);
  if (!WriteOperand(*t, false) || !WriteOperand(*v, true) || !WriteOperand(*limit, true)) c_.InternalError("00019");
  ReleaseOperand(*limit);
  ReleaseOperand(*v);
  const uint32_t toExit = EmitJumpPlaceholder(opJumpIfFalse);
  if (!WriteOperand(*t, false)) c_.InternalError("00019");
  const uint32_t bodyStart = CodePos();
  LoopLists lists(*this);
  Block(bkStatement, Body.procNumber, Body.proc);

  const uint32_t step = CodePos();
  const int width = static_cast<int>(BaseWidth(vRecord->baseType));
  PrepareOperand(*v, kNoType);
  EmitOpcode(opCalculate);
  EmitByte(up ? calcAdd : calcSub);
  if (!WriteOperand(*v, false)) c_.InternalError("00019");
  EmitByte(okConstant);
  WriteConstant(ConstValue{vType, LittleEndianBytes(1, width)});
  // Only after the whole instruction: releasing an element's pointer temporary emits its `Pop`.
  ReleaseOperand(*v);
  PatchJump(EmitJumpPlaceholder(opJump), top);
  const uint32_t exit = CodePos();
  FreeTemp(t);
  PatchJump(toExit, exit);
  lists.PatchAll(exit, step);
  RequireJumpsStayOutside(bodyStart, CodePos());
}

void BodyCompiler::CompileCase() {
  Parser->Next();
  OperandPtr e = ReadExpression(tkOf);
  c_.Expect(tkOf, errOfExpected);
  const int32_t selType = OperandType(*e);
  if (selType == kNoType) c_.FailAt(errTypeMismatch, e->position);
  Parser->Next();

  OperandPtr sel = NewTemp(selType);
  StoreValue(*e, *sel);
  OperandPtr b = NewTemp(c_.UseType(c_.BooleanType));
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
    BodyCompiler& c;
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
    c_.ExpectNext(tkColon, errColonExpected);
    // The test is value = selector, whatever their types: the executor's comparison decides.
    PrepareOperand(*value, selType);
    EmitOpcode(opCompare);
    EmitByte(cmpEqual);
    if (!WriteOperand(*b, false) || !WriteOperand(*value, true) || !WriteOperand(*sel, true))
      c_.InternalError("00012");
    ReleaseOperand(*value);
    const uint32_t next = EmitJumpPlaceholder(opJumpIfFalse);
    WriteOperand(*b, false);
    Block(bkThenBranch, Body.procNumber, Body.proc);
    toEnd.push_back(EmitJumpPlaceholder(opJump));
    PatchJump(next, CodePos());
    c_.Accept(tkSemicolon);
  }
  if (Parser->CurrentToken() == tkElse) {
    Parser->Next();
    Block(bkStatement, Body.procNumber, Body.proc);
    c_.Accept(tkSemicolon);
    c_.Expect(tkEnd, errEndExpected);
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
  RequireJumpsStayOutside(start, CodePos());
}

void BodyCompiler::CompileTry() {
  Parser->Next();
  const uint32_t start = CodePos();
  EmitOpcode(opTry);
  for (int i = 0; i < 4; ++i) EmitU32(kNoTryBlock);
  const uint32_t after = CodePos();
  std::string& code = Body.proc->code;
  const uint32_t finallyField = after - 16, exceptField = after - 12, secondFinallyField = after - 8,
                 endField = after - 4;
  auto point = [&](uint32_t field) { PatchU32(code, field, CodePos() - after); };
  // A handler body, then the EndTry that closes it.
  auto handler = [&](uint8_t block) {
    Parser->Next();
    Block(bkHandlerBody, Body.procNumber, Body.proc);
    EmitOpcode(opEndTry);
    EmitByte(block);
  };

  Block(bkTryBody, Body.procNumber, Body.proc);
  EmitOpcode(opEndTry);
  EmitByte(tryBlock);
  if (Parser->CurrentToken() == tkExcept) {
    point(exceptField);
    handler(tryExceptBlock);
    if (Parser->CurrentToken() == tkFinally) {
      point(secondFinallyField);
      handler(trySecondFinallyBlock);
    }
  } else {
    point(finallyField);
    handler(tryFinallyBlock);
    if (Parser->CurrentToken() == tkExcept) {
      point(exceptField);
      handler(tryExceptBlock);
    }
  }
  c_.Expect(tkEnd, errEndExpected);
  Parser->Next();  // END
  point(endField);
  // A GOTO that enters a protected block skips its Try, and one that leaves it leaves its exception
  // frame open: the handler search would later come back into a block that has ended.
  RequireJumpsStayOutside(start, CodePos());
}

void BodyCompiler::CompileGoto() {
  Parser->Next();
  ProcDecl& proc = *Body.proc;
  const int32_t label = Parser->CurrentToken() == tkIdentifier ? FindLabel(proc, Parser->TokenText()) : -1;
  if (label < 0) c_.Fail(errUnknownIdentifier, Parser->RawToken());
  Parser->Next();
  LabelRef ref;
  ref.position = EmitJumpPlaceholder(opJump);
  ref.labelIndex = static_cast<uint32_t>(label);
  proc.labelRefs.push_back(ref);
}

}  // namespace qova
