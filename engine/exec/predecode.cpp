// Decoding a procedure's code once for the fast path.
//
// The code is decoded from its start, one instruction after another, with the instruction table of the
// module format. Decoding stops at the first instruction whose length cannot be known (an opcode that is
// none, a truncated field, an operand kind or constant type that does not exist): that instruction and
// everything after it are left to the reference interpreter, which reports what is wrong when, and
// only if, the run gets there. An instruction that decodes but has no fast handler (or uses what the
// handlers do not take, such as a string constant) is marked for the reference as well.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/exec/fast_path.h"
#include "engine/exec/fast_elements.h"
#include "engine/exec/fast_strings.h"
#include "engine/exec/fast_try.h"
#include "engine/format/instruction_reader.h"

namespace qova {

namespace {

// The fast path's form of an operand read in full; false for one whose length the reader could not
// know (a kind or constant type that does not exist). `fast` is cleared for an operand the handlers do
// not take.
bool TakeOperand(const Executor& exec, const DecodedOperand& in, FastOperand& out, FastProc& fp, bool& fast) {
  if (in.fault != OperandFault::kNone) return false;
  out.number = in.number;
  switch (in.kind) {
    case okVariable:
      if (in.number < kFirstStackVar) {
        out.source = FastOperand::kGlobal;
      } else {
        out.source = FastOperand::kStack;
        out.number = in.number - kFrameBaseVar;
      }
      return true;
    case okElementFixed:
    case okElementVariable:
      out.source = in.kind == okElementFixed ? FastOperand::kElementFixed : FastOperand::kElementVariable;
      out.index = in.index;
      return true;
    case okConstant:
      break;
    default:
      return false;
  }
  RuntimeType* type = exec.TypeByIndex(in.number);
  out.source = FastOperand::kConstant;
  if (ConstantSize(in.constantBase) == 0) {
    out.constant = AddStringConstant(
        fp, type, std::string_view(reinterpret_cast<const char*>(in.value), in.valueLength));
    fast = false;  // each execution makes a new string: no handler takes it (see fast_strings.h)
    return true;
  }
  auto cell = std::make_unique<Cell>();
  cell->MakeEmpty(type);
  std::memcpy(cell->Data.Bytes, in.value, in.valueLength);
  out.constant = cell.get();
  fp.constants.push_back(std::move(cell));
  return true;
}

// The handler of a decoded instruction, or kRef where only the reference runs it.
std::uint8_t ChooseHandler(const Executor& exec, std::uint8_t opcode, FastInstruction& insn) {
  const bool placeOk = insn.operands[0].source != FastOperand::kConstant;
  switch (opcode) {
    case opAssign:
      return placeOk ? kFastAssign : kRef;
    case opCalculate:
      return placeOk ? kFastCalculate : kRef;
    case opPush:
      return kFastPush;
    case opPushVar:
      return placeOk ? kFastPushVar : kRef;
    case opPop:
      return kFastPop;
    case opCall:
      return insn.value < exec.ProcTable.size() ? kFastCall : kRef;
    case opJump:
      return kFastJump;
    case opJumpIfTrue:
      return placeOk ? kFastJumpIfTrue : kRef;
    case opJumpIfFalse:
      return placeOk ? kFastJumpIfFalse : kRef;
    case opReturn:
      return kFastReturn;
    case opPushType:
      insn.type = exec.TypeByIndex(insn.value);
      return insn.type ? kFastPushType : kRef;
    case opCompare:
      return placeOk ? kFastCompare : kRef;
    case opSetFlag:
      return placeOk ? kFastSetFlag : kRef;
    case opJumpIfFlag:
      return kFastJumpIfFlag;
    case opTry:
      return kFastTry;
    case opEndTry:
      return kFastEndTry;
    default:
      return kRef;
  }
}

bool SameVariable(const FastOperand& a, const FastOperand& b) {
  return a.source == b.source && a.number == b.number &&
         (a.source == FastOperand::kStack || a.source == FastOperand::kGlobal);
}

bool IsFourByteIntType(const RuntimeType* type) {
  return type && (type->BaseType == tcU32 || type->BaseType == tcS32);
}

bool IsConstantKind(FastBlock::Op::Kind kind) {
  using Op = FastBlock::Op;
  return kind == Op::kMoveConstant || kind == Op::kAddConstant || kind == Op::kSubConstant ||
         kind == Op::kMulConstant || kind == Op::kCalculateConstant || kind == Op::kDivConstant ||
         kind == Op::kModConstant || kind == Op::kDivConstantUnsigned || kind == Op::kModConstantUnsigned ||
         kind == Op::kDivConstantSigned || kind == Op::kModConstantSigned ||
         (kind >= Op::kRealAddConstant && kind <= Op::kRealDivConstant) || kind == Op::kRealMoveConstant;
}

bool IsMoveKind(FastBlock::Op::Kind kind) {
  using Op = FastBlock::Op;
  return kind == Op::kMove || kind == Op::kMoveConstant || kind == Op::kRealMove || kind == Op::kRealMoveConstant;
}

// While a block is decoded its ops name their source in `b`, Move included (see FinishOps).
//
// An operation whose source is a constant takes its value as the immediate, and the constant leaves the
// block's inputs when nothing else reads it.
FastBlock::Op WithConstant(FastBlock::Op op, const FastOperand& source, FastBlock& block) {
  using Op = FastBlock::Op;
  if (source.source != FastOperand::kConstant) return op;
  op.immediate = source.constant->Data.U32;
  if (block.real) {
    op.immediate = static_cast<std::uint32_t>(block.reals.size());
    block.reals.push_back(GetReal(source.constant));
  }
  switch (op.kind) {
    case Op::kMove:
      op.kind = Op::kMoveConstant;
      break;
    case Op::kAdd:
      op.kind = Op::kAddConstant;
      break;
    case Op::kSub:
      op.kind = Op::kSubConstant;
      break;
    case Op::kMul:
      op.kind = Op::kMulConstant;
      break;
    case Op::kRealMove:
      op.kind = Op::kRealMoveConstant;
      break;
    case Op::kRealAdd:
      op.kind = Op::kRealAddConstant;
      break;
    case Op::kRealSub:
      op.kind = Op::kRealSubConstant;
      break;
    case Op::kRealMul:
      op.kind = Op::kRealMulConstant;
      break;
    case Op::kRealDiv:
      op.kind = Op::kRealDivConstant;
      break;
    default:
      op.kind = Op::kCalculateConstant;
      break;
  }
  const std::size_t input = op.b - FastBlock::kMaxRegisters;
  bool used = false;
  for (const Op& other : block.ops) used = used || (!IsConstantKind(other.kind) && other.b == op.b);
  if (!used && input + 1 == block.inputs.size()) block.inputs.pop_back();
  op.b = 0;
  return op;
}

// Whether an operation in its final form reads its `a`, its `b`.
bool ReadsA(const FastBlock::Op& op) {
  using Op = FastBlock::Op;
  return op.kind != Op::kEnd && op.kind != Op::kMoveConstant && op.kind != Op::kRealMoveConstant;
}
bool ReadsB(const FastBlock::Op& op) {
  return op.kind != FastBlock::Op::kEnd && !IsConstantKind(op.kind) && !IsMoveKind(op.kind);
}

// A division or remainder by a constant that cannot fail needs no check: by the machine's division, or
// by a multiplication with the constant's magic number where that is known to give the same.
void TakeConstantDivision(FastBlock::Op& op) {
  using Op = FastBlock::Op;
  const bool mod = op.operation == calcMod;
  const auto divisor = static_cast<std::int32_t>(op.immediate);
  const std::uint32_t magnitude = divisor < 0 ? 0 - op.immediate : op.immediate;
  if (!op.isSigned) {
    if (op.immediate >= 2) {
      op.kind = mod ? Op::kModConstantUnsigned : Op::kDivConstantUnsigned;
      op.magic = DivisionMagic(op.immediate);
    }
  } else if (magnitude >= 3 && (mod || divisor > 0)) {
    op.kind = mod ? Op::kModConstantSigned : Op::kDivConstantSigned;
    op.immediate = magnitude;
    op.magic = SignedDivisionMagic(magnitude);
  } else if (divisor != -1) {
    op.kind = mod ? Op::kModConstant : Op::kDivConstant;
  }
}

// dest := x; ...; dest := dest op b  is  ...; dest := x op b (where b read as dest is x as well),
// when the operations between neither use dest nor write x.
std::vector<FastBlock::Op> MergeMoves(const std::vector<FastBlock::Op>& ops) {
  using Op = FastBlock::Op;
  std::vector<Op> merged = ops;
  std::vector<bool> gone(ops.size(), false);
  for (std::size_t k = 0; k < merged.size(); ++k) {
    const Op& move = merged[k];
    if (move.kind != Op::kMove && move.kind != Op::kRealMove) continue;
    for (std::size_t j = k + 1; j < merged.size(); ++j) {
      Op& next = merged[j];
      if (next.dest == move.dest && next.a == move.dest && !IsMoveKind(next.kind)) {
        next.a = move.a;
        if (ReadsB(next) && next.b == move.dest) next.b = move.a;
        gone[k] = true;
        break;
      }
      const bool usesDest = (ReadsA(next) && next.a == move.dest) || (ReadsB(next) && next.b == move.dest) ||
                            next.dest == move.dest;
      if (usesDest || next.dest == move.a) break;
    }
  }
  std::vector<Op> kept;
  for (std::size_t k = 0; k < merged.size(); ++k) {
    if (!gone[k]) kept.push_back(merged[k]);
  }
  return kept;
}

// Whether anything from ops[from] on reads register `r` before writing it.
bool RegisterReadFrom(const std::vector<FastBlock::Op>& ops, std::size_t from, std::uint8_t r) {
  for (std::size_t later = from; later < ops.size(); ++later) {
    const FastBlock::Op& next = ops[later];
    if ((ReadsA(next) && next.a == r) || (ReadsB(next) && next.b == r)) return true;
    if (next.dest == r) return false;
  }
  return false;
}

// A statement's result computed into a register and then moved into its variable is computed into
// the variable, where nothing reads the register afterwards.
std::vector<FastBlock::Op> FoldStores(const std::vector<FastBlock::Op>& merged) {
  using Op = FastBlock::Op;
  std::vector<Op> folded;
  for (std::size_t k = 0; k < merged.size(); ++k) {
    const Op& op = merged[k];
    const bool store = (op.kind == Op::kMove || op.kind == Op::kRealMove) && op.dest >= FastBlock::kMaxRegisters &&
                       op.a < FastBlock::kMaxRegisters;
    if (store && !folded.empty() && folded.back().dest == op.a && !RegisterReadFrom(merged, k + 1, op.a)) {
      folded.back().dest = op.dest;
      continue;
    }
    folded.push_back(op);
  }
  return folded;
}

// The chained kind of an op kind (FastBlock::Op), or kEnd where it has none.
FastBlock::Op::Kind ChainedKind(FastBlock::Op::Kind kind) {
  using Op = FastBlock::Op;
  if (kind >= Op::kRealAdd && kind <= Op::kRealDivConstant)
    return static_cast<Op::Kind>(kind - Op::kRealAdd + Op::kRealAddChained);
  if (kind == Op::kMove) return Op::kMoveChained;
  if (kind >= Op::kAdd && kind <= Op::kCalculateConstant)
    return static_cast<Op::Kind>(kind - Op::kAdd + Op::kAddChained);
  return Op::kEnd;
}

// Gives the ops whose `a` is what the op before them computed their chained kinds. Addition and
// multiplication, which give the same result (and the same exactness) in either order, take such an
// operand as `a` where it is their `b`.
void ChainOps(std::vector<FastBlock::Op>& ops) {
  using Op = FastBlock::Op;
  static_assert(Op::kCalculateConstant - Op::kAdd == Op::kCalculateConstantChained - Op::kAddChained);
  static_assert(Op::kRealDivConstant - Op::kRealAdd == Op::kRealDivConstantChained - Op::kRealAddChained);
  for (std::size_t k = 1; k < ops.size(); ++k) {
    Op& op = ops[k];
    const Op& before = ops[k - 1];
    if (!ReadsA(op) || before.kind == Op::kEnd || ChainedKind(op.kind) == Op::kEnd) continue;
    const bool commutative =
        op.kind == Op::kAdd || op.kind == Op::kMul || op.kind == Op::kRealAdd || op.kind == Op::kRealMul;
    if (op.a != before.dest && commutative && op.b == before.dest) std::swap(op.a, op.b);
    if (op.a == before.dest) op.kind = ChainedKind(op.kind);
  }
}

// Turns the decoded two-address ops (dest op= b, Move: dest := b) into their final form: dest := a op b.
// A Move into a register followed by an operation on it becomes that one operation, and a division or
// remainder by a constant that cannot fail needs no check. The list gets its end.
void FinishOps(std::vector<FastBlock::Op>& ops) {
  using Op = FastBlock::Op;
  for (Op& op : ops) {
    op.a = op.kind == Op::kMove || op.kind == Op::kRealMove ? op.b : op.dest;
    if (op.kind == Op::kCalculateConstant && op.immediate != 0 &&
        (op.operation == calcDiv || op.operation == calcMod))
      TakeConstantDivision(op);
  }
  std::vector<Op> folded = FoldStores(MergeMoves(ops));
  ChainOps(folded);
  folded.push_back({Op::kEnd, 0, false, 0, 0, 0, 0});
  ops = std::move(folded);
}

// The raw variable number of a stack or global operand, or of an element operand's container.
std::uint32_t VariableNumber(const FastOperand& o) {
  return o.source == FastOperand::kStack ? o.number + kFrameBaseVar : o.number;
}

// The pairs of names whose cells a block must find distinct before it runs (FastBlock::aliasChecks).
// A global is a cell of its own, unlike any other global or any element; any other two names may be
// one, through a variable passed by reference or an element indexed by equal values.
void AddAliasChecks(FastBlock& block) {
  const auto& inputs = block.inputs;
  for (const std::uint8_t w : block.written) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const FastOperand& other = inputs[i];
      if (i == w || other.source == FastOperand::kConstant) continue;
      // A global's cell is its own: neither another global's nor an element.
      const bool global = other.source == FastOperand::kGlobal || inputs[w].source == FastOperand::kGlobal;
      const bool stack = other.source == FastOperand::kStack || inputs[w].source == FastOperand::kStack;
      const bool otherWritten = std::find(block.written.begin(), block.written.end(), i) != block.written.end();
      if (!(global && !stack) && !(otherWritten && i < w)) block.aliasChecks.push_back({w, std::uint8_t(i), false});
      // The index variable itself, by its own name, is written only after its last element is used
      // (DecodeBlock); under another name it must be another cell.
      const bool plain = inputs[w].source == FastOperand::kGlobal || inputs[w].source == FastOperand::kStack;
      if (other.source == FastOperand::kElementVariable && !(plain && other.index == VariableNumber(inputs[w])) &&
          !(inputs[w].source == FastOperand::kGlobal && other.index < kFirstStackVar))
        block.aliasChecks.push_back({w, std::uint8_t(i), true});
    }
  }
}

