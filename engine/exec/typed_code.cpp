// Typed code: a second copy of a procedure's decoded code whose handlers rely on the types of the cells
// they work on, proven once for the whole procedure instead of tested on every instruction.
//
// What the proof rests on. A cell in a stack slot never changes its type while it sits there: an
// assignment, an operation or a host procedure changes its value and keeps its type (a variant's content
// is another cell, which no slot holds; a pointer's target is followed by PushVar before it is pushed).
// Host procedures change values, never the stack's height nor which cell a slot holds. The only
// instruction that puts another cell into a slot is SetStackType, which the walk below follows where it
// names one of the procedure's own slots. One that names a slot below the frame (an offset that
// is negative) could retype a caller's temporaries behind its back; the compiler never writes one, and a
// module where a run may reach one gets no typed code at all (ModuleMayRetypeCallers). The height of
// the stack at every instruction is fixed by the code, and a procedure whose heights disagree at a join
// gets no typed code either. Protected blocks are entered where an error or an EndTry sends the run,
// with the stack released to the height of their Try: the walk enters them from the Try, and checks that
// nothing inside the construct touches the slots the Try leaves (ProtectedBlocksHold).
//
// Parameters lie below the frame, pushed by each caller; the walk takes their types from a guess (the
// cells of the first call), and the run loop checks the guess on every entry (TypedEntryHolds) and runs
// the generic code for a call whose cells differ. Globals keep the type they were loaded with.
//
// The proof is about what the code does from the frame's entry, not about which of the codes ran it: the
// generic handlers and the reference do the same, so a frame whose parameters are as guessed may switch
// to its typed code wherever it comes back to the loop (after a call, a host procedure, a pause) once
// the stack stands at the height proven there.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "engine/exec/fast_path.h"
#include "engine/format/instruction_reader.h"

namespace qova {

namespace {

constexpr std::uint8_t kUnknown = kUnknownBase;

bool IsFourByte(std::uint8_t base) {
  return base == tcU32 || base == tcS32;
}

// The walk's view of one instruction's entry: the height above the frame cell and the base of each
// slot from 1 to the height. The bases of every instruction lie in one arena of the walk's, each run
// where it was first reached (a merge keeps the height, so they change in place): a vector apiece cost
// more than decoding the procedure.
struct SlotState {
  bool reached = false;
  std::uint32_t offset = 0;  // of its first slot's base in the arena
  std::uint32_t height = 0;
};

class TypeWalk {
 public:
  TypeWalk(const FastProc& fp, const std::vector<std::uint8_t>& globals,
           const std::vector<std::uint8_t>& params)
      : fp_(fp), globals_(globals), params_(params), states_(fp.code.size()) {
    arena_.reserve(fp.code.size() * 4);
  }

  // False where the procedure's shape cannot be proven.
  bool Run() {
    if (fp_.code.empty()) return false;
    Reach(0, {});
    while (!work_.empty()) {
      const std::size_t i = work_.back();
      work_.pop_back();
      if (!Step(i) || tooLarge_) return false;
    }
    return ProtectedBlocksHold();
  }

  const std::vector<SlotState>& States() const { return states_; }
  // The bases of the slots where instruction `i` starts, from slot 1 up (valid until the walk reaches
  // an instruction for the first time).
  std::span<const std::uint8_t> Slots(std::size_t i) const {
    return {arena_.data() + states_[i].offset, states_[i].height};
  }

  // The base an operand's cell is known to have at instruction `i`, or kUnknown.
  std::uint8_t BaseOf(std::size_t i, const FastOperand& o) const {
    const std::span<const std::uint8_t> slots = Slots(i);
    switch (o.source) {
      case FastOperand::kConstant:
        return o.constant ? o.constant->BaseCode : kUnknown;  // a string constant has no cell here
      case FastOperand::kGlobal:
        return o.number < globals_.size() ? globals_[o.number] : kUnknown;
      case FastOperand::kStack: {
        const auto slot = static_cast<std::int32_t>(o.number);
        if (slot > 0 && static_cast<std::size_t>(slot) <= slots.size()) return slots[slot - 1];
        if (slot < 0 && static_cast<std::size_t>(-slot) <= params_.size()) return params_[-slot - 1];
        return kUnknown;
      }
      default:
        return kUnknown;
    }
  }

