// Typed code: a second copy of a procedure's decoded code whose handlers rely on the types of the cells
// they work on, proven once for the whole procedure instead of tested on every instruction.
//
// What the proof rests on. A cell in a stack slot never changes its type while it sits there: an
// assignment, an operation or a host procedure changes its value and keeps its type (a variant's content
// is another cell, which no slot holds; a pointer's target is followed by PushVar before it is pushed).
// The only instruction that puts another cell into a slot is SetStackType, which the walk below follows
// where it names one of the procedure's own slots. One that names a slot below the frame (an offset that
// is negative) could retype a caller's temporaries behind its back; the compiler never writes one, and a
// module that holds anything like it gets no typed code at all (ModuleMayRetypeCallers). The height of
// the stack at every instruction is fixed by the code; a procedure whose heights disagree at a join, or
// that opens protected blocks (whose handlers reset the stack), gets no typed code either.
//
// Parameters lie below the frame, pushed by each caller; the walk takes their types from a guess (the
// cells of the first call), and the run loop checks the guess on every entry (TypedEntryHolds) and runs
// the generic code for a call whose cells differ. Globals keep the type they were loaded with.
#include <algorithm>
#include <cstdlib>

#include "engine/exec/fast_path.h"

namespace qova {

namespace {

constexpr std::uint8_t kUnknown = kUnknownBase;

bool IsFourByte(std::uint8_t base) {
  return base == tcU32 || base == tcS32;
}

// The walk's view of one instruction's entry: the height above the frame cell and the base of each
// slot from 1 to the height.
struct SlotState {
  bool reached = false;
  std::vector<std::uint8_t> slots;
};

class TypeWalk {
 public:
  TypeWalk(const FastProc& fp, const std::vector<std::uint8_t>& globals, const std::vector<std::uint8_t>& params)
      : fp_(fp), globals_(globals), params_(params), states_(fp.code.size()) {}

  // False where the procedure's shape cannot be proven.
  bool Run() {
    if (fp_.code.empty()) return false;
    Reach(0, {});
    while (!work_.empty()) {
      const std::size_t i = work_.back();
      work_.pop_back();
      if (!Step(i)) return false;
    }
    return true;
  }

  const std::vector<SlotState>& States() const { return states_; }
  std::uint32_t MaxHeight() const { return maxHeight_; }

  // The base an operand's cell is known to have at instruction `i`, or kUnknown.
  std::uint8_t BaseOf(std::size_t i, const FastOperand& o) const {
    const std::vector<std::uint8_t>& slots = states_[i].slots;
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
  void Reach(std::size_t i, const std::vector<std::uint8_t>& slots) {
    SlotState& s = states_[i];
    if (!s.reached) {
      s.reached = true;
      s.slots = slots;
      work_.push_back(i);
      return;
    }
    if (s.slots.size() != slots.size()) {
      irregular_ = true;
      return;
    }
    bool changed = false;
    for (std::size_t k = 0; k < slots.size(); ++k) {
      if (s.slots[k] != slots[k] && s.slots[k] != kUnknown) {
        s.slots[k] = kUnknown;
        changed = true;
      }
    }
    if (changed) work_.push_back(i);
  }

  // What a pushed copy or reference holds: the reference follows pointers (and Push variants too), so
  // those give a cell of a type only known when it runs.
  static std::uint8_t Pushed(std::uint8_t base, bool followsVariant) {
    if (base == tcPointer || base == tcReturnAddress || (followsVariant && base == tcVariant)) return kUnknown;
    return base;
  }

  bool Step(std::size_t i) {
    const FastInstruction& insn = fp_.code[i];
    std::vector<std::uint8_t> slots = states_[i].slots;
    if (insn.next == 0) return true;  // undecodable, or the end: the reference reports it
    bool fallsThrough = true;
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
      case opJumpIfFlag: {
        const std::int32_t target = insn.value < fp_.at.size() ? fp_.at[insn.value] : -1;
        if (target < 0) return false;
        Reach(static_cast<std::size_t>(target), slots);
        break;
      }
      case opSetStackType: {
        // The offset was read into `index` by the decoder (TypedOffset); only the frame's own slots.
        const std::uint32_t offset = insn.operands[0].index;
        if (offset == 0 || offset > slots.size() || !insn.type) return false;
        slots[offset - 1] = insn.type->BaseType;
        break;
      }
      default:
        return false;  // protected blocks, and anything else that moves the stack in its own way
    }
    maxHeight_ = std::max<std::uint32_t>(maxHeight_, static_cast<std::uint32_t>(slots.size()));
    if (fallsThrough) {
      if (i + 1 >= fp_.code.size()) return false;
      Reach(i + 1, slots);
    }
    return !irregular_;
  }