// What the decoder knows of the types of variables, so as not to make blocks that could never run:
// the globals' base types, and those of the stack slots the procedure's first instructions make (the
// compiler's locals). A hint only keeps a block from being made; a block checks every cell it uses
// when it runs.
struct TypeHints {
  std::vector<std::uint8_t> globals;
  std::vector<std::uint8_t> locals;  // slot 1 on

  std::uint8_t Base(const FastOperand& o) const {
    if (o.source == FastOperand::kGlobal && o.number < globals.size()) return globals[o.number];
    if (o.source == FastOperand::kStack && o.number >= 1 && o.number <= locals.size()) return locals[o.number - 1];
    return kUnknownBase;
  }
  bool Allows(const FastOperand& o, bool real, bool written = false) const {
    const std::uint8_t base = Base(o);
    if (base == kUnknownBase) return true;
    // A real block reads Integer variables too, as Doubles (exactly), but writes only Doubles.
    return real ? base == tcDouble || (base == tcS32 && !written) : IsFourByteIntBase(base);
  }
};

// Builds in a scratch block the block that starts at an instruction: the longest run of whole statements
// from there that a block takes (see FastBlock). A statement is either one that works through
// temporaries, from a PushType back to no temporary, or an Assign or Calculate on a variable with no
// temporary held.
class BlockDecoder {
 public:
  using Op = FastBlock::Op;