 private:
  // `slots` is the walk's scratch, never the arena itself, which this may grow.
  void Reach(std::size_t i, const std::vector<std::uint8_t>& slots) {
    SlotState& s = states_[i];
    if (!s.reached) {
      // The walk keeps every instruction's slots: a made-up module (or a call with thousands of
      // arguments) whose stack grows over a long run of code would make that quadratic. Such code
      // gets no typed code.
      tracked_ += slots.size();
      if (slots.size() > kMaxHeight || tracked_ > kMaxTrackedSlots) {
        tooLarge_ = true;
        return;
      }
      s.reached = true;
      s.offset = static_cast<std::uint32_t>(arena_.size());
      s.height = static_cast<std::uint32_t>(slots.size());
      arena_.insert(arena_.end(), slots.begin(), slots.end());
      work_.push_back(i);
      return;
    }
    if (s.height != slots.size()) {
      irregular_ = true;
      return;
    }
    bool changed = false;
    std::uint8_t* held = arena_.data() + s.offset;
    for (std::size_t k = 0; k < slots.size(); ++k) {
      if (held[k] != slots[k] && held[k] != kUnknown) {
        held[k] = kUnknown;
        changed = true;
      }
    }
    if (changed) work_.push_back(i);
  }

  // A jump to a code position: false where no decoded instruction starts there.
  bool ReachTarget(std::uint32_t position, const std::vector<std::uint8_t>& slots) {
    const std::int32_t target = position < fp_.at.size() ? fp_.at[position] : -1;
    if (target < 0) return false;
    Reach(static_cast<std::size_t>(target), slots);
    return true;
  }

  // What a pushed copy or reference holds: the reference follows pointers (and Push variants too), so
  // those give a cell of a type only known when it runs.
  static std::uint8_t Pushed(std::uint8_t base, bool followsVariant) {
    if (base == tcPointer || base == tcReturnAddress || (followsVariant && base == tcVariant))
      return kUnknown;
    return base;
  }

  // The instruction after the i-th, where the i-th runs on: false where the code ends there.
  bool ReachNext(std::size_t i, const std::vector<std::uint8_t>& slots) {
    if (i + 1 >= fp_.code.size()) return false;
    Reach(i + 1, slots);
    return true;
  }

  // A Try's blocks are entered at its height, with its slots (an error releases the stack to it); its
  // end too, by the EndTry of its last block. Checked once the walk is done (ProtectedBlocksHold).
  bool ReachTryBlocks(std::size_t i, const std::vector<std::uint8_t>& slots) {
    const FastInstruction& insn = fp_.code[i];
    if (insn.handler != kFastTry) return false;  // positions outside the procedure
    for (const std::uint32_t block :
         {insn.operands[0].index, insn.operands[1].index, insn.operands[2].index, insn.value}) {
      if (block != kNone && !ReachTarget(block, slots)) return false;
    }
    tries_.push_back(i);
    return true;
  }

  // SetStackType: the decoder keeps the offset in `index`; only the frame's own slots are followed.
  static bool Retype(const FastInstruction& insn, std::vector<std::uint8_t>& slots) {
    const std::uint32_t offset = insn.operands[0].index;
    if (offset == 0 || offset > slots.size() || !insn.type) return false;
    slots[offset - 1] = insn.type->BaseType;
    return true;
  }

  bool Step(std::size_t i) {
    const FastInstruction& insn = fp_.code[i];
    std::vector<std::uint8_t>& slots = scratch_;
    const std::span<const std::uint8_t> entry = Slots(i);
    slots.assign(entry.begin(), entry.end());
    if (insn.next == 0) return true;  // undecodable, or the end: the reference reports it
    bool fallsThrough = true;
    if (!ApplyToSlots(i, insn, slots, fallsThrough)) return false;
    if (fallsThrough && !ReachNext(i, slots)) return false;
    return !irregular_;
  }

