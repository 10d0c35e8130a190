#include "engine/exec/fast_strings.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <new>

#include "engine/exec/arithmetic.h"
#include "engine/exec/engine_string.h"
#include "engine/exec/frames.h"
#include "engine/format/operations.h"

namespace qova {
namespace {

Cell* Variable(const Executor& x, std::uint32_t number) {
  if (number < kFirstStackVar) return x.GlobalTable.GetItem(number);
  return x.ValueStack.GetItem(x.StackBase + (number - kFrameBaseVar));
}

// The reference's Follow: a pointer's target, then a variant's content; null where it reports an error.
Cell* Followed(Cell* cell) {
  if (cell->Base() == tcPointer) {
    cell = cell->Data.Target;
    if (!cell) return nullptr;
  }
  if (cell->Base() == tcVariant) {
    cell = cell->Data.Content;
    if (!cell || !cell->Type) return nullptr;
  }
  return cell;
}

// A pointer replaced by its target (null for nil), as the reference's Deref.
Cell* Dereferenced(Cell* cell) {
  return cell->Base() == tcPointer ? cell->Data.Target : cell;
}

// The cell of an operand that names a variable or an element, not followed itself, as the reference
// resolves it: an element's container is followed (the chained subscripts reach it through a pointer).
// Null for a constant and wherever the reference reports an error.
[[gnu::always_inline]] inline Cell* Place(const Executor& x, const FastOperand& o) {
  switch (o.source) {
    case FastOperand::kStack:
      return x.ValueStack.GetItem(x.StackBase + o.number);
    case FastOperand::kGlobal:
      return x.GlobalTable.GetItem(o.number);
    case FastOperand::kConstant:
      return nullptr;
    case FastOperand::kElementFixed:
    case FastOperand::kElementVariable:
      break;
  }
  Cell* container = Variable(x, o.number);
  if (!container || !(container = Followed(container))) return nullptr;
  const std::uint8_t base = container->Base();
  if (base != tcRecord && base != tcArray) return nullptr;
  std::uint32_t index = o.index;
  if (o.source == FastOperand::kElementVariable) {
    const Cell* indexCell = Variable(x, o.index);
    if (!indexCell || !IsInt32Base(indexCell->Base())) return nullptr;
    bool ok = true;
    index = static_cast<std::uint32_t>(ReadInt32(indexCell, ok));
  }
  return ElementAt(container, index);
}

bool IsStringConstant(const FastOperand& o) {
  return o.source == FastOperand::kConstant && IsStringBase(o.constant->Base());
}

// What the reference holds while an instruction reads the string constants it has made (at most two,
// a comparison's): a cell for each, and the string's bytes against the memory budget. Held from where
// the reference makes each constant to the end of the instruction, in the reference's order, without
// making the string.
//
// Where a constant's cell and bytes certainly fit beside those taken before it, they are only counted:
// taking and giving them back within the instruction would leave the cell count and the budget as they
// were. Where one may not fit, everything counted so far is taken for real first, and then the new one
// is tried as the reference makes it.
class ConstantCharges {
 public:
  // `mayCount`: the instruction's own operation takes no cells or bytes of its own where it goes the
  // way the caller hopes; else everything is held for real at once.
  ConstantCharges(CellAllocator& mm, bool mayCount) : mm_(mm), mayCount_(mayCount) {}
  ConstantCharges(const ConstantCharges&) = delete;
  ConstantCharges& operator=(const ConstantCharges&) = delete;
  ~ConstantCharges() {
    // Compare and Calculate only read their operands' bytes. A reference to a constant kept beyond
    // the instruction would outlive the procedure's decoded form that owns the bytes.
    for (std::uint32_t k = 0; k < count_; ++k)
      assert(!constants_[k]->Data.Str || EngineStringHeader(constants_[k]->Data.Str)->RefCount == 1);
    for (std::uint32_t k = held_; k-- > 0;) {
      if (budgets_[k]) budgets_[k]->Refund(bytes_[k]);
      mm_.FreeCellCached(cells_[k]);
    }
  }
  // False where the reference runs out of memory making the constant; what is held stays held.
  bool Take(const Cell* constant) {
    assert(count_ < kMax);
    const std::size_t length = EngineStringLength(constant->Data.Str);
    if (length > EngineStringLimit()) return false;
    const std::size_t bytes = length == 0 ? 0 : EngineStringFootprint(length);
    MemoryBudget* budget = length == 0 ? nullptr : CurrentMemoryBudget();
    if (mayCount_ && held_ == 0 && mm_.HasQuickRoomFor(count_ + 1) &&
        (!budget || budget->Fits(countedBytes_ + bytes))) {
      constants_[count_] = constant;
      bytes_[count_++] = bytes;
      countedBytes_ += bytes;
      return true;
    }
    HoldCounted();
    constants_[count_] = constant;
    bytes_[count_++] = bytes;
    return Hold(bytes);
  }
  // Takes for real what was only counted, before an operation that may itself take cells or bytes,
  // which must find them held as the reference holds them. It cannot fail: they were found to fit.
  void HoldCounted() {
    while (held_ < count_) {
      [[maybe_unused]] const bool held = Hold(bytes_[held_]);
      assert(held);
    }
  }