  // Most attempts come to nothing: the scratch block keeps its lists' room from one to the next.
  BlockDecoder(bool real, const TypeHints& hints, FastBlock& scratch,
               std::vector<std::uint32_t>& statementEnds)
      : real_(real),
        hints_(hints),
        block_(&scratch),
        written_(scratch.written),
        statementEnds_(statementEnds) {
    block_->real = real;
    block_->readsIntegers = false;
    block_->firstSlot = 0;
    block_->inputs.clear();
    block_->ops.clear();
    block_->reals.clear();
    block_->written.clear();
    block_->aliasChecks.clear();
    statementEnds_.clear();
  }

  // The block that starts at code[first]; false where none of use starts there. `statementEnds` gets
  // where each statement taken ends.
  bool Decode(const std::vector<FastInstruction>& code, std::size_t first) {
    done_.end = first;
    for (std::size_t i = first; i < code.size() && block_->ops.size() < kMaxOps; ++i) {
      if (!Take(code[i])) break;
      if (depth_ == 0) StatementDone(i + 1);
    }
    return Finish(first);
  }

 private:
  static constexpr std::size_t kMaxOps = 64;

  std::int32_t Relative(const FastOperand& o) const {
    return static_cast<std::int32_t>(o.number - block_->firstSlot);
  }
  bool IsWritten(std::uint32_t variable) const {
    return std::find(writtenVariables_, writtenVariables_ + writtenVariableCount_, variable) !=
           writtenVariables_ + writtenVariableCount_;
  }
  // A stack operand that is one of the temporaries (only known once the first one is used).
  bool IsTemporary(const FastOperand& o) const {
    return o.source == FastOperand::kStack && slotKnown_ && Relative(o) >= 0;
  }
  bool IsTemporaryNumber(std::uint32_t variable) const {
    return variable >= kFirstStackVar && slotKnown_ &&
           static_cast<std::int32_t>(variable - kFrameBaseVar - block_->firstSlot) >= 0;
  }
  // Whether the block can read the operand where it is a variable or constant, not a temporary.
  bool Readable(const FastOperand& o) const {
    switch (o.source) {
      case FastOperand::kStack:
        return !IsTemporary(o);
      case FastOperand::kConstant:
        // A real block's operations take their constants as finite (RealResult).
        return real_ ? IsRealBase(o.constant->Type->BaseType) && std::isfinite(GetReal(o.constant))
                     : IsFourByteIntType(o.constant->Type);
      case FastOperand::kElementVariable:
        if (IsTemporaryNumber(o.index) || IsWritten(o.index)) return false;
        [[fallthrough]];
      case FastOperand::kElementFixed:
        return !IsTemporaryNumber(o.number) && !IsWritten(o.number);
      default:
        return true;
    }
  }
  // Registers a variable or constant the block reads or writes; -1 where the block cannot take it.
  int Input(const FastOperand& o) {
    if (!hints_.Allows(o, real_)) return -1;
    if (real_ && hints_.Base(o) == tcS32) block_->readsIntegers = true;
    if (!Readable(o)) return -1;
    for (std::size_t i = 0; i < block_->inputs.size(); ++i) {
      const FastOperand& known = block_->inputs[i];
      if (known.source == o.source && known.number == o.number && known.index == o.index &&
          known.constant == o.constant)
        return static_cast<int>(i);
    }
    if (block_->inputs.size() == FastBlock::kMaxInputs) return -1;
    block_->inputs.push_back(o);
    return static_cast<int>(block_->inputs.size() - 1);
  }
  // A value an operation reads: a register or an input; -1 where the block cannot take it.
  int Value(const FastOperand& o) {
    if (IsTemporary(o)) return Relative(o) < depth_ ? Relative(o) : -1;
    const int i = Input(o);
    return i < 0 ? -1 : FastBlock::kMaxRegisters + i;
  }
  // The register an operation on a temporary writes, or -1.
  int Register(const FastOperand& o) {
    if (o.source != FastOperand::kStack || depth_ == 0) return -1;
    if (!slotKnown_) {
      // The compiler's first Assign or Calculate after its PushTypes works on the newest temporary.
      block_->firstSlot = o.number - (depth_ - 1);
      slotKnown_ = true;
      // A stack variable taken as an input before this may be one of the temporaries' slots.
      for (const FastOperand& known : block_->inputs) {
        if (IsTemporary(known)) return -1;
      }
    }
    const std::int32_t r = Relative(o);
    return r >= 0 && r < depth_ ? r : -1;
  }
  // The input slot an operation on a variable writes, or -1; the variable counts as written.
  int Target(const FastOperand& o) {
    if (o.source == FastOperand::kConstant || !hints_.Allows(o, real_, true)) return -1;
    const int i = Input(o);
    if (i < 0) return -1;
    if (std::find(written_.begin(), written_.end(), i) == written_.end()) written_.push_back(std::uint8_t(i));
    if ((o.source == FastOperand::kStack || o.source == FastOperand::kGlobal) &&
        writtenVariableCount_ < kMaxOps)
      writtenVariables_[writtenVariableCount_++] = VariableNumber(o);
    return FastBlock::kMaxRegisters + i;
  }
  // Whether an Assign or Calculate works on a temporary: one known as such, or, before the first one is
  // used, a stack variable while temporaries are held.
  bool OnTemporary(const FastOperand& d) const {
    return IsTemporary(d) || (d.source == FastOperand::kStack && depth_ > 0 && !slotKnown_);
  }
  void StatementDone(std::size_t end) {
    statementEnds_.push_back(static_cast<std::uint32_t>(end));
    done_ = {end,
             block_->ops.size(),
             block_->inputs.size(),
             block_->reals.size(),
             written_.size(),
             writtenVariableCount_,
             slotKnown_,
             block_->firstSlot,
             done_.statements + 1};
  }