  // What instruction i does to the slots, and whether it runs on to the next; false where the walk
  // cannot follow it.
  bool ApplyToSlots(std::size_t i, const FastInstruction& insn, std::vector<std::uint8_t>& slots,
                    bool& fallsThrough) {
    switch (insn.opcode) {
      case opAssign:
      case opCalculate:
      case opCompare:
      case opSetFlag:
      case opNot:
      case opNegate:
      case opSetPointer:
      case opCall:
      case opCallVar:
        break;
      case opPush:
        slots.push_back(Pushed(BaseOf(i, insn.operands[0]), true));
        break;
      case opPushVar:
        slots.push_back(Pushed(BaseOf(i, insn.operands[0]), false));
        break;
      case opPushType:
        if (!insn.type) return false;
        slots.push_back(insn.type->BaseType);
        break;
      case opPop:
        if (slots.empty()) return false;
        slots.pop_back();
        break;
      case opReturn:
        fallsThrough = false;
        break;
      case opJump:
        fallsThrough = false;
        [[fallthrough]];
      case opJumpIfTrue:
      case opJumpIfFalse:
      case opJumpIfFlag:
        if (!ReachTarget(insn.value, slots)) return false;
        break;
      case opTry:
        if (!ReachTryBlocks(i, slots)) return false;
        break;
      case opEndTry:
        // Goes to a block or the end of its frame (reached from the Try), or back to the Return or the
        // jump target that entered a finally block (reached from it); the run loop checks the height
        // wherever it arrives. A kind that names no block does nothing and runs on.
        fallsThrough = insn.sub > trySecondFinallyBlock;
        break;
      case opSetStackType:
        if (!Retype(insn, slots)) return false;
        break;
      default:
        return false;  // protected blocks, and anything else that moves the stack in its own way
    }
    return true;
  }

  // A protected block is entered with the stack released to the height of its Try, from wherever in
  // the construct the error came, so the walk's state at the Try must hold everywhere in it: every
  // instruction reached between the Try and the construct's end keeps the Try's slots below its own,
  // the blocks lie inside, and none runs on past the end (where the frame would stay open). The
  // compiler's constructs all do; a made-up one gets no typed code.
  bool ProtectedBlocksHold() const {
    for (const std::size_t t : tries_) {
      const FastInstruction& insn = fp_.code[t];
      const std::uint32_t from = insn.start;
      const std::uint32_t end = insn.value;
      if (end == kNone || end <= from) return false;
      for (const std::uint32_t block : {insn.operands[0].index, insn.operands[1].index, insn.operands[2].index}) {
        if (block != kNone && !(block > from && block < end)) return false;
      }
      const std::span<const std::uint8_t> held = Slots(t);
      for (std::size_t i = t + 1; i < fp_.code.size() && fp_.code[i].start < end; ++i) {
        if (!states_[i].reached) continue;
        const std::span<const std::uint8_t> slots = Slots(i);
        if (slots.size() < held.size() || !std::equal(held.begin(), held.end(), slots.begin())) return false;
        const std::uint8_t op = fp_.code[i].opcode;
        const bool leaves =
            op == opJump || op == opReturn || (op == opEndTry && fp_.code[i].sub <= trySecondFinallyBlock);
        if (!leaves && (i + 1 >= fp_.code.size() || fp_.code[i + 1].start >= end)) return false;
      }
    }
    return true;
  }

  const FastProc& fp_;
  const std::vector<std::uint8_t>& globals_;
  const std::vector<std::uint8_t>& params_;
  std::vector<SlotState> states_;
  std::vector<std::uint8_t> arena_;    // every reached instruction's slot bases (SlotState)
  std::vector<std::uint8_t> scratch_;  // the slots of the instruction Step is taking
  std::vector<std::size_t> work_;
  std::vector<std::size_t> tries_;  // the Try instructions reached
  static constexpr std::size_t kMaxHeight = 256;
  static constexpr std::size_t kMaxTrackedSlots = std::size_t(1) << 20;
  std::size_t tracked_ = 0;
  bool tooLarge_ = false;
  bool irregular_ = false;
};

// The procedure's own (writable) copy of an instruction's block.
FastBlock& BlockOf(FastProc& fp, const FastInstruction& insn) {
  for (const std::unique_ptr<FastBlock>& block : fp.blocks) {
    if (block.get() == insn.block) return *block;
  }
  std::abort();  // every block an instruction names is one of its procedure's
}

bool AllKnown(std::uint8_t a, std::uint8_t b, bool (*is)(std::uint8_t)) {
  return is(a) && is(b);
}
bool IsIntBase(std::uint8_t base) {
  return IsInt32Base(base);
}
// A slot that a Pop drops as a plain cell: never a call frame.
bool IsPlainSlot(std::uint8_t base) {
  return base != kUnknown && base != tcReturnAddress;
}

// What the walk proved, asked about the instructions of a procedure's code.
class Proof {
 public:
  Proof(const TypeWalk& walk, FastProc& fp) : walk_(walk), fp_(fp), code_(fp.code) {
    for (const FastInstruction& insn : code_) opensFrames_ = opensFrames_ || insn.opcode == opTry;
  }

  // The typed handler for the instruction at `i`, or its generic handler where nothing is proven.
  std::uint8_t TypedHandler(std::size_t i) {
    const std::uint8_t handler = code_[i].handler;
    std::uint8_t typed = Arithmetic(i);
    if (typed == handler) typed = Flow(i);
    if (typed == handler) typed = Stack(i);
    return typed;
  }