  const FastProc& fp_;
  const std::vector<std::uint8_t>& globals_;
  const std::vector<std::uint8_t>& params_;
  std::vector<SlotState> states_;
  std::vector<std::size_t> work_;
  std::uint32_t maxHeight_ = 0;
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

// The typed handler for the instruction at `i`, or its generic handler where nothing is proven.
std::uint8_t TypedHandler(const TypeWalk& walk, FastProc& fp, std::size_t i) {
  const std::vector<FastInstruction>& code = fp.code;
  const FastInstruction& insn = code[i];
  const auto base = [&](std::size_t at, int operand) { return walk.BaseOf(at, code[at].operands[operand]); };
  const auto stackOrGlobal = [&](std::size_t at, int operand) {
    const FastOperand::Source s = code[at].operands[operand].source;
    return s == FastOperand::kStack || s == FastOperand::kGlobal;
  };
  const auto top = [&](std::size_t at, std::size_t below) -> std::uint8_t {
    const std::vector<std::uint8_t>& slots = walk.States()[at].slots;
    return below < slots.size() ? slots[slots.size() - 1 - below] : kUnknown;
  };
  // The slot a fused handler's PushType makes, which the instructions after it must name.
  const auto isNewSlot = [&](std::size_t at, int operand) {
    const FastOperand& o = code[at].operands[operand];
    return o.source == FastOperand::kStack && o.number == walk.States()[i].slots.size() + 1;
  };
  switch (insn.handler) {
    case kFastAssign:
      if (stackOrGlobal(i, 0) && AllKnown(base(i, 0), base(i, 1), IsFourByte)) return kTypedAssignInt;
      break;
    case kFastCalculate:
      if (stackOrGlobal(i, 0) && AllKnown(base(i, 0), base(i, 1), IsFourByte) &&
          (insn.sub == calcAdd || insn.sub == calcSub || insn.sub == calcMul || insn.sub == calcAnd ||
           insn.sub == calcOr || insn.sub == calcXor))
        return kTypedCalculateInt;
      break;
    case kFastAddConstant:
      if (stackOrGlobal(i, 0) && IsFourByte(base(i, 0))) return kTypedAddConstant;
      break;
    case kFastCompareBranch:
      if (isNewSlot(i + 1, 0) && AllKnown(base(i + 1, 1), base(i + 1, 2), IsIntBase)) return kTypedCompareBranch;
      break;
    case kFastCompareJump:
      if (stackOrGlobal(i, 0) && IsIntBase(base(i, 0)) && AllKnown(base(i, 1), base(i, 2), IsIntBase))
        return kTypedCompareJump;
      break;
    case kFastLoopBack: {
      const auto target = static_cast<std::size_t>(insn.target);
      if (stackOrGlobal(target, 0) && IsIntBase(base(target, 0)) &&
          AllKnown(base(target, 1), base(target, 2), IsIntBase))
        return kTypedLoopBack;
      break;
    }
    case kFastPushCalculate:
      if (isNewSlot(i + 1, 0) && AllKnown(base(i + 1, 1), base(i + 2, 1), IsFourByte)) return kTypedPushCalculate;
      break;
    case kFastPopPair:
      if (IsPlainSlot(top(i, 0)) && IsPlainSlot(top(i, 1))) return kTypedPopPair;
      break;
    case kFastPopReturn:
      if (IsPlainSlot(top(i, 0))) return kTypedPopReturn;
      break;
    case kFastReturn:
      // Left with nothing above the frame cell, as after the compiler's last Pop.
      if (walk.States()[i].slots.empty()) return kTypedReturn;
      break;
    case kFastPopPairPush:
      if (IsPlainSlot(top(i, 0)) && IsPlainSlot(top(i, 1))) return kTypedPopPairPush;
      break;
    case kFastBlock: {
      FastBlock& block = BlockOf(fp, insn);
      const std::size_t height = walk.States()[i].slots.size();
      if (block.firstSlot != FastBlock::kNoSlot && block.firstSlot != height + 1) break;
      block.provenInputs = 0;
      for (std::size_t k = 0; k < block.inputs.size(); ++k) {
        const FastOperand& o = block.inputs[k];
        if (o.source != FastOperand::kStack && o.source != FastOperand::kGlobal && o.source != FastOperand::kConstant)
          continue;
        // The walk's state where the block starts holds for every input: the block makes its
        // temporaries above it and changes no slot's type.
        const std::uint8_t b = walk.BaseOf(i, o);
        if (block.real ? b == tcDouble : IsFourByte(b)) block.provenInputs |= 1u << k;
      }
      return kTypedBlock;
    }
    case kFastPushVarCall:
      if (stackOrGlobal(i, 0) && IsPlainSlot(base(i, 0)) && base(i, 0) != tcPointer) return kTypedPushVarCall;
      break;
    default:
      break;
  }
  return insn.handler;
}

// Whether the bytes of `proc` hold anything that, run from some position, would be a SetStackType with
// an offset below the frame: read from every byte, not only where instructions start, since a made-up
// module may jump into the middle of one.
bool MayRetypeBelowFrame(const RuntimeProc& proc) {
  const std::uint8_t* code = proc.Code;
  const std::uint32_t length = proc.CodeLength;
  for (std::uint32_t p = 0; p + 9 <= length; ++p) {
    if (code[p] == opSetStackType && (ReadU32LE(code + p + 5) & 0x80000000u) != 0) return true;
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
    if (read > kMostBytesRead || MayRetypeBelowFrame(*proc)) return true;
  }
  return false;
}

void BuildTypedCode(FastProc& fp, std::uint32_t selfIndex, const std::vector<std::uint8_t>& globalBases,
                    const std::vector<std::uint8_t>& paramBases) {
  TypeWalk walk(fp, globalBases, paramBases);
  if (!walk.Run()) return;
  // The slots a typed handler's checks no longer look at must be there; a frame deeper than a block of
  // cells is left generic (TypedEntryHolds checks one slot per level).
  const std::vector<SlotState>& states = walk.States();
  fp.typed = fp.code;
  fp.entryHeights.assign(fp.code.size(), -1);
  bool any = false;
  for (std::size_t i = 0; i < fp.code.size(); ++i) {
    if (!states[i].reached) {
      // Never reached from the entry: only the generic code may run it.
      fp.typed[i].handler = fp.code[i].handler;
      continue;
    }
    fp.entryHeights[i] = static_cast<std::int32_t>(states[i].slots.size());
    const std::uint8_t handler = TypedHandler(walk, fp, i);
    any = any || handler != fp.code[i].handler;
    fp.typed[i].handler = handler;
  }
  if (!any) {
    fp.typed.clear();
    return;
  }
  // A `for` loop's count, then its jump back to a test of the variable counted.
  for (std::size_t i = 0; i + 1 < fp.typed.size(); ++i) {
    const FastInstruction& count = fp.typed[i];
    const FastInstruction& back = fp.typed[i + 1];
    if (count.handler != kTypedAddConstant || back.handler != kTypedLoopBack) continue;
    const FastInstruction& test = fp.typed[static_cast<std::size_t>(back.target)];
    const FastOperand& counted = count.operands[0];
    const FastOperand& tested = test.operands[1];
    if (tested.source == counted.source && tested.number == counted.number) fp.typed[i].handler = kTypedCountLoop;
  }
  std::uint32_t checks = 0;
  for (std::uint32_t k = 0; k < paramBases.size(); ++k) {
    if (paramBases[k] == kUnknown) continue;
    if (checks == FastProc::kMaxParamChecks) {
      fp.typed.clear();
      return;
    }
    fp.paramChecks[checks++] = {k + 1, paramBases[k]};
  }
  fp.paramCheckCount = checks;
  fp.paramSlots = static_cast<std::uint32_t>(paramBases.size());
  // A call of the procedure itself whose arguments are proven to be of the types its parameters are
  // taken to have enters its typed code without a check: the callee's slot -k is the caller's slot
  // h + 1 - (k - 1), h + 1 being the height once the PushVar has pushed the result variable.
  for (std::size_t i = 0; i + 1 < fp.typed.size(); ++i) {
    if (fp.typed[i].handler != kTypedPushVarCall || fp.typed[i + 1].value != selfIndex) continue;
    const std::vector<std::uint8_t>& slots = states[i + 1].slots;
    bool match = slots.size() >= paramBases.size();
    for (std::uint32_t k = 0; match && k < paramBases.size(); ++k) {
      const std::uint8_t argument = slots[slots.size() - 1 - k];
      match = paramBases[k] == kUnknown || argument == paramBases[k];
    }
    if (match) fp.typed[i].handler = kTypedSelfCall;
  }
  fp.hasTyped = true;
}

}  // namespace qova