  // Takes one instruction into the block; false where the block ends before it.
  bool Take(const FastInstruction& insn) {
    if (insn.handler == kRef) return false;
    switch (insn.opcode) {
      case opPushType:
        return TakePushType(insn);
      case opAssign:
        return TakeAssign(insn);
      case opCalculate:
        return TakeCalculate(insn);
      case opPop:
        if (depth_ == 0) return false;
        --depth_;
        return true;
      default:
        return false;
    }
  }
  bool TakePushType(const FastInstruction& insn) {
    if (depth_ == FastBlock::kMaxRegisters ||
        (real_ ? insn.type->BaseType != tcDouble : !IsFourByteIntType(insn.type)))
      return false;
    if (real_) {
      // A new Double temporary holds +0.0, all bits clear.
      block_->ops.push_back(
          {Op::kRealMoveConstant, 0, false, depth_, 0, 0, static_cast<std::uint32_t>(block_->reals.size())});
      block_->reals.push_back(0.0L);
    } else {
      block_->ops.push_back({Op::kMoveConstant, 0, false, depth_, 0, 0, 0});
    }
    types_[depth_++] = insn.type;
    return true;
  }
  bool TakeAssign(const FastInstruction& insn) {
    const FastOperand& d = insn.operands[0];
    // A real constant is assigned by conversion unless it is a Double already.
    if (real_ && insn.operands[1].source == FastOperand::kConstant &&
        insn.operands[1].constant->BaseCode != tcDouble)
      return false;
    const int dest = OnTemporary(d) ? Register(d) : Target(d);
    const int source = dest < 0 ? -1 : Value(insn.operands[1]);
    if (source < 0) return false;
    // The new temporary's zero is never read when the first thing done to it is this Assign.
    if (dest < FastBlock::kMaxRegisters && !block_->ops.empty() && IsMoveKind(block_->ops.back().kind) &&
        IsConstantKind(block_->ops.back().kind) && block_->ops.back().dest == dest)
      block_->ops.pop_back();
    const Op::Kind move = real_ ? Op::kRealMove : Op::kMove;
    block_->ops.push_back(WithConstant({move, 0, false, std::uint8_t(dest), 0, std::uint8_t(source), 0},
                                       insn.operands[1], *block_));
    return true;
  }
  bool TakeCalculate(const FastInstruction& insn) {
    const FastOperand& d = insn.operands[0];
    const bool onTemporary = OnTemporary(d);
    Op::Kind kind = insn.sub == calcAdd   ? Op::kAdd
                    : insn.sub == calcSub ? Op::kSub
                    : insn.sub == calcMul ? Op::kMul
                                          : Op::kCalculate;
    if (real_) {
      if (insn.sub > calcDiv) return false;
      kind = insn.sub == calcAdd   ? Op::kRealAdd
             : insn.sub == calcSub ? Op::kRealSub
             : insn.sub == calcMul ? Op::kRealMul
                                   : Op::kRealDiv;
    } else if (!onTemporary && insn.sub != calcAdd && insn.sub != calcSub && insn.sub != calcMul &&
               insn.sub != calcAnd && insn.sub != calcOr && insn.sub != calcXor && insn.sub != calcShl) {
      return false;  // signedness would matter, and a variable's type is only known when the block runs
    }
    const int dest = onTemporary ? Register(d) : Target(d);
    const int source = dest < 0 ? -1 : Value(insn.operands[1]);
    if (source < 0) return false;
    const bool isSigned = onTemporary && types_[dest]->BaseType == tcS32;
    block_->ops.push_back(WithConstant(
        {kind, insn.sub, isSigned, std::uint8_t(dest), std::uint8_t(dest), std::uint8_t(source), 0},
        insn.operands[1], *block_));
    return true;
  }