 private:
  std::uint8_t Base(std::size_t at, int operand) const {
    return walk_.BaseOf(at, code_[at].operands[operand]);
  }
  bool StackOrGlobal(std::size_t at, int operand) const {
    const FastOperand::Source s = code_[at].operands[operand].source;
    return s == FastOperand::kStack || s == FastOperand::kGlobal;
  }
  // The base of the slot `below` slots under the top where instruction `at` starts.
  std::uint8_t Top(std::size_t at, std::size_t below) const {
    const std::span<const std::uint8_t> slots = walk_.Slots(at);
    return below < slots.size() ? slots[slots.size() - 1 - below] : kUnknown;
  }
  std::size_t Height(std::size_t at) const { return walk_.States()[at].height; }
  // Whether an operand names the slot a fused handler's PushType at `i` makes.
  bool IsNewSlot(std::size_t i, std::size_t at, int operand) const {
    const FastOperand& o = code_[at].operands[operand];
    return o.source == FastOperand::kStack && o.number == Height(i) + 1;
  }
  bool IntsCompared(std::size_t at) const {
    return StackOrGlobal(at, 0) && IsIntBase(Base(at, 0)) && AllKnown(Base(at, 1), Base(at, 2), IsIntBase);
  }

  std::uint8_t Arithmetic(std::size_t i) {
    const FastInstruction& insn = code_[i];
    const std::uint8_t op = insn.sub;
    switch (insn.handler) {
      case kFastAssign:
        if (StackOrGlobal(i, 0) && AllKnown(Base(i, 0), Base(i, 1), IsFourByte)) return kTypedAssignInt;
        break;
      case kFastCalculate:
        if (StackOrGlobal(i, 0) && AllKnown(Base(i, 0), Base(i, 1), IsFourByte) &&
            (op == calcAdd || op == calcSub || op == calcMul || op == calcAnd || op == calcOr ||
             op == calcXor))
          return kTypedCalculateInt;
        break;
      case kFastAddConstant:
        if (StackOrGlobal(i, 0) && IsFourByte(Base(i, 0))) return kTypedAddConstant;
        break;
      case kFastPushCalculate:
        if (IsNewSlot(i, i + 1, 0) && AllKnown(Base(i + 1, 1), Base(i + 2, 1), IsFourByte))
          return kTypedPushCalculate;
        break;
      case kFastBlock:
        if (ProveBlock(i)) return kTypedBlock;
        break;
      default:
        break;
    }
    return insn.handler;
  }

  // Marks the block's inputs that are a frame slot, global or constant of its type; false where its
  // temporaries are not where the height says.
  bool ProveBlock(std::size_t i) {
    FastBlock& block = BlockOf(fp_, code_[i]);
    if (block.firstSlot != FastBlock::kNoSlot && block.firstSlot != Height(i) + 1) return false;
    block.provenInputs = 0;
    block.provenElements = 0;
    block.provenIntegers = 0;
    for (std::size_t k = 0; k < block.inputs.size(); ++k) {
      const FastOperand& o = block.inputs[k];
      if (o.source == FastOperand::kElementFixed || o.source == FastOperand::kElementVariable) {
        if (ProvenElement(i, o)) block.provenElements |= 1u << k;
        continue;
      }
      // The walk's state where the block starts holds for every input: the block makes its temporaries
      // above it and changes no slot's type.
      const std::uint8_t b = walk_.BaseOf(i, o);
      if (block.real ? b == tcDouble : IsFourByte(b)) block.provenInputs |= 1u << k;
      if (block.real && block.readsIntegers && b == tcS32) block.provenIntegers |= 1u << k;
    }
    // A written Integer would be refused on every run: that block keeps its checks.
    const std::uint32_t all = (std::uint64_t(1) << block.inputs.size()) - 1;
    bool writesInteger = false;
    for (const std::uint8_t w : block.written) {
      writesInteger = writesInteger || (block.provenIntegers >> w & 1) != 0;
    }
    block.allProven =
        !writesInteger && (block.provenInputs | block.provenElements | block.provenIntegers) == all;
    return true;
  }