 private:
  static constexpr std::uint32_t kMax = 2;
  // Takes the next constant's cell and bytes as the reference does.
  bool Hold(std::size_t bytes) {
    Cell* cell = mm_.AllocCellCached();
    if (!cell) return false;
    cell->SetType(nullptr);
    cells_[held_] = cell;
    budgets_[held_] = nullptr;
    ++held_;
    if (bytes == 0) return true;
    MemoryBudget* budget = CurrentMemoryBudget();
    if (budget && !budget->Charge(bytes)) return false;
    budgets_[held_ - 1] = budget;
    return true;
  }

  CellAllocator& mm_;
  const bool mayCount_;
  const Cell* constants_[kMax] = {};
  std::size_t bytes_[kMax] = {};
  std::uint32_t count_ = 0;  // constants taken, counted or held
  std::size_t countedBytes_ = 0;
  Cell* cells_[kMax] = {};  // the cells held for real, the first held_ of the constants
  MemoryBudget* budgets_[kMax] = {};
  std::uint32_t held_ = 0;
};

// An operand the reference reads as a value where it may be a constant: a string constant is charged to
// `charges`; a number constant needs the room for a cell the reference checks for. Null where the
// reference would report an error.
Cell* ConstantOperand(CellAllocator& mm, const FastOperand& o, ConstantCharges& charges) {
  if (IsStringConstant(o)) return charges.Take(o.constant) ? o.constant : nullptr;
  return mm.AtCellLimit() ? nullptr : o.constant;
}

FastOutcome Reported(bool done) {
  return done ? FastOutcome::kDone : FastOutcome::kReported;
}

[[gnu::noinline]] FastOutcome SetPointer(Executor& x, const FastInstruction& insn) {
  Cell* pointer = Place(x, insn.operands[0]);
  if (!pointer || pointer->Base() != tcPointer) return FastOutcome::kReference;
  Cell* target = Place(x, insn.operands[1]);
  if (!target) return FastOutcome::kReference;
  ++target->ExtraRefs;
  Cell* old = pointer->Data.Target;
  pointer->Data.Target = target;
  // The old target is mostly a variable or element that stays, held by its owner.
  if (old && (old->ExtraRefs & ~kBridgeRefMask) != 0) {
    --old->ExtraRefs;
  } else {
    ReleaseValue(x.MemoryManager, old);
  }
  return FastOutcome::kDone;
}

// d := a string constant, into a string: the new string is the destination's, as the reference's.
FastOutcome AssignStringConstant(Executor& x, Cell* d, const Cell* constant) {
  CellAllocator& mm = x.MemoryManager;
  Cell* temporary = mm.AllocCellCached();  // the reference's cell for the constant
  if (!temporary) return FastOutcome::kReference;
  temporary->SetType(nullptr);
  char* made = nullptr;
  try {
    made = EngineStringNew(EngineStringView(constant->Data.Str));
  } catch (const std::bad_alloc&) {
    mm.FreeCellCached(temporary);
    return FastOutcome::kReference;
  }
  EngineStringRelease(d->Data.Str);
  d->Data.Str = made;
  mm.FreeCellCached(temporary);
  return FastOutcome::kDone;
}

[[gnu::noinline]] FastOutcome Assign(Executor& x, const FastInstruction& insn) {
  Cell* d = Place(x, insn.operands[0]);
  if (!d || !(d = Dereferenced(d))) return FastOutcome::kReference;
  const FastOperand& source = insn.operands[1];
  Cell* s = nullptr;
  if (IsStringConstant(source)) {
    if (!IsStringBase(d->Base())) return FastOutcome::kReference;
    return AssignStringConstant(x, d, source.constant);
  }
  if (source.source == FastOperand::kConstant) {
    // A number: the reference reads it without a cell, where it could still take one.
    if (x.MemoryManager.AtCellLimit()) return FastOutcome::kReference;
    s = source.constant;
  } else {
    s = Place(x, source);
    if (!s || !(s = Dereferenced(s))) return FastOutcome::kReference;
  }
  if (IsFourByteIntBase(d->Base()) && IsFourByteIntBase(s->Base())) {
    d->Data.U32 = s->Data.U32;
    return FastOutcome::kDone;
  }
  if (d->Base() == tcString && s->Base() == tcString) {
    EngineStringAssign(&d->Data.Str, s->Data.Str);  // shared, as AssignValue shares it
    return FastOutcome::kDone;
  }
  x.CurrentPosition = insn.next;
  return Reported(AssignValue(x, d, s));
}

// A Compare operand: a pointer's target, then a variant's content (not checked for Null: Null compares).
Cell* ComparedOperand(Executor& x, const FastOperand& o, ConstantCharges& charges) {
  if (o.source == FastOperand::kConstant) return ConstantOperand(x.MemoryManager, o, charges);
  Cell* cell = Place(x, o);
  if (!cell || !(cell = Dereferenced(cell))) return nullptr;
  if (cell->Base() == tcVariant) cell = cell->Data.Content;
  return cell;
}

// 1 or 0 into an integer cell of any width, as Compare stores its result.
void StoreTruth(Cell* d, bool truth) {
  const std::uint8_t base = d->Base();
  if (base == tcU8 || base == tcS8) {
    d->Data.U8 = truth ? 1 : 0;
  } else if (base == tcU16 || base == tcS16) {
    d->Data.U16 = truth ? 1 : 0;
  } else {
    d->Data.U32 = truth ? 1 : 0;
  }
}

[[gnu::noinline]] FastOutcome Compare(Executor& x, const FastInstruction& insn) {
  Cell* d = Place(x, insn.operands[0]);
  if (!d || !(d = Followed(d))) return FastOutcome::kReference;
  ConstantCharges charges(x.MemoryManager, true);
  Cell* l = ComparedOperand(x, insn.operands[1], charges);
  if (!l) return FastOutcome::kReference;
  Cell* r = ComparedOperand(x, insn.operands[2], charges);
  if (!r) return FastOutcome::kReference;
  x.CurrentPosition = insn.next;
  // Two strings, the comparison bots make most: Compare's own string case, without its shared copy.
  if (l->Type && r->Type && l->Base() == tcString && r->Base() == tcString && IsInt32Base(d->Base()) &&
      insn.sub <= kLastCompareOperation) {
    StoreTruth(d, CompareValues(insn.sub, EngineStringView(l->Data.Str), EngineStringView(r->Data.Str)));
    return FastOutcome::kDone;
  }
  charges.HoldCounted();
  return Reported(qova::Compare(x, insn.sub, d, l, r));
}

[[gnu::noinline]] FastOutcome Calculate(Executor& x, const FastInstruction& insn) {
  Cell* d = Place(x, insn.operands[0]);
  if (!d || !(d = Followed(d))) return FastOutcome::kReference;
  ConstantCharges charges(x.MemoryManager, false);  // appending takes bytes of its own
  const FastOperand& source = insn.operands[1];
  Cell* s = source.source == FastOperand::kConstant ? ConstantOperand(x.MemoryManager, source, charges)
                                                    : Place(x, source);
  if (!s || !(s = Followed(s))) return FastOutcome::kReference;
  x.CurrentPosition = insn.next;
  // S := S + T, as Calculate appends (running out of memory throws from here as from there).
  if (insn.sub == calcAdd && d->Base() == tcString && s->Base() == tcString) {
    EngineStringAppend(&d->Data.Str, EngineStringView(s->Data.Str));
    return FastOutcome::kDone;
  }
  return Reported(qova::Calculate(x, insn.sub, d, s));
}

}  // namespace

// Each instruction's work is a function of its own, so that this one only picks it and jumps there:
// together they would make every call pay for saving the registers the largest one needs.
FastOutcome RunOutsideReference(Executor& x, const FastInstruction& insn) {
  if (insn.next <= insn.start) return FastOutcome::kReference;  // not decoded: the rest of the code
  switch (insn.opcode) {
    case opSetPointer:
      return SetPointer(x, insn);
    case opAssign:
      return Assign(x, insn);
    case opCompare:
      return Compare(x, insn);
    case opCalculate:
      return Calculate(x, insn);
    default:
      return FastOutcome::kReference;
  }
}

bool IsStringConstantBranch(const FastInstruction* s) {
  const FastInstruction& compare = s[1];
  const auto sameSlot = [](const FastOperand& a, const FastOperand& b) {
    return a.source == FastOperand::kStack && b.source == FastOperand::kStack && a.number == b.number;
  };
  return s[0].handler == kFastPushType && IsInt32Base(s[0].type->BaseType) && compare.opcode == opCompare &&
         compare.next > compare.start &&
         (IsStringConstant(compare.operands[1]) || IsStringConstant(compare.operands[2])) &&
         s[2].handler == kFastSetFlag && sameSlot(compare.operands[0], s[2].operands[0]) &&
         s[3].handler == kFastPop && s[4].handler == kFastJumpIfFlag;
}

// The two strings a Compare reads, and whether the cells and bytes the reference would hold for its
// constants, beside `cells` it holds already, fit without a charge (false where they may not, or where
// an operand is no string: nothing is then held or changed).
bool ComparedStrings(Executor& x, const FastInstruction& compare, std::uint32_t cells,
                     const Cell* operands[2]) {
  std::size_t bytes = 0;
  for (int k = 0; k < 2; ++k) {
    const FastOperand& o = compare.operands[1 + k];
    const Cell* cell;
    if (o.source == FastOperand::kConstant) {
      cell = o.constant;
      if (cell->BaseCode != tcString) return false;
      const std::size_t length = EngineStringLength(cell->Data.Str);
      if (length > EngineStringLimit()) return false;
      ++cells;
      if (length != 0) bytes += EngineStringFootprint(length);
    } else {
      Cell* place = Place(x, o);
      if (!place || !(place = Dereferenced(place))) return false;
      cell = place;
      if (!cell->Type || cell->BaseCode != tcString) return false;  // a variant's as well
    }
    operands[k] = cell;
  }
  if (cells != 0 && !x.MemoryManager.HasQuickRoomFor(cells)) return false;
  if (bytes != 0) {
    MemoryBudget* budget = CurrentMemoryBudget();
    if (budget && !budget->Fits(bytes)) return false;
  }
  return true;
}

StringBranch CompareStringsBranch(Executor& x, const FastInstruction* pc) {
  const FastInstruction& compare = pc[1];
  if (x.StackBase + compare.operands[0].number != x.ValueStack.Count() || compare.sub > kLastCompareOperation)
    return StringBranch::kNotRun;
  // The reference holds the temporary besides each constant's cell and bytes while it compares.
  const Cell* operands[2];
  if (!ComparedStrings(x, compare, 1, operands)) return StringBranch::kNotRun;
  const bool result = CompareValues(compare.sub, EngineStringView(operands[0]->Data.Str),
                                    EngineStringView(operands[1]->Data.Str));
  const bool taken = pc[2].sub != 0 ? !result : result;  // SetFlag's invert
  if (taken && JumpLeavesFrame(x, pc[4].value)) return StringBranch::kNotRun;
  x.ConditionFlag = taken;
  return taken ? StringBranch::kTaken : StringBranch::kNext;
}

bool IsStringConstantJump(const FastInstruction* s) {
  const FastInstruction& compare = s[0];
  const FastOperand& d = compare.operands[0];
  return compare.opcode == opCompare && compare.next > compare.start &&
         compare.sub <= kLastCompareOperation &&
         (d.source == FastOperand::kStack || d.source == FastOperand::kGlobal) &&
         (IsStringConstant(compare.operands[1]) || IsStringConstant(compare.operands[2])) &&
         (s[1].handler == kFastJumpIfTrue || s[1].handler == kFastJumpIfFalse) &&
         s[1].operands[0].source == d.source && s[1].operands[0].number == d.number;
}

StringBranch CompareStringsJump(Executor& x, const FastInstruction* pc) {
  Cell* d = Place(x, pc->operands[0]);
  if (!d || !IsInt32Base(d->BaseCode)) return StringBranch::kNotRun;  // a pointer or variant as well
  const Cell* operands[2];
  if (!ComparedStrings(x, *pc, 0, operands)) return StringBranch::kNotRun;
  const bool result = CompareValues(pc->sub, EngineStringView(operands[0]->Data.Str),
                                    EngineStringView(operands[1]->Data.Str));
  const bool taken = result == (pc[1].handler == kFastJumpIfTrue);
  if (taken && JumpLeavesFrame(x, pc[1].value)) return StringBranch::kNotRun;
  StoreTruth(d, result);
  return taken ? StringBranch::kTaken : StringBranch::kNext;
}

bool IsStringPushAssign(const FastInstruction* s) {
  const FastInstruction& assign = s[1];
  return s[0].handler == kFastPushType && s[0].type->BaseType == tcString && assign.opcode == opAssign &&
         assign.next > assign.start && assign.operands[0].source == FastOperand::kStack &&
         (assign.operands[1].source != FastOperand::kConstant || IsStringConstant(assign.operands[1]));
}

bool PushAssignString(Executor& x, const FastInstruction* pc) {
  const FastInstruction& assign = pc[1];
  CellAllocator& mm = x.MemoryManager;
  if (x.StackBase + assign.operands[0].number != x.ValueStack.Count()) return false;
  const FastOperand& source = assign.operands[1];
  char* value;
  if (source.source == FastOperand::kConstant) {
    // The reference makes the constant's cell beside the new one, and then the string.
    if (!mm.HasQuickRoomFor(2)) return false;
    try {
      value = EngineStringNew(EngineStringView(source.constant->Data.Str));
    } catch (const std::bad_alloc&) {
      return false;
    }
  } else {
    // Only a plain string is shared as it is; a pointer or variant goes its own way.
    const Cell* s = Place(x, source);
    if (!s || !s->Type || s->BaseCode != tcString || !mm.HasQuickRoomFor(1)) return false;
    value = s->Data.Str;
    EngineStringAddRef(value);
  }
  Cell* cell = mm.AllocCellCached();  // cannot fail: there is room
  cell->MakeEmpty(pc[0].type);
  cell->Data.Str = value;
  x.CurrentPosition = assign.next;
  x.ValueStack.Push(cell);
  return true;
}

Cell* AddStringConstant(FastProc& fp, RuntimeType* type, std::string_view bytes) {
  // The bytes in the engine string's own layout (engine_string.h), owned by the procedure's decoded
  // form rather than counted: whoever shares the reference for a moment gives it back.
  char* ref = nullptr;
  if (!bytes.empty()) {
    auto block = std::make_unique<char[]>(sizeof(StringHeader) + bytes.size() + 1);
    auto* header = reinterpret_cast<StringHeader*>(block.get());
    header->RefCount = 1;
    header->Length = bytes.size();
    ref = reinterpret_cast<char*>(header + 1);
    std::memcpy(ref, bytes.data(), bytes.size());
    ref[bytes.size()] = '\0';
    fp.stringBytes.push_back(std::move(block));
  }
  auto cell = std::make_unique<Cell>();
  cell->MakeEmpty(type);
  cell->Data.Str = ref;
  fp.constants.push_back(std::move(cell));
  return fp.constants.back().get();
}

}  // namespace qova