  // Goes back to the end of the last whole statement and makes the block final; false where what is
  // left is not worth a block.
  bool Finish(std::size_t first) {
    block_->ops.resize(done_.ops);
    block_->inputs.resize(done_.inputs);
    block_->reals.resize(done_.reals);
    written_.resize(done_.written);
    block_->end = static_cast<std::uint32_t>(done_.end);
    block_->firstSlot = done_.slotKnown ? done_.firstSlot : FastBlock::kNoSlot;
    // A block of a single short statement saves nothing over its instructions' own handlers.
    const std::size_t length = done_.end - first;
    if (length < 2 || (done_.statements < 2 && length < 3)) return false;
    block_->registers = 0;
    for (const Op& op : block_->ops) {
      if (op.dest < FastBlock::kMaxRegisters && op.dest + 1 > block_->registers)
        block_->registers = op.dest + 1;
    }
    FinishOps(block_->ops);
    if (NeedsAliasChecks(*block_)) AddAliasChecks(*block_);
    return true;
  }

  // Names that may be one cell matter once an input is read after one has been written, or where
  // several are written.
  static bool NeedsAliasChecks(const FastBlock& block) {
    bool wrote = false;
    bool checkAliases = block.written.size() > 1;
    for (const Op& op : block.ops) {
      if (wrote && ((ReadsA(op) && op.a >= FastBlock::kMaxRegisters) ||
                    (ReadsB(op) && op.b >= FastBlock::kMaxRegisters)))
        checkAliases = true;
      wrote = wrote || (op.kind != Op::kEnd && op.dest >= FastBlock::kMaxRegisters);
    }
    return checkAliases;
  }