  // The base of a variable by its number, as an element operand names its container and index.
  std::uint8_t VariableBase(std::size_t at, std::uint32_t number) const {
    FastOperand o;
    o.source = number < kFirstStackVar ? FastOperand::kGlobal : FastOperand::kStack;
    o.number = number < kFirstStackVar ? number : number - kFrameBaseVar;
    return walk_.BaseOf(at, o);
  }
  bool ProvenElement(std::size_t at, const FastOperand& o) const {
    const std::uint8_t container = VariableBase(at, o.number);
    if (container != tcArray && container != tcRecord) return false;
    return o.source == FastOperand::kElementFixed || IsFourByte(VariableBase(at, o.index));
  }

  std::uint8_t Flow(std::size_t i) const {
    const FastInstruction& insn = code_[i];
    switch (insn.handler) {
      case kFastCompareBranch:
        // A byte that names no comparison is the reference's to report.
        if (IsNewSlot(i, i + 1, 0) && code_[i + 1].sub <= kLastCompareOperation &&
            AllKnown(Base(i + 1, 1), Base(i + 1, 2), IsIntBase))
          return kTypedCompareBranch;
        break;
      case kFastCompareJump:
        if (IntsCompared(i)) return kTypedCompareJump;
        break;
      case kFastLoopBack:
        // The test it runs as its own must be typed as well.
        if (IntsCompared(static_cast<std::size_t>(insn.target))) return kTypedLoopBack;
        break;
      case kFastReturn:
        // Left with nothing above the frame cell, as after the compiler's last Pop.
        if (Height(i) == 0) return kTypedReturn;
        break;
      case kFastJump:
        // Forward to such a Return, as an `if` whose branch ends the procedure, where no protected
        // block the jump could leave is ever opened.
        if (!opensFrames_ && insn.value > insn.start && insn.target >= 0 &&
            code_[static_cast<std::size_t>(insn.target)].handler == kFastReturn &&
            Height(static_cast<std::size_t>(insn.target)) == 0)
          return kTypedJumpReturn;
        break;
      default:
        break;
    }
    return insn.handler;
  }

  std::uint8_t Stack(std::size_t i) const {
    const FastInstruction& insn = code_[i];
    switch (insn.handler) {
      case kFastPop:
        if (IsPlainSlot(Top(i, 0))) return kTypedPop;
        break;
      case kFastPopPair:
        if (IsPlainSlot(Top(i, 0)) && IsPlainSlot(Top(i, 1))) return kTypedPopPair;
        break;
      case kFastPopPairPush:
        if (IsPlainSlot(Top(i, 0)) && IsPlainSlot(Top(i, 1))) return kTypedPopPairPush;
        break;
      case kFastPopReturn:
        if (IsPlainSlot(Top(i, 0))) return kTypedPopReturn;
        break;
      case kFastPushVarCall:
        if (StackOrGlobal(i, 0) && IsPlainSlot(Base(i, 0)) && Base(i, 0) != tcPointer)
          return kTypedPushVarCall;
        break;
      case kFastCall:
        // Where it leads to a script procedure, the frame it makes is entered from typed code.
        return kTypedCall;
      case kFastPushVar:
        if (StackOrGlobal(i, 0) && IsPlainSlot(Base(i, 0)) && Base(i, 0) != tcPointer) return kTypedPushVar;
        break;
      case kFastPushAssign:
        // Of a 4-byte integer to a new 4-byte integer, the commonest argument.
        if (IsNewSlot(i, i + 1, 0) && IsFourByte(code_[i].type->BaseType) && IsFourByte(Base(i + 1, 1)))
          return kTypedPushAssignInt;
        break;
      default:
        break;
    }
    return insn.handler;
  }

