// The block driver of procedure bodies, and what every statement shares: the code buffer and its
// emission primitives, temporaries on the executor's stack, jump placeholders, labels and their check.
#include "engine/compiler/compiler.h"
#include "engine/compiler/literals.h"
#include "engine/front/names.h"

namespace qova {

BodyCompiler::BodyCompiler(Compiler& compiler) : c_(compiler), Parser(compiler.Parser.get()) {}

namespace {

// The tokens a statement can start with, for the source map (what ends a block starts none).
bool StartsStatement(TokenKind token) {
  switch (token) {
    case tkSemicolon: case tkEnd: case tkElse: case tkUntil: case tkExcept: case tkFinally: case tkEOF:
    case tkBegin:
      return false;
    default:
      return true;
  }
}

}  // namespace


uint32_t BodyCompiler::CodePos() const {
  return Body.proc ? static_cast<uint32_t>(Body.proc->code.size()) : 0;
}

void BodyCompiler::EmitOpcode(uint8_t opcode) { Body.proc->code += static_cast<char>(opcode); }

void BodyCompiler::EmitByte(uint8_t value) { Body.proc->code += static_cast<char>(value); }

void BodyCompiler::EmitU32(uint32_t value) { AppendU32(Body.proc->code, value); }

void BodyCompiler::EmitBytes(const void* bytes, size_t count) {
  Body.proc->code.append(static_cast<const char*>(bytes), count);
}

uint32_t BodyCompiler::EmitJumpPlaceholder(uint8_t opcode) {
  EmitOpcode(opcode);
  EmitU32(kJumpPlaceholder);
  return CodePos();
}

void BodyCompiler::PatchJump(uint32_t placeholderEnd, uint32_t target) {
  std::string& code = Body.proc->code;
  if (placeholderEnd < 5 || placeholderEnd > code.size()) return;
  // The opcode stands right before the displacement, and displacements count from the end of the whole
  // instruction: past the condition of a conditional jump, which the compiler always writes as a variable.
  const InstructionInfo* info = InstructionOf(static_cast<uint8_t>(code[placeholderEnd - 5]));
  if (!info || info->fieldCount == 0 || info->fields[0] != Field::kJump) return;
  const uint32_t trailing = BytesAfterField(*info, 0);
  WriteU32LE(reinterpret_cast<uint8_t*>(&code[placeholderEnd - 4]), target - (placeholderEnd + trailing));
}

OperandPtr BodyCompiler::NewRefSlot(int32_t usedType) {
  LocalVar temp;
  temp.nameHash = NameHash("");
  temp.type = usedType;
  temp.declPos = Parser->CurrentPos();
  Body.proc->locals.push_back(std::move(temp));
  auto operand = std::make_unique<Operand>();
  operand->kind = OpKind::Temp;
  operand->varNumber = kFrameBaseVar + static_cast<uint32_t>(Body.proc->locals.size());
  operand->position = Parser->CurrentPos();
  return operand;
}

OperandPtr BodyCompiler::NewTemp(int32_t usedType) {
  auto operand = NewRefSlot(usedType);
  EmitOpcode(opPushType);
  EmitU32(static_cast<uint32_t>(usedType));
  return operand;
}

void BodyCompiler::FreeTempSlot() {
  if (!Body.proc->locals.empty()) Body.proc->locals.pop_back();
  EmitOpcode(opPop);
}

void BodyCompiler::FreeTemp(OperandPtr& temp) {
  // Pop drops the top of the stack: freeing any temporary but the last one made would free another.
  if (temp && temp->varNumber != kFrameBaseVar + static_cast<uint32_t>(Body.proc->locals.size()))
    c_.InternalError("00020");
  FreeTempSlot();
  temp.reset();
}

int32_t BodyCompiler::FindLabel(const ProcDecl& proc, std::string_view name) const {
  const uint32_t hash = NameHash(name);
  for (size_t i = 0; i < proc.labels.size(); ++i)
    if (proc.labels[i].nameHash == hash && proc.labels[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

void BodyCompiler::PlaceLabel(ProcDecl& proc, uint32_t labelIndex) {
  // Placing a label twice is allowed: the last placement wins.
  proc.labels[labelIndex].position = CodePos();
  Parser->Next();
  c_.ExpectNext(tkColon, errColonExpected);
}

bool BodyCompiler::CheckJumps(uint32_t blockStart, uint32_t blockEnd) {
  // A block that keeps values on the executor's stack must not be entered or left by GOTO.
  const ProcDecl& proc = *Body.proc;
  auto inside = [&](uint32_t position) { return position >= blockStart && position <= blockEnd; };
  for (const LabelRef& ref : proc.labelRefs) {
    const bool targetInside =
        ref.labelIndex < proc.labels.size() && inside(proc.labels[ref.labelIndex].position);
    if (inside(ref.position) != targetInside) {
      c_.ReportError(errInvalidJump, "");
      return true;
    }
  }
  return false;
}

void BodyCompiler::RequireJumpsStayOutside(uint32_t blockStart, uint32_t blockEnd) {
  if (CheckJumps(blockStart, blockEnd)) c_.Abandon();
}

bool BodyCompiler::ResolveLabels(ProcDecl& proc) {
  for (const Label& label : proc.labels) {
    if (label.position == kLabelNotPlaced) {
      c_.ReportError(errLabelNotSet, label.name);
      return false;
    }
  }
  for (size_t i = proc.labelRefs.size(); i-- > 0;) {
    const LabelRef& ref = proc.labelRefs[i];
    if (ref.position < 4 || ref.position > proc.code.size() || ref.labelIndex >= proc.labels.size()) continue;
    WriteU32LE(reinterpret_cast<uint8_t*>(&proc.code[ref.position - 4]),
               proc.labels[ref.labelIndex].position - ref.position);
  }
  return true;
}

namespace {
constexpr int kMaxBlockNesting = 256;
}  // namespace

void BodyCompiler::Block(BlockKind kind, int32_t procNumber, ProcDecl* proc) {
  const NestingGuard nesting(Body.blockNesting, kMaxBlockNesting);
  if (!nesting.Entered()) c_.Fail(errCustom, "Statements nested too deeply");
  Body.procNumber = procNumber;
  Body.proc = proc;
  Tokenizer& p = *Parser;

  if (kind == bkMainBody || kind == bkProcBody || kind == bkCompound) p.Next();

  for (;;) {
    bool statement = true;  // false for what does not count as the one statement of a branch
    bool ended = false;
    if (StartsStatement(p.CurrentToken()))
      c_.SourceMapOut.Record(static_cast<uint32_t>(procNumber), CodePos(), p.CurrentPos());
    switch (p.CurrentToken()) {
      case tkBreak:
      case tkContinue: {
        if (!Body.breaks) c_.Fail(errNotInLoop);
        const uint32_t end = EmitJumpPlaceholder(opJump);
        (p.CurrentToken() == tkBreak ? Body.breaks : Body.continues)->push_back(end);
        p.Next();
        break;
      }
      case tkGoto: CompileGoto(); break;
      case tkTry: CompileTry(); break;
      case tkExcept:
      case tkFinally:
        if (kind != bkTryBody && kind != bkHandlerBody) c_.Fail(errEndExpected);
        ended = true;
        break;
      case tkBegin:
        Block(bkCompound, procNumber, proc);
        p.Next();  // the END of the compound statement
        break;
      case tkSemicolon:
        p.Next();
        break;
      case tkUntil:
        if (kind != bkRepeatBody) c_.Fail(errIdentifierExpected);
        ended = true;
        break;
      case tkElse:
        if (kind != bkThenBranch) c_.Fail(errIdentifierExpected);
        ended = true;
        break;
      case tkRepeat: CompileRepeat(); break;
      case tkFor: CompileFor(); break;
      case tkWhile: CompileWhile(); break;
      case tkCase: CompileCase(); break;
      case tkIf: CompileIf(); break;
      case tkExit:
        EmitOpcode(opReturn);
        p.Next();
        statement = false;
        break;
      case tkIdentifier: {
        const int32_t label = FindLabel(*proc, p.TokenText());
        if (label >= 0) {
          PlaceLabel(*proc, static_cast<uint32_t>(label));
          statement = false;
        } else {
          CompileAssignmentOrCall();
        }
        break;
      }
      case tkEnd:
        if (kind == bkRepeatBody || kind == bkTryBody) c_.Fail(errIdentifierExpected);
        ended = true;
        break;
      case tkEOF:
        c_.Fail(errUnexpectedEndOfFile);
      default:
        c_.Fail(errIdentifierExpected);
    }
    // Nested blocks and statements reset the context to themselves; restore it for what follows.
    Body.procNumber = procNumber;
    Body.proc = proc;
    if (ended) break;
    if (statement && (kind == bkStatement || kind == bkThenBranch)) break;
  }

  if (kind == bkMainBody || kind == bkProcBody) {
    EmitOpcode(opReturn);
    p.Next();  // END
    // Nothing after the final period is read, so trailing bytes cannot spoil a finished program.
    if (kind == bkMainBody)
      c_.Expect(tkPeriod, errPeriodExpected);
    else
      c_.ExpectNext(tkSemicolon, errSemicolonExpected);
  }
}

void BodyCompiler::CompileProcedure(int32_t procNumber, ProcDecl& proc) {
  // The executor's stack above the frame base mirrors the locals list: one fresh value per local.
  Body.procNumber = procNumber;
  Body.proc = &proc;
  for (const LocalVar& local : proc.locals) {
    EmitOpcode(opPushType);
    EmitU32(static_cast<uint32_t>(local.type));
  }
  Block(bkProcBody, procNumber, &proc);
  for (const LocalVar& local : proc.locals)
    if (!local.used) c_.ReportHint(hintVariableNeverUsed, local.name)->position = local.declPos;
  if (proc.declaration.rfind("-1", 0) != 0 && !proc.resultUsed)
    c_.ReportHint(hintVariableNeverUsed, "RESULT")->position = proc.declPos;
  if (!ResolveLabels(proc)) c_.Abandon();
}

}  // namespace qova