  const bool real_;
  const TypeHints& hints_;
  FastBlock* const block_;
  std::vector<std::uint8_t>& written_;
  std::vector<std::uint32_t>& statementEnds_;
  RuntimeType* types_[FastBlock::kMaxRegisters] = {};
  std::uint8_t depth_ = 0;
  bool slotKnown_ = false;
  // Inputs written so far, and the variables they stand for: an element whose container or index
  // variable has been written is not used again, as the block finds its cell before it computes.
  std::uint32_t writtenVariables_[kMaxOps];
  std::size_t writtenVariableCount_ = 0;
  // Where the last whole statement ended, which is where the block ends when the next one cannot be
  // taken.
  struct Checkpoint {
    std::size_t end = 0, ops = 0, inputs = 0, reals = 0, written = 0, writtenVariableCount = 0;
    bool slotKnown = false;
    std::uint32_t firstSlot = 0;
    std::size_t statements = 0;
  } done_;
};

bool DecodeBlock(const std::vector<FastInstruction>& code, std::size_t first, bool real,
                 const TypeHints& hints, FastBlock& scratch, std::vector<std::uint32_t>& statementEnds) {
  return BlockDecoder(real, hints, scratch, statementEnds).Decode(code, first);
}

// Marks the first instruction of each of the compiler's fixed sequences that a fused handler runs at
// once. The instructions after it stay as they are, for jumps that land among them and for the
// reference, which runs the sequence's first instruction alone when a fused handler's check fails.
void Fuse(std::vector<FastInstruction>& code) {
  const std::size_t n = code.size();
  for (std::size_t i = 0; i + 4 < n; ++i) {
    const FastInstruction* s = &code[i];
    if (s[0].handler == kFastPushType && IsInt32Base(s[0].type->BaseType) && s[1].handler == kFastCompare &&
        s[1].operands[0].source == FastOperand::kStack && s[2].handler == kFastSetFlag &&
        SameVariable(s[1].operands[0], s[2].operands[0]) && s[3].handler == kFastPop &&
        s[4].handler == kFastJumpIfFlag) {
      code[i].handler = kFastCompareBranch;
    }
  }
  for (std::size_t i = 0; i + 4 < n; ++i) {
    const FastInstruction* s = &code[i];
    const std::uint8_t base = s[0].handler == kFastPushType ? s[0].type->BaseType : 0;
    if ((base == tcU32 || base == tcS32) && s[1].handler == kFastAssign &&
        s[1].operands[0].source == FastOperand::kStack && s[2].handler == kFastCalculate &&
        SameVariable(s[1].operands[0], s[2].operands[0]) && s[3].handler == kFastAssign &&
        SameVariable(s[1].operands[0], s[3].operands[1]) && s[4].handler == kFastPop) {
      code[i].handler = kFastUpdate;
      if (SameVariable(s[1].operands[1], s[3].operands[0]) && s[2].operands[1].source == FastOperand::kConstant &&
          IsFourByteIntType(s[2].operands[1].constant->Type) && (s[2].sub == calcAdd || s[2].sub == calcSub)) {
        code[i].handler = kFastIncrement;
        code[i].alt = kFastUpdate;
      }
    }
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (code[i].handler == kFastPushVar && code[i + 1].handler == kFastCall) {
      code[i].handler = kFastPushVarCall;
      code[i].alt = kFastPushVar;
    }
    if (code[i].handler == kFastPop && code[i + 1].handler == kFastPop) {
      code[i].handler = kFastPopPair;
      code[i].alt = kFastPop;
    }
    if (code[i].handler == kFastPop && code[i + 1].handler == kFastReturn) {
      code[i].handler = kFastPopReturn;
      code[i].alt = kFastPop;
    }
    if (code[i].handler == kFastPushType && IsInt32Base(code[i].type->BaseType) &&
        code[i + 1].handler == kFastAssign && code[i + 1].operands[0].source == FastOperand::kStack) {
      code[i].handler = kFastPushAssign;
    }
    if (code[i].handler == kFastCompare && code[i].sub <= kLastCompareOperation &&
        (code[i + 1].handler == kFastJumpIfTrue || code[i + 1].handler == kFastJumpIfFalse) &&
        SameVariable(code[i].operands[0], code[i + 1].operands[0])) {
      code[i].handler = kFastCompareJump;
    }
  }
}