  const TypeWalk& walk_;
  FastProc& fp_;
  const std::vector<FastInstruction>& code_;
  bool opensFrames_ = false;  // the procedure has a Try
};

// A `for` loop's count, then its jump back to a test of the variable counted, as one handler.
void FuseCountLoops(std::vector<FastInstruction>& typed) {
  for (std::size_t i = 0; i + 1 < typed.size(); ++i) {
    const FastInstruction& count = typed[i];
    const FastInstruction& back = typed[i + 1];
    if (count.handler != kTypedAddConstant || back.handler != kTypedLoopBack) continue;
    const FastInstruction& test = typed[static_cast<std::size_t>(back.target)];
    const FastOperand& counted = count.operands[0];
    const FastOperand& tested = test.operands[1];
    if (tested.source == counted.source && tested.number == counted.number)
      typed[i].handler = kTypedCountLoop;
  }
}

// A typed block that is the whole body of a loop: entered after the loop's test (its compare and jump),
// followed by a `for` loop's count and jump back to that test, or by the jump back alone. Its handler
// then runs the loop itself (TypedBlockLoop). A block with elements among its inputs qualifies too: it
// finds them afresh every round.
void MarkBlockLoops(FastProc& fp) {
  std::vector<FastInstruction>& typed = fp.typed;
  for (std::size_t i = 2; i < typed.size(); ++i) {
    if (typed[i].handler != kTypedBlock) continue;
    FastBlock& block = BlockOf(fp, typed[i]);
    block.loopTest = -1;
    block.loopCount = -1;
    if (!block.allProven) continue;
    const std::size_t end = block.end;
    if (end + 1 >= typed.size()) continue;
    std::int32_t test = -1;
    if (typed[end].handler == kTypedCountLoop) {
      test = typed[end + 1].target;
      block.loopCount = static_cast<std::int32_t>(end);
    } else if (typed[end].handler == kTypedLoopBack) {
      test = typed[end].target;
    }
    if (test < 0 || static_cast<std::size_t>(test) + 2 != i || typed[test].handler != kTypedCompareJump) {
      block.loopCount = -1;
      continue;
    }
    block.loopTest = test;
    block.loopOps = block.ops;
    block.loopOps.back().kind = FastBlock::Op::kLoopRound;  // in place of kEnd
    block.loopOps.push_back({FastBlock::Op::kEnd, 0, false, 0, 0, 0, 0});
    typed[i].handler = kTypedBlockLoop;
  }
}

// The checks of the parameters the typed code takes to be of a type; false where there are too many.
bool SetParamChecks(FastProc& fp, const std::vector<std::uint8_t>& paramBases) {
  std::uint32_t checks = 0;
  for (std::uint32_t k = 0; k < paramBases.size(); ++k) {
    if (paramBases[k] == kUnknown) continue;
    if (checks == FastProc::kMaxParamChecks) return false;
    fp.paramChecks[checks++] = {k + 1, paramBases[k]};
  }
  fp.paramCheckCount = checks;
  fp.paramSlots = static_cast<std::uint32_t>(paramBases.size());
  fp.packedParams = true;
  fp.paramMask = fp.paramBases = 0;
  for (std::uint32_t c = 0; c < checks; ++c) {
    const FastProc::ParamCheck& check = fp.paramChecks[c];
    if (check.below > 4) {
      fp.packedParams = false;
      break;
    }
    const unsigned shift = 8 * (check.below - 1);
    fp.paramMask |= std::uint32_t{0xFF} << shift;
    fp.paramBases |= std::uint32_t{check.base} << shift;
  }
  return true;
}

// The bases a call's arguments are proven to have, for the callee's packed parameter checks: the
// callee's slot -k is the caller's slot h + 1 - (k - 1) at the Call, h + 1 being the height once the
// PushVar has pushed its variable.
std::uint32_t ArgumentBases(std::span<const std::uint8_t> slotsAtCall) {
  std::uint32_t bases = ~std::uint32_t{0};
  for (std::size_t k = 0; k < 4 && k < slotsAtCall.size(); ++k) {
    const std::uint32_t base = slotsAtCall[slotsAtCall.size() - 1 - k];
    bases &= ~(std::uint32_t{0xFF} << (8 * k));
    bases |= base << (8 * k);
  }
  return bases;
}

// A call of the procedure itself whose arguments are proven to be of the types its parameters are
// taken to have enters its typed code without a check: the callee's slot -k is the caller's slot
// h + 1 - (k - 1), h + 1 being the height once the PushVar has pushed the result variable. A call of
// another procedure (or a Call without PushVar) keeps its arguments' bases for a check against the
// callee's at run time.
void MarkSelfCalls(FastProc& fp, const TypeWalk& walk, std::uint32_t selfIndex,
                   const std::vector<std::uint8_t>& paramBases) {
  for (std::size_t i = 0; i < fp.typed.size(); ++i) {
    if (fp.typed[i].handler == kTypedCall) fp.typed[i].argumentBases = ArgumentBases(walk.Slots(i));
    if (fp.typed[i].handler != kTypedPushVarCall || i + 1 == fp.typed.size()) continue;
    const std::span<const std::uint8_t> slots = walk.Slots(i + 1);
    fp.typed[i].argumentBases = ArgumentBases(slots);
    if (fp.typed[i + 1].value != selfIndex) continue;
    bool match = slots.size() >= paramBases.size();
    for (std::uint32_t k = 0; match && k < paramBases.size(); ++k) {
      const std::uint8_t argument = slots[slots.size() - 1 - k];
      match = paramBases[k] == kUnknown || argument == paramBases[k];
    }
    if (match) fp.typed[i].handler = kTypedSelfCall;
  }
}

// An argument computed into a new cell (TypedPushCalculate), then a call of the procedure itself
// (TypedSelfCall), as one handler: a recursion's commonest call, f(N - 1).
void FuseComputedSelfCalls(std::vector<FastInstruction>& typed) {
  for (std::size_t i = 0; i + 4 < typed.size(); ++i) {
    if (typed[i].handler != kTypedPushCalculate || typed[i + 3].handler != kTypedSelfCall) continue;
    typed[i].handler = kTypedPushCalculateSelfCall;
    const FastInstruction& calculate = typed[i + 2];
    if (typed[i + 1].operands[1].source == FastOperand::kStack &&
        calculate.operands[1].source == FastOperand::kConstant && calculate.sub == calcSub)
      typed[i].sub = FastInstruction::kSlotLessConstant;
  }
}

// The ends of a procedure that return as soon as they have stored the result: a base case's test
// whose fall-through stores a variable and jumps to the Return, and the Pops of a call's argument and
// result variable followed by the store of what it returned and the Pop before the Return.
void FuseReturns(std::vector<FastInstruction>& typed) {
  for (std::size_t i = 0; i + 6 < typed.size(); ++i) {
    // Its branch goes forward, to a decoded instruction: the jump needs no look at the time budget.
    const FastInstruction& branch = typed[i + 4];
    if (typed[i].handler == kTypedCompareBranch && typed[i + 5].handler == kTypedAssignInt &&
        typed[i + 6].handler == kTypedJumpReturn && branch.value > branch.start && branch.target >= 0)
      typed[i].handler = kTypedCompareAssignReturn;
  }
  for (std::size_t i = 0; i + 3 < typed.size(); ++i) {
    if (typed[i].handler == kTypedPopPair && typed[i + 2].handler == kTypedCalculateInt &&
        typed[i + 3].handler == kTypedPopReturn)
      typed[i].handler = kTypedPopPairCalculateReturn;
  }
}

// The outcomes of two Integers for which a comparison holds (CompareOutcomes).
std::uint32_t HoldsFor(std::uint8_t comparison) {
  using O = CompareOutcomes;
  switch (comparison) {
    case cmpLess: return O::kLess;
    case cmpLessEqual: return O::kLess | O::kEqual;
    case cmpGreater: return O::kGreater;
    case cmpGreaterEqual: return O::kGreater | O::kEqual;
    case cmpNotEqual: return O::kLess | O::kGreater;
    default: return O::kEqual;
  }
}

// A compare-and-branch over two Integers branches on a mask of outcomes, kept on its Compare.
void MarkIntegerCompares(FastProc& fp, const TypeWalk& walk) {
  for (std::size_t i = 0; i + 4 < fp.typed.size(); ++i) {
    const std::uint8_t handler = fp.typed[i].handler;
    if (handler != kTypedCompareBranch && handler != kTypedCompareAssignReturn) continue;
    FastInstruction& compare = fp.typed[i + 1];
    if (walk.BaseOf(i + 1, compare.operands[1]) != tcS32 || walk.BaseOf(i + 1, compare.operands[2]) != tcS32)
      continue;
    const std::uint32_t holds = HoldsFor(compare.sub);
    // SetFlag's invert byte: the branch is taken where the comparison fails.
    const std::uint32_t taken = fp.typed[i + 2].sub != 0 ? ~holds & 7u : holds;
    compare.value = taken | CompareOutcomes::kProven;
    if (compare.operands[1].source == FastOperand::kStack && compare.operands[2].source == FastOperand::kConstant)
      compare.value |= CompareOutcomes::kSlotAndConstant;
  }
}

// Each Call's return point in the typed code, for the frame it makes to keep (Cell::TypedReturn).
void MarkReturnPoints(FastProc& fp) {
  for (FastInstruction& insn : fp.typed) {
    if (insn.opcode != opCall) continue;
    const std::int32_t index = insn.next < fp.at.size() ? fp.at[insn.next] : -1;
    insn.target = index >= 0 && index < 0xFFFF ? index : -1;
  }
}

// The offset of a SetStackType names a slot below the frame where its top bit is set (it is added to
// the frame's base modulo 2^32).
constexpr bool BelowFrame(std::uint32_t offset) {
  return (offset & 0x80000000u) != 0;
}

// Whether the bytes of `proc` hold anything that, run from some position, would be a SetStackType with
// an offset below the frame: read from every byte, not only where instructions start.
bool AnyBytesRetypeBelowFrame(const RuntimeProc& proc) {
  const std::uint8_t* code = proc.Code;
  const std::uint32_t length = proc.CodeLength;
  for (std::uint32_t p = 0; p + 9 <= length; ++p) {
    if (code[p] == opSetStackType && BelowFrame(ReadU32LE(code + p + 5))) return true;
  }
  return false;
}

// A run of a procedure starts at its first byte, and moves on only to the end of an instruction it ran
// (the next one, or the return from a call), to a jump's target, to a Try's block, or back to where a
// Return or a jump entered a finally block. So where every jump and Try block of the procedure leads
// to the start of an instruction read from its first byte on, only those instructions can run, and a
// constant that merely holds such bytes is harmless. A made-up module may jump into the middle of an
// instruction instead: then every byte is read as a possible start. The bytes are looked at first, as
// that is cheaper and settles the common case: a procedure none of whose bytes look like one.
bool MayRetypeBelowFrame(const Executor& exec, const RuntimeProc& proc) {
  if (!AnyBytesRetypeBelowFrame(proc)) return false;
  const std::uint32_t length = proc.CodeLength;
  std::vector<bool> starts(std::size_t(length) + 1, false);
  std::vector<std::uint32_t> targets;
  std::uint32_t position = 0;
  CodeCursor cursor(proc.Code, length, position);
  DecodedInstruction decoded;
  while (position < length) {
    starts[position] = true;
    // Past an instruction that cannot be read whole the run stops with an error; only a jump gets
    // beyond it, and such a jump lands where no instruction was read to start.
    if (DecodeInstruction(cursor, BaseOfType{exec}, decoded) != DecodeResult::kOk) break;
    for (int i = 0; i < decoded.info->fieldCount; ++i) {
      const DecodedField& field = decoded.fields[i];
      if (field.kind == Field::kJump || (field.kind == Field::kTryTarget && field.value != kNoTryBlock))
        targets.push_back(decoded.Target(i));  // modulo 2^32, as the run adds
    }
    if (decoded.opcode == opSetStackType && BelowFrame(decoded.fields[1].value)) return true;
  }
  // A jump into an instruction: the bytes that look like a retype may run. (A target at or past the
  // end runs nothing there: the run reports it.)
  for (const std::uint32_t target : targets) {
    if (target < length && !starts[target]) return true;
  }
  return false;
}

}  // namespace

bool ModuleMayRetypeCallers(const Executor& exec) {
  // Procedures may share their bytes in a made-up module; past this much, the answer is "may".
  constexpr std::uint64_t kMostBytesRead = 64u << 20;
  std::uint64_t read = 0;
  for (const auto& proc : exec.ProcTable) {
    if (!proc) return true;  // a table without its procedures: nothing can be known
    if (proc->Imported) continue;
    read += proc->CodeLength;
    if (read > kMostBytesRead || MayRetypeBelowFrame(exec, *proc)) return true;
  }
  return false;
}

void BuildTypedCode(FastProc& fp, std::uint32_t selfIndex, const std::vector<std::uint8_t>& globalBases,
                    const std::vector<std::uint8_t>& paramBases) {
  TypeWalk walk(fp, globalBases, paramBases);
  if (!walk.Run()) return;
  const std::vector<SlotState>& states = walk.States();
  Proof proof(walk, fp);
  fp.typed = fp.code;
  fp.entryHeights.assign(fp.code.size(), -1);
  bool any = false;
  for (std::size_t i = 0; i < fp.code.size(); ++i) {
    if (!states[i].reached) continue;  // never reached from the entry: its generic handler stays
    fp.entryHeights[i] = static_cast<std::int32_t>(states[i].height);
    const std::uint8_t handler = proof.TypedHandler(i);
    // A Call alone gains too little to keep a copy of the code and check the frame on every entry.
    any = any || (handler != fp.code[i].handler && handler != kTypedCall);
    fp.typed[i].handler = handler;
  }
  if (!any || !SetParamChecks(fp, paramBases)) {
    fp.typed.clear();
    fp.entryHeights.clear();
    return;
  }
  FuseCountLoops(fp.typed);
  MarkBlockLoops(fp);
  MarkSelfCalls(fp, walk, selfIndex, paramBases);
  FuseComputedSelfCalls(fp.typed);
  FuseReturns(fp.typed);
  MarkIntegerCompares(fp, walk);
  MarkReturnPoints(fp);
  fp.hasTyped = true;
}

}  // namespace qova