// Decodes the blocks (FastBlock) of the code, and the PushType, Assign, Calculate that leave their
// temporary on the stack; the handler each first PushType had runs where their checks fail.
void FuseBlocks(FastProc& fp, const TypeHints& hints) {
  std::vector<FastInstruction>& code = fp.code;
  for (std::size_t i = 0; i + 2 < code.size(); ++i) {
    const FastInstruction* s = &code[i];
    if (s[0].handler == kFastPushAssign && IsFourByteIntType(s[0].type) && s[2].handler == kFastCalculate &&
        SameVariable(s[1].operands[0], s[2].operands[0])) {
      code[i].alt = code[i].handler;
      code[i].handler = kFastPushCalculate;
    }
  }
  // Blocks are tried where a statement may start: at the start, at jump targets, after an instruction
  // no block takes, after an attempt that came to nothing, and at each statement's end within a block
  // made (where a run goes on when the block hands its first instruction back). Not in the middle of
  // a block's statements, which would only be taken for statements of their own.
  std::vector<bool> start(code.size() + 1, false);
  start[0] = true;
  for (const FastInstruction& insn : code) {
    if (insn.target >= 0) start[static_cast<std::size_t>(insn.target)] = true;
  }
  FastBlock scratch;
  std::vector<std::uint32_t> statementEnds;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const FastInstruction& insn = code[i];
    const bool pushType = insn.opcode == opPushType;
    if (insn.handler == kRef || insn.handler == kFastCompareBranch ||
        !(pushType || insn.handler == kFastAssign || insn.handler == kFastCalculate)) {
      start[i + 1] = true;
      continue;
    }
    if (!start[i]) continue;
    bool made;
    if (pushType) {
      made = DecodeBlock(code, i, insn.type->BaseType == tcDouble, hints, scratch, statementEnds);
    } else {
      // On a variable, whose type may only be known when the block runs: integers first.
      made = DecodeBlock(code, i, false, hints, scratch, statementEnds) ||
             DecodeBlock(code, i, true, hints, scratch, statementEnds);
    }
    if (!made) {
      start[i + 1] = true;
      continue;
    }
    for (const std::uint32_t end : statementEnds) start[end] = true;
    // The update and increment handlers run their statement as well as a block does.
    if ((insn.handler == kFastUpdate || insn.handler == kFastIncrement) && scratch.end <= i + 5) continue;
    auto block = std::make_unique<FastBlock>(scratch);
    // The instruction's alt stays that of the handler replaced, which may itself fall back.
    block->fallback = code[i].handler;
    code[i].handler = kFastBlock;
    code[i].block = block.get();
    fp.blocks.push_back(std::move(block));
  }
}

// The fusions made last, as those above look for the handlers these replace: Calculates that add or
// subtract a 4-byte integer constant, a loop's jump back to its test, two Pops before a PushType that
// nothing else has taken, and the compiler's sequences on strings and on subscripted elements' fields
// (fast_strings.h, fast_elements.h).
void FuseLast(std::vector<FastInstruction>& code) {
  for (FastInstruction& insn : code) {
    if (insn.handler == kFastCalculate && (insn.sub == calcAdd || insn.sub == calcSub) &&
        insn.operands[1].source == FastOperand::kConstant && IsFourByteIntType(insn.operands[1].constant->Type)) {
      insn.handler = kFastAddConstant;
      insn.alt = kFastCalculate;
    }
  }
  for (FastInstruction& insn : code) {
    if (insn.handler != kFastJump || insn.value > insn.start || insn.target < 0) continue;
    if (code[static_cast<std::size_t>(insn.target)].handler == kFastCompareJump) {
      insn.handler = kFastLoopBack;
    }
  }
  for (std::size_t i = 0; i + 2 < code.size(); ++i) {
    const std::uint8_t base = code[i + 2].handler == kFastPushType ? code[i + 2].type->BaseType : tcRecord;
    if (code[i].handler == kFastPopPair && base != tcRecord && base != tcVariant) code[i].handler = kFastPopPairPush;
  }
  for (std::size_t i = 0; i + 5 <= code.size(); ++i) {
    // A test of integers is tried first where the compiler's code does not show strings.
    if (code[i].handler == kFastCompareBranch) {
      code[i].alt = kFastStringCompareBranch;
    } else if (IsStringConstantBranch(&code[i])) {
      code[i].handler = kFastStringCompareBranch;
    }
  }
  for (std::size_t i = 0; i + 2 <= code.size(); ++i) {
    if (IsStringPushAssign(&code[i])) {
      code[i].handler = kFastPushAssignString;
    } else if (code[i].handler == kRef && IsStringConstantJump(&code[i])) {
      code[i].handler = kFastStringCompareJump;
    }
  }
  for (std::size_t i = 0; i + 7 <= code.size(); ++i) {
    if (IsElementPointerRun(&code[i])) {
      const bool assigns = i + 9 <= code.size() && IsElementAssignRun(&code[i]);
      code[i].handler = assigns ? kFastElementAssign : kFastElementPointer;
      code[i].alt = kFastPushType;
    }
  }
}

// The fast path's form of the instruction the reader decoded in full; false where one of its operands
// has a length that could not be known.
bool TakeInstruction(const Executor& exec, const RuntimeProc& proc, const DecodedInstruction& decoded,
                     FastInstruction& insn, FastProc& fp) {
  bool fast = true;
  int operand = 0;
  for (int i = 0; i < decoded.info->fieldCount; ++i) {
    const DecodedField& field = decoded.fields[i];
    if (field.kind == Field::kOperand) {
      if (!TakeOperand(exec, field.operand, insn.operands[operand++], fp, fast)) return false;
    } else if (FieldSize(field.kind) == 1) {
      insn.sub = static_cast<std::uint8_t>(field.value);
    } else if (field.kind == Field::kJump) {
      insn.value = decoded.Target(i);  // modulo 2^32, as the displacement is
    } else if (field.kind == Field::kProcIndex || field.kind == Field::kTypeIndex) {
      insn.value = field.value;
    } else if (field.kind == Field::kStackOffset) {
      insn.operands[0].index = field.value;  // SetStackType's slot, for the typed code's walk
    }
  }
  insn.next = decoded.end;
  insn.opcode = decoded.opcode;
  insn.handler = fast ? ChooseHandler(exec, decoded.opcode, insn) : std::uint8_t{kRef};
  if (decoded.opcode == opSetStackType) insn.type = exec.TypeByIndex(insn.value);  // run by the reference
  if (insn.handler == kFastTry && !DecodeTryBlocks(proc, proc.Code + decoded.start + 1, decoded.end, insn))
    insn.handler = kRef;
  return true;
}

// Decodes the procedure's instructions from its start into fp.code, and fp.at. Decoding stops at the
// first instruction whose length cannot be known: it stays, for the reference, which decodes as far as
// the run gets and reports what it finds. Code that decodes to its end gets an instruction there, where
// the reference reports running off the end.
void DecodeInstructions(const Executor& exec, const RuntimeProc& proc, FastProc& fp) {
  const std::uint32_t length = proc.CodeLength;
  fp.at.assign(std::size_t(length) + 1, -1);
  auto add = [&fp](const FastInstruction& insn) {
    fp.at[insn.start] = static_cast<std::int32_t>(fp.code.size());
    fp.code.push_back(insn);
  };
  std::uint32_t position = 0;
  CodeCursor cursor(proc.Code, length, position);
  DecodedInstruction decoded;
  while (position < length) {
    FastInstruction insn;
    insn.start = position;
    if (DecodeInstruction(cursor, BaseOfType{exec}, decoded) != DecodeResult::kOk ||
        !TakeInstruction(exec, proc, decoded, insn, fp)) {
      FastInstruction rest;
      rest.start = insn.start;
      add(rest);
      return;
    }
    add(insn);
  }
  FastInstruction end;
  end.start = length;
  add(end);
}

// Where each decoded jump leads among the decoded instructions (-1 where none starts there).
void ResolveJumpTargets(FastProc& fp) {
  for (FastInstruction& insn : fp.code) {
    if (insn.handler != kRef && IsJumpInstruction(*InstructionOf(insn.opcode)))
      insn.target = insn.value < fp.at.size() ? fp.at[insn.value] : -1;
  }
}

// The type hints of a procedure's code: the module's globals, and the locals its first PushTypes make.
TypeHints HintsFor(const std::vector<FastInstruction>& code, const std::vector<std::uint8_t>& globalBases) {
  TypeHints hints;
  hints.globals = globalBases;
  for (const FastInstruction& insn : code) {
    if (insn.opcode != opPushType || !insn.type) break;
    hints.locals.push_back(insn.type->BaseType);
  }
  return hints;
}

}  // namespace

std::shared_ptr<FastProc> DecodeProc(const Executor& exec, const RuntimeProc& proc,
                                     const std::vector<std::uint8_t>& globalBases) {
  auto fp = std::make_shared<FastProc>();
  DecodeInstructions(exec, proc, *fp);
  ResolveJumpTargets(*fp);
  Fuse(fp->code);
  FuseBlocks(*fp, HintsFor(fp->code, globalBases));
  FuseLast(fp->code);
  MarkReturnsThroughTry(fp->code);
  return fp;
}

}  // namespace qova
