// The fast path's run loop: threaded dispatch over pre-decoded instructions (see fast_path.h).
//
// Every handler first resolves its operands and checks its conditions without changing anything; when
// a check fails it goes to `reference`, which runs the instruction with the reference interpreter from
// its start. Where a handler calls into the shared operations (AssignValue, Calculate, Compare), it
// first sets the code position to the one the reference would stand at, so that anything those report
// is reported exactly as the reference reports it. The executor's CurrentPosition is otherwise kept
// only where something can see it: before such calls, before anything that can throw, and whenever the
// loop leaves the decoded code.
#include "engine/exec/fast_path.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/exec/arithmetic.h"
#include "engine/exec/fast_elements.h"
#include "engine/exec/fast_strings.h"
#include "engine/exec/fast_try.h"
#include "engine/exec/frames.h"
#include "engine/exec/loop_rounds.h"
#include "engine/exec/reference_step.h"
#include "engine/format/instruction_reader.h"
#include "engine/format/operations.h"

namespace qova {

namespace {

// An integer cell's value at 32 bits: zero-extended for unsigned types, sign-extended for signed ones.
inline std::uint32_t IntValue(const Cell* cell) {
  return WidenInt32(cell->BaseCode, cell->Data.U32);
}

// Stores the low bits that fit an integer cell's width.
[[gnu::always_inline]] inline void SetIntValue(Cell* cell, std::uint32_t value) {
  switch (cell->BaseCode) {
    case tcU8:
    case tcS8:
      cell->Data.U8 = static_cast<std::uint8_t>(value);
      break;
    case tcU16:
    case tcS16:
      cell->Data.U16 = static_cast<std::uint16_t>(value);
      break;
    default:
      cell->Data.U32 = value;
      break;
  }
}

// A cell of one of the 1- to 4-byte integer types (never a Null variant content).
inline bool IsIntCell(const Cell* cell) {
  return IsInt32Base(cell->BaseCode);
}
// A cell of a 4-byte integer type: the commonest operands, which need no widening.
inline bool IsFourByteIntCell(const Cell* cell) {
  return static_cast<std::uint8_t>(cell->BaseCode - tcU32) <= tcS32 - tcU32;
}
// A cell the reference would not replace by a target or content when it follows it.
inline bool IsPlain(const Cell* cell) {
  const std::uint8_t base = cell->BaseCode;
  return base != tcPointer && base != tcVariant;
}

inline Cell* Variable(const Executor& x, std::uint32_t number) {
  if (number < kFirstStackVar) return x.GlobalTable.GetItem(number);
  return x.ValueStack.GetItem(x.StackBase + (number - kFrameBaseVar));
}

// The operand's cell as the reference resolves it without following, or null where the reference would
// report an error or would take another way (a record or array reached through a pointer or variant).
[[gnu::always_inline]] inline Cell* Resolve(const Executor& x, const FastOperand& o) {
  // Tests rather than a switch: each operand's source is the same on every execution, which the
  // branches learn and a table jump does not.
  if (o.source == FastOperand::kStack) return x.ValueStack.GetItem(x.StackBase + o.number);
  if (o.source == FastOperand::kGlobal) return x.GlobalTable.GetItem(o.number);
  if (o.source == FastOperand::kConstant) return o.constant;
  Cell* container = Variable(x, o.number);
  if (!container) return nullptr;
  const std::uint8_t base = container->BaseCode;
  if (base != tcRecord && base != tcArray) return nullptr;
  std::uint32_t index = o.index;
  if (o.source == FastOperand::kElementVariable) {
    Cell* indexCell = Variable(x, o.index);
    if (!indexCell || !IsIntCell(indexCell)) return nullptr;
    index = IntValue(indexCell);
  }
  // ElementAt, for a container already known to be a record or an array.
  ElementBlock* block = container->Data.Elements;
  return block && index < block->Count ? block->Items()[index] : nullptr;
}

// Compares two integer cells as Compare does: unsigned when the left one is unsigned.
[[gnu::always_inline]] inline bool CompareInts(std::uint8_t comparison, const Cell* l, const Cell* r) {
  // Two Integers, by far the commonest, with the fewest tests.
  if (l->BaseCode == tcS32 && r->BaseCode == tcS32) return CompareValues(comparison, l->Data.S32, r->Data.S32);
  if (IsFourByteIntCell(l) && IsFourByteIntCell(r)) {
    return l->BaseCode == tcU32 ? CompareValues(comparison, l->Data.U32, r->Data.U32)
                                : CompareValues(comparison, l->Data.S32, r->Data.S32);
  }
  const std::uint32_t a = IntValue(l), b = IntValue(r);
  return IsUnsignedBase(l->BaseCode)
             ? CompareValues(comparison, a, b)
             : CompareValues(comparison, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
}

// r := d op s on integers widened to 32 bits, with the signedness of the destination's type, where the
// operation cannot fail; false where it could (a zero divisor, the one overflowing signed division, an
// operation code that is none), which the shared Calculate then handles.
[[gnu::always_inline]] inline bool IntResult(std::uint8_t op, bool isSigned, std::uint32_t d, std::uint32_t s,
                                             std::uint32_t& r) {
  return CalculateInt32(op, d, s, isSigned, r) == IntegerResult::kOk;
}

// dest (op)= source for two integer cells, as IntResult.
inline bool CalculateInt(std::uint8_t op, Cell* dest, const Cell* source) {
  const std::uint8_t base = dest->BaseCode;
  std::uint32_t r;
  if (!IntResult(op, IsSignedInt32Base(base), IntValue(dest), IntValue(source), r)) return false;
  SetIntValue(dest, r);
  return true;
}

// CreateValue, with the types whose cells need nothing but a zeroed payload made in place.
inline Cell* NewCell(CellAllocator& mm, RuntimeType* type) {
  if (!type || type->BaseType == tcRecord || type->BaseType == tcVariant) return CreateValue(mm, type);
  Cell* cell = mm.AllocCellCached();
  if (!cell) return nullptr;
  cell->MakeEmpty(type);
  return cell;
}

// A call frame's cell, for EnterCall to fill: its payload is the frame, whole.
inline Cell* NewFrameCell(CellAllocator& mm, RuntimeType* frameType) {
  static_assert(sizeof(FrameData) == sizeof(CellPayload));
  Cell* cell = mm.AllocCellCached();
  if (!cell) return nullptr;
  cell->Type = frameType;
  cell->BaseCode = tcReturnAddress;
  cell->ExtraRefs = 0;
  return cell;
}

// The head of a fresh cell (its type, no other holder, its base code, and for a frame where its caller
// resumes), written with two stores rather than four: a call makes two such cells, and single-byte
// stores would make the compiler read the executor's fields back after each.
[[gnu::always_inline]] inline void WriteCellHead(Cell* cell, RuntimeType* type, std::uint8_t base,
                                                 std::uint16_t typedReturn = 0) {
  static_assert(offsetof(Cell, ExtraRefs) == 8 && offsetof(Cell, BaseCode) == 12 &&
                offsetof(Cell, TypedReturn) == 14 && std::endian::native == std::endian::little);
  const std::uint64_t head = std::uint64_t{base} << 32 | std::uint64_t{typedReturn} << 48;
  cell->Type = type;
  std::memcpy(reinterpret_cast<unsigned char*>(cell) + offsetof(Cell, ExtraRefs), &head, sizeof(head));
}

// A cell that DropCell gives straight back to the cache: nothing else holds it (beyond `holders` that
// are about to let go) and it owns nothing.
[[gnu::always_inline]] inline bool FreesPlainly(const Cell* cell, std::uint32_t holders = 0) {
  return cell->ExtraRefs == holders && (cell->BaseCode <= tcExtended || cell->BaseCode == tcS64);
}

// ReleaseValue, with the last holder of a cell that owns nothing giving it straight back. `beforeRelease`
// runs first where the release may run more than the cell's own (a record's or array's elements, a
// resource's handler, which may report an error that must find the position of the Pop doing it).
template <class BeforeRelease>
[[gnu::always_inline]] inline void DropCell(CellAllocator& mm, Cell* cell, BeforeRelease beforeRelease) {
  if ((cell->ExtraRefs & ~kBridgeRefMask) != 0) {
    --cell->ExtraRefs;  // another holder remains (a variable passed by reference)
    return;
  }
  const std::uint8_t base = cell->BaseCode;
  if (cell->ExtraRefs == 0 && (base <= tcExtended || base == tcS64)) {
    mm.FreeCellCached(cell);
  } else if (cell->ExtraRefs == 0 && base == tcString) {
    // A string temporary, the most common cell dropped that owns something: its string goes with it.
    EngineStringRelease(cell->Data.Str);
    mm.FreeCellCached(cell);
  } else {
    beforeRelease();
    ReleaseValue(mm, cell);
  }
}
inline void DropCell(CellAllocator& mm, Cell* cell) {
  DropCell(mm, cell, [] {});
}

// dest (op)= source for a Single or Double destination and a real or integer source, where nothing
// can go wrong: finite operands, a finite result that fits the destination, no zero divisor. False
// otherwise (nothing changed), for the shared Calculate to handle and report.
inline bool CalculateReal(std::uint8_t op, Cell* dest, const Cell* source) {
  const std::uint8_t base = dest->BaseCode;
  if ((base != tcDouble && base != tcSingle) || op > calcDiv || !source->Type) return false;
  const std::uint8_t sourceBase = source->BaseCode;
  // A Double destination and a source that a Double holds exactly: by the route of real blocks.
  if (base == tcDouble && (sourceBase == tcDouble || sourceBase == tcSingle || IsInt32Base(sourceBase))) {
    double s;
    if (sourceBase == tcDouble) {
      s = source->Data.Double;
    } else if (sourceBase == tcSingle) {
      s = source->Data.Single;
    } else {
      const std::uint32_t v = IntValue(source);
      s = IsUnsignedBase(sourceBase) ? double(v) : double(static_cast<std::int32_t>(v));
    }
    const double d = dest->Data.Double;
    if (!std::isfinite(d) || !std::isfinite(s) || (op == calcDiv && s == 0)) return false;
    const double r = RoundedDouble(op, d, s);
    if (!std::isfinite(r)) return false;
    dest->Data.Double = r;
    return true;
  }
  Extended s;
  if (IsRealBase(sourceBase)) {
    s = sourceBase == tcDouble ? source->Data.Double : GetReal(source);
  } else if (IsInt32Base(sourceBase)) {
    const std::uint32_t v = IntValue(source);
    s = IsUnsignedBase(sourceBase) ? Extended(v) : Extended(static_cast<std::int32_t>(v));
  } else {
    return false;
  }
  const Extended d = base == tcDouble ? dest->Data.Double : dest->Data.Single;
  Extended r;
  switch (op) {
    case calcAdd:
      r = d + s;
      break;
    case calcSub:
      r = d - s;
      break;
    case calcMul:
      r = d * s;
      break;
    default:
      if (s == 0) return false;
      r = d / s;
      break;
  }
  if (!std::isfinite(d) || !std::isfinite(s) || !std::isfinite(r)) return false;
  if (base == tcDouble) {
    const auto rounded = static_cast<double>(r);
    if (std::isinf(rounded)) return false;
    dest->Data.Double = rounded;
  } else {
    const auto rounded = static_cast<float>(r);
    if (std::isinf(rounded)) return false;
    dest->Data.Single = rounded;
  }
  return true;
}

// The divisions and remainders by a constant that cannot fail (FastBlock::Op): by the machine's own
// division, and by multiplying with the constant's magic number (unsigned, or signed by its magnitude).
[[gnu::always_inline]] inline std::uint32_t SignedQuotient(std::uint32_t n, std::uint32_t d) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(n) / static_cast<std::int32_t>(d));
}
[[gnu::always_inline]] inline std::uint32_t SignedRemainder(std::uint32_t n, std::uint32_t d) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(n) % static_cast<std::int32_t>(d));
}
[[gnu::always_inline]] inline std::uint32_t MagicRemainder(std::uint32_t n, const FastBlock::Op& op) {
  return n - DivideByMagic(n, op.magic) * op.immediate;
}
[[gnu::always_inline]] inline std::uint32_t SignedMagicQuotient(std::uint32_t n, const FastBlock::Op& op) {
  return static_cast<std::uint32_t>(DivideBySignedMagic(static_cast<std::int32_t>(n), op.magic));
}
[[gnu::always_inline]] inline std::uint32_t SignedMagicRemainder(std::uint32_t n, const FastBlock::Op& op) {
  return n - SignedMagicQuotient(n, op) * op.immediate;
}

// An input of a block loop found afresh every round: an element whose index is the count or a variable
// the block writes (its record or array, and the index variable, are the same cells every round), or
// the variable counted.
struct RoundInput {
  std::uint8_t input;
  bool element;  // else the counted variable, `cell`
  // The element's array or record: its cells and how many (none where it has no element block).
  Cell* const* items;
  std::uint32_t count;
  Cell* index;
  Cell* cell;
  int storedAt;  // where the block writes the element: its place among the cells written; else -1
};

// A 4-byte integer's value as IntValue gives it, without looking at its width again.
inline std::uint32_t LoopIntValue(const Cell* cell, bool fourByte) {
  return fourByte ? cell->Data.U32 : IntValue(cell);
}

// Where a loop of one block (TypedBlockLoop) stops running rounds on registers. Every variable holds
// what the rounds done so far stored, as the instructions one by one would leave them.
enum class BlockLoopMove {
  kSingle,     // the loop could not be taken on: the block runs once as any typed block
  kFallback,   // a round's block failed: its first instruction is to run, as where a block's checks fail
  kOutOfTime,  // the time budget's count ran out on the jump back: the slice ends before the test
  kToTest,     // the test is to run: it leaves the loop
};

// What the rounds of a block loop work with, found once before the first (RunBlockLoop), and the
// round's end (kLoopRound) in the ops' own loop, so that a round costs no call.
template <class Value>
struct BlockLoopState {
  Executor* x;
  const FastBlock* block;
  const FastBlock::Op* first;
  Cell* cells[FastBlock::kMaxInputs];
  // Each value the block writes, and the cell it goes to.
  const Value* stored[FastBlock::kMaxInputs];
  Cell* storedIn[FastBlock::kMaxInputs];
  std::size_t writes;
  RoundInput refresh[FastBlock::kMaxInputs];
  std::size_t refreshes;
  Cell* counted;  // null in a loop without a count
  std::uint32_t step;
  // The test's operands; an integer block's register where the block writes one (else null).
  Cell* left;
  Cell* right;
  const Value* leftValue;
  const Value* rightValue;
  bool leftFourByte;
  bool rightFourByte;
  LoopComparison compare;
  bool jumpIfTrue;
  // Whether the round whose test leaves the loop is known (RoundsToLeave), so that no round tests.
  bool counting;
  bool checkEachRound;
  bool readsIntegers;  // a real block's (MixedRealBlockValues)
  // The rounds to the one that ends this run of them, where the time budget's count runs out or the
  // loop is known to leave, and their number at the start; the round whose count runs out.
  std::uint64_t roundsLeft;
  std::uint64_t rounds;
  std::uint64_t tickRound;
  BlockLoopMove move;  // where the rounds stopped
};

// The end of a round: true where the next round is to run, else false with s.move set.
template <class Value>
[[gnu::always_inline]] inline bool LoopRound(BlockLoopState<Value>& s, Value* v);

// Runs a block's ops (FastBlock) on its values `v`, threaded like the run loop; false where one cannot
// be done here, which leaves the whole block to its fallback (nothing has been written yet). The ops
// of a block loop (FastBlock::loopOps) run round after round, with `loop`, until a round ends it.
#if defined(__GNUC__)
#define QOVA_OP_NEXT() goto* kOps[(++op)->kind]
// An op that cannot fail, and its chained kind: its label, and the value it stores in its dest from its
// first operand `a`.
#define QOVA_OP(label, value)         \
  label : {                           \
    const std::uint32_t a = v[op->a]; \
    acc = (value);                    \
  }                                   \
  v[op->dest] = acc;                  \
  QOVA_OP_NEXT();                     \
  label##_chained : {                 \
    const std::uint32_t a = acc;      \
    acc = (value);                    \
  }                                   \
  v[op->dest] = acc;                  \
  QOVA_OP_NEXT()
// A Calculate by the rules of IntResult, of `a` and `b`, and its chained kind.
#define QOVA_CALCULATE(label, b)                                                      \
  label:                                                                              \
  if (!IntResult(op->operation, op->isSigned, v[op->a], b, acc)) return false;        \
  v[op->dest] = acc;                                                                  \
  QOVA_OP_NEXT();                                                                     \
  label##_chained:                                                                    \
  if (!IntResult(op->operation, op->isSigned, acc, b, acc)) return false;             \
  v[op->dest] = acc;                                                                  \
  QOVA_OP_NEXT()
template <bool kLoop>
bool RunBlockOps(const FastBlock::Op* op, std::uint32_t* v, BlockLoopState<std::uint32_t>* loop) {
  using Op = FastBlock::Op;
  static const void* const kOps[] = {
      &&end,          &&move,         &&move_constant, &&add,           &&sub,
      &&mul,          &&add_constant, &&sub_constant,  &&mul_constant,  &&div_constant,
      &&mod_constant, &&div_constant_unsigned, &&mod_constant_unsigned, &&div_constant_signed,
      &&mod_constant_signed, &&calculate, &&calculate_constant,
      &&other,        &&other,        &&other,         &&other,         &&other,
      &&other,        &&other,        &&other,         &&other,         &&other,
      &&loop_round,   &&other,        &&other,         &&other,         &&other,
      &&other,        &&other,        &&other,         &&other,
      &&move_chained, &&add_chained,  &&sub_chained,   &&mul_chained,   &&add_constant_chained,
      &&sub_constant_chained,         &&mul_constant_chained,           &&div_constant_chained,
      &&mod_constant_chained,         &&div_constant_unsigned_chained,  &&mod_constant_unsigned_chained,
      &&div_constant_signed_chained,  &&mod_constant_signed_chained,    &&calculate_chained,
      &&calculate_constant_chained,
  };
  static_assert(sizeof(kOps) / sizeof(kOps[0]) == Op::kCalculateConstantChained + 1);
  std::uint32_t acc = 0;  // the value the op before computed, which a chained kind takes as its `a`
  goto* kOps[op->kind];
move_constant:
  acc = op->immediate;
  v[op->dest] = acc;
  QOVA_OP_NEXT();
  QOVA_OP(move, a);
  QOVA_OP(add, a + v[op->b]);
  QOVA_OP(sub, a - v[op->b]);
  QOVA_OP(mul, a * v[op->b]);
  QOVA_OP(add_constant, a + op->immediate);
  QOVA_OP(sub_constant, a - op->immediate);
  QOVA_OP(mul_constant, a * op->immediate);
  QOVA_OP(div_constant, SignedQuotient(a, op->immediate));
  QOVA_OP(mod_constant, SignedRemainder(a, op->immediate));
  QOVA_OP(div_constant_unsigned, DivideByMagic(a, op->magic));
  QOVA_OP(mod_constant_unsigned, MagicRemainder(a, *op));
  QOVA_OP(div_constant_signed, SignedMagicQuotient(a, *op));
  QOVA_OP(mod_constant_signed, SignedMagicRemainder(a, *op));
  QOVA_CALCULATE(calculate, v[op->b]);
  QOVA_CALCULATE(calculate_constant, op->immediate);
other:
  return false;  // a real operation: never decoded into an integer block
loop_round:
  // Only in a loop's ops, run by the loop's own copy of this function: a block run once does not
  // keep the registers the round's end needs.
  if constexpr (kLoop) {
    if (!LoopRound(*loop, v)) return true;
    op = loop->first;
    goto* kOps[op->kind];
  }
  return false;
end:
  return true;
}
#undef QOVA_CALCULATE
#undef QOVA_OP
#undef QOVA_OP_NEXT
#else
template <bool kLoop>
bool RunBlockOps(const FastBlock::Op*, std::uint32_t*, BlockLoopState<std::uint32_t>*) {
  return false;
}
#endif

// One operation of a real block: d := a op b as Calculate computes it for a Double destination, where
// that stores a finite result; false otherwise (nothing written). The result is finite exactly where
// its rounding to Double is: a NaN or infinite result rounds to itself, and a finite one too large for
// Double rounds to an infinity. Every case Calculate reports (a zero divisor, an overflow, an invalid
// operation) has a result that is not finite; an infinite operand whose result is finite anyway
// (x / infinity) is stored by Calculate too. `kFma` takes the FMA route (exact_double.h), where the
// x87 unit is left the cases near a tie and at the edges of the range.
template <std::uint8_t kOperation, bool kFma, class Operand>
[[gnu::always_inline]] inline bool RealResult(double a, const Operand& b, double& d) {
  if constexpr (kFma) {
    double exact;
    if (RoundedByFma<kOperation>(a, b, exact)) [[likely]] {
      d = exact;  // never infinite or NaN
      return true;
    }
  }
  const double rounded = RoundedByX87<kOperation>(a, b);
  if (!std::isfinite(rounded)) return false;
  d = rounded;
  return true;
}

// One arithmetic op of a real block: `left` (op) `right` into the op's destination and the chain's value,
// then on to the next op; where the result would not be a finite Double the block gives way.
#define QOVA_REAL_OP(label, operation, left, right, kFma)                                              \
  label:                                                                                               \
  if (!RealResult<operation, kFma>(left, right, acc)) return false;                                    \
  v[op->dest] = acc;                                                                                   \
  goto* kOps[(++op)->kind];

// Runs a real block's ops (FastBlock) on its Double values `v`, threaded as RunBlockOps is, by one
// route. The body is written once and expanded into a function per route: the FMA route's has to be
// compiled for FMA as a whole, and a function holding a table of its label addresses cannot be inlined
// into two.
#define QOVA_REAL_BLOCK_OPS(kFma)                                                                      \
  using Op = FastBlock::Op;                                                                            \
  static const void* const kOps[] = {                                                                  \
      &&end,   &&other, &&other,        &&other, &&other, &&other, &&other, &&other, &&other,          \
      &&other, &&other, &&other,        &&other, &&other, &&other, &&other, &&other, &&move,           \
      &&move_constant,  &&add,          &&sub,   &&mul,   &&div,   &&add_constant,   &&sub_constant,   \
      &&mul_constant,   &&div_constant, &&loop_round,     &&add_chained,    &&sub_chained,             \
      &&mul_chained,    &&div_chained,  &&add_constant_chained,             &&sub_constant_chained,    \
      &&mul_constant_chained,           &&div_constant_chained,                                        \
      &&other, &&other, &&other,        &&other, &&other, &&other, &&other, &&other, &&other,          \
      &&other, &&other, &&other,        &&other, &&other, &&other,                                     \
  };                                                                                                   \
  static_assert(sizeof(kOps) / sizeof(kOps[0]) == Op::kCalculateConstantChained + 1);                  \
  static_assert(Op::kRealMove == 17);                                                                  \
  /* The value the op before computed, which a chained kind takes as its `a`. */                       \
  double acc = 0;                                                                                      \
  goto* kOps[op->kind];                                                                                \
  move:                                                                                                \
  acc = v[op->a];                                                                                      \
  v[op->dest] = acc;                                                                                   \
  goto* kOps[(++op)->kind];                                                                            \
  move_constant:                                                                                       \
  acc = reals[op->immediate].hi;                                                                       \
  v[op->dest] = acc;                                                                                   \
  goto* kOps[(++op)->kind];                                                                            \
  QOVA_REAL_OP(add, calcAdd, v[op->a], v[op->b], kFma)                                                 \
  QOVA_REAL_OP(add_chained, calcAdd, acc, v[op->b], kFma)                                              \
  QOVA_REAL_OP(sub, calcSub, v[op->a], v[op->b], kFma)                                                 \
  QOVA_REAL_OP(sub_chained, calcSub, acc, v[op->b], kFma)                                              \
  QOVA_REAL_OP(mul, calcMul, v[op->a], v[op->b], kFma)                                                 \
  QOVA_REAL_OP(mul_chained, calcMul, acc, v[op->b], kFma)                                              \
  QOVA_REAL_OP(div, calcDiv, v[op->a], v[op->b], kFma)                                                 \
  QOVA_REAL_OP(div_chained, calcDiv, acc, v[op->b], kFma)                                              \
  QOVA_REAL_OP(add_constant, calcAdd, v[op->a], reals[op->immediate], kFma)                            \
  QOVA_REAL_OP(add_constant_chained, calcAdd, acc, reals[op->immediate], kFma)                         \
  QOVA_REAL_OP(sub_constant, calcSub, v[op->a], reals[op->immediate], kFma)                            \
  QOVA_REAL_OP(sub_constant_chained, calcSub, acc, reals[op->immediate], kFma)                         \
  QOVA_REAL_OP(mul_constant, calcMul, v[op->a], reals[op->immediate], kFma)                            \
  QOVA_REAL_OP(mul_constant_chained, calcMul, acc, reals[op->immediate], kFma)                         \
  QOVA_REAL_OP(div_constant, calcDiv, v[op->a], reals[op->immediate], kFma)                            \
  QOVA_REAL_OP(div_constant_chained, calcDiv, acc, reals[op->immediate], kFma)                         \
  other:                                                                                               \
  return false; /* an integer operation: never decoded into a real block */                            \
  loop_round:                                                                                          \
  if constexpr (kLoop) {                                                                               \
    if (!LoopRound(*loop, v)) return true;                                                             \
    op = loop->first;                                                                                  \
    goto* kOps[op->kind];                                                                              \
  }                                                                                                    \
  return false;                                                                                        \
  end:                                                                                                 \
  return true

#if defined(__GNUC__)
template <bool kLoop>
[[gnu::target("fma")]] bool RunRealBlockOpsWithFma(const FastBlock::Op* op, double* v, const SplitReal* reals,
                                                  BlockLoopState<double>* loop) {
  QOVA_REAL_BLOCK_OPS(true);
}
template <bool kLoop>
bool RunRealBlockOpsWithX87(const FastBlock::Op* op, double* v, const SplitReal* reals,
                            BlockLoopState<double>* loop) {
  QOVA_REAL_BLOCK_OPS(false);
}
#else
template <bool kLoop>
bool RunRealBlockOpsWithFma(const FastBlock::Op*, double*, const SplitReal*, BlockLoopState<double>*) {
  return false;
}
template <bool kLoop>
bool RunRealBlockOpsWithX87(const FastBlock::Op*, double*, const SplitReal*, BlockLoopState<double>*) {
  return false;
}
#endif
#undef QOVA_REAL_BLOCK_OPS
#undef QOVA_REAL_OP

// A block run once (kLoop false, without `loop`), or a block loop's rounds.
template <bool kLoop>
bool RunRealBlockOps(const FastBlock::Op* op, double* v, const SplitReal* reals,
                     BlockLoopState<double>* loop) {
  return FmaRouteActive() ? RunRealBlockOpsWithFma<kLoop>(op, v, reals, loop)
                          : RunRealBlockOpsWithX87<kLoop>(op, v, reals, loop);
}

// A slot of the running frame that the typed code has proven to be there: slot 0 is the frame cell,
// negative slots are parameters.
[[gnu::always_inline]] inline Cell* FrameSlot(const Executor& x, std::uint32_t slot) {
  return x.ValueStack.begin()[x.StackBase + slot];
}
// An operand of a typed handler: a frame slot, a global or a constant (never an element).
[[gnu::always_inline]] inline Cell* TypedOperand(const Executor& x, const FastOperand& o) {
  // The commonest by far: laid out on the straight path.
  if (o.source == FastOperand::kStack) [[likely]] return FrameSlot(x, o.number);
  if (o.source == FastOperand::kGlobal) return x.GlobalTable.begin()[o.number];
  return o.constant;
}

// A variable by its number (a global, or a slot of the running frame) that the typed code has proven.
[[gnu::always_inline]] inline Cell* TypedVariable(const Executor& x, std::uint32_t number) {
  if (number < kFirstStackVar) return x.GlobalTable.begin()[number];
  return FrameSlot(x, number - kFrameBaseVar);
}
// An element whose record or array, and index variable, the typed code has proven (FastBlock::
// provenElements); null where the index is out of range, as Resolve has it.
[[gnu::always_inline]] inline Cell* TypedElement(const Executor& x, const FastOperand& o) {
  const std::uint32_t index =
      o.source == FastOperand::kElementVariable ? TypedVariable(x, o.index)->Data.U32 : o.index;
  ElementBlock* block = TypedVariable(x, o.number)->Data.Elements;
  return block && index < block->Count ? block->Items()[index] : nullptr;
}

// True when no variable a block writes is the cell of another of its inputs, or the index of an
// element among them (FastBlock::aliasChecks): a variable passed by reference may be the same cell under
// two names, and the block, which keeps one value per name and finds elements before it computes, would
// then read or store what the statements in order would not.
bool DistinctWrites(const Executor& x, const FastBlock& b, Cell* const* cells) {
  for (const FastBlock::AliasCheck& check : b.aliasChecks) {
    const Cell* other = check.index ? Variable(x, b.inputs[check.other].index) : cells[check.other];
    if (other == cells[check.written]) return false;
  }
  return true;
}

// The values of an integer block and of a real one: which cells it takes, how their values are read
// and stored, and how its operations run.
struct IntBlockValues {
  using Value = std::uint32_t;
  static bool Takes(const Cell* cell) { return IsFourByteIntCell(cell); }
  static bool TakesValue(const Cell*) { return true; }
  static constexpr bool kChecksWrites = false;
  static bool Writable(const Cell*) { return true; }
  static Value Read(const Cell* cell) { return cell->Data.U32; }
  static void Write(Cell* cell, Value value) { cell->Data.U32 = value; }
  static bool Run(const FastBlock& b, Value* v) { return RunBlockOps<false>(b.ops.data(), v, nullptr); }
  static bool RunLoop(const FastBlock& b, Value* v, BlockLoopState<Value>& loop) {
    return RunBlockOps<true>(b.loopOps.data(), v, &loop);
  }
};
struct RealBlockValues {
  using Value = double;
  // A NaN would be copied bit for bit, where the reference's copy through Extended makes a signalling
  // NaN quiet; and no operation takes one anyway.
  static bool Takes(const Cell* cell) { return cell->BaseCode == tcDouble && !std::isnan(cell->Data.Double); }
  static bool TakesValue(const Cell* cell) { return !std::isnan(cell->Data.Double); }
  static constexpr bool kChecksWrites = false;
  static bool Writable(const Cell*) { return true; }
  static Value Read(const Cell* cell) { return cell->Data.Double; }
  static void Write(Cell* cell, Value value) { cell->Data.Double = value; }
  static bool Run(const FastBlock& b, Value* v) {
    return RunRealBlockOps<false>(b.ops.data(), v, b.reals.data(), nullptr);
  }
  static bool RunLoop(const FastBlock& b, Value* v, BlockLoopState<Value>& loop) {
    return RunRealBlockOps<true>(b.loopOps.data(), v, b.reals.data(), &loop);
  }
};
// A real block that reads Integer variables (FastBlock::readsIntegers): as the Doubles that hold them
// exactly, as Calculate and Assign convert them. It writes only Doubles.
struct MixedRealBlockValues : RealBlockValues {
  static bool Takes(const Cell* cell) { return RealBlockValues::Takes(cell) || cell->BaseCode == tcS32; }
  static bool TakesValue(const Cell* cell) {
    return cell->BaseCode != tcDouble || RealBlockValues::TakesValue(cell);
  }
  static constexpr bool kChecksWrites = true;
  static bool Writable(const Cell* cell) { return cell->BaseCode == tcDouble; }
  static Value Read(const Cell* cell) {
    return cell->BaseCode == tcDouble ? cell->Data.Double : double(cell->Data.S32);
  }
};

// A typed block's input whose cell the proof covers (FastBlock::allProven): read straight from the
// running frame, the globals or its constant; only an element is looked up and its type checked. Null
// where the block cannot take it (an element out of range or of another type, a NaN).
template <class Values>
[[gnu::always_inline]] inline Cell* ProvenInput(const Executor& x, Cell* const* stack, std::uint32_t base,
                                                Cell* const* globals, const FastOperand& o) {
  Cell* cell;
  if (o.source == FastOperand::kStack) {
    cell = stack[base + o.number];  // slot numbers count from the base modulo 2^32
  } else if (o.source == FastOperand::kGlobal) {
    cell = globals[o.number];
  } else if (o.source == FastOperand::kConstant) {
    cell = o.constant;
  } else {
    cell = TypedElement(x, o);
    if (!cell || !Values::Takes(cell)) return nullptr;
  }
  return Values::TakesValue(cell) ? cell : nullptr;
}
// Its value, an Integer of a real block read as the Double that holds it exactly.
template <class Values>
[[gnu::always_inline]] inline typename Values::Value ProvenValue(const FastBlock& b, std::size_t i,
                                                                 const Cell* cell) {
  if constexpr (Values::kChecksWrites) {
    if ((b.provenIntegers >> i & 1) != 0) return double(cell->Data.S32);
  }
  return Values::Read(cell);
}

// Finds every input of a typed block the proof covers whole, with the tables' addresses taken once:
// their cells, and their values after the registers in v.
template <class Values>
[[gnu::always_inline]] inline bool GatherProvenInputs(const Executor& x, const FastBlock& b,
                                                      typename Values::Value* v, Cell** cells) {
  Cell* const* const stack = x.ValueStack.begin();
  Cell* const* const globals = x.GlobalTable.begin();
  const std::uint32_t base = x.StackBase;
  const FastOperand* const inputs = b.inputs.data();
  const std::size_t count = b.inputs.size();
  for (std::size_t i = 0; i < count; ++i) {
    Cell* cell = ProvenInput<Values>(x, stack, base, globals, inputs[i]);
    if (!cell) return false;
    cells[i] = cell;
    v[FastBlock::kMaxRegisters + i] = ProvenValue<Values>(b, i, cell);
  }
  return true;
}

// Whether every variable a block writes takes what it computes (a real block reading Integers writes
// only Doubles), and the storing of those values.
template <class Values>
[[gnu::always_inline]] inline bool WritesTaken(const FastBlock& b, Cell* const* cells) {
  if constexpr (Values::kChecksWrites) {
    for (const std::uint8_t i : b.written) {
      if (!Values::Writable(cells[i])) return false;
    }
  }
  return true;
}
template <class Values>
[[gnu::always_inline]] inline void StoreWritten(const FastBlock& b, Cell* const* cells,
                                                const typename Values::Value* v) {
  const std::uint8_t* const written = b.written.data();
  const std::size_t writes = b.written.size();
  for (std::size_t k = 0; k < writes; ++k) {
    Values::Write(cells[written[k]], v[FastBlock::kMaxRegisters + written[k]]);
  }
}

// A typed block whose inputs the proof covers whole, run once. False where anything fails, with
// nothing written.
template <class Values>
[[gnu::always_inline]] inline bool RunProvenBlock(const Executor& x, const FastBlock& b) {
  typename Values::Value v[FastBlock::kMaxRegisters + FastBlock::kMaxInputs];
  Cell* cells[FastBlock::kMaxInputs];
  if (!GatherProvenInputs<Values>(x, b, v, cells)) return false;
  if (!b.aliasChecks.empty() && !DistinctWrites(x, b, cells)) return false;
  if (!Values::Run(b, v) || !WritesTaken<Values>(b, cells)) return false;
  StoreWritten<Values>(b, cells, v);
  return true;
}

// Runs a block whose stack height and room for cells have been checked: finds and checks its inputs,
// compares the names that may be one cell, computes, and only then stores the variables written. False
// where anything fails, with nothing written.
//
// In typed code (kTyped), the inputs the proof covers (FastBlock::provenInputs) are taken as they are.
template <class Values, bool kTyped = false>
[[gnu::always_inline]] inline bool RunBlock(const Executor& x, const FastBlock& b) {
  if constexpr (kTyped) {
    if (b.allProven) return RunProvenBlock<Values>(x, b);
  }
  // Registers, then the inputs' values.
  typename Values::Value v[FastBlock::kMaxRegisters + FastBlock::kMaxInputs];
  Cell* cells[FastBlock::kMaxInputs];
  const std::size_t inputs = b.inputs.size();
  for (std::size_t i = 0; i < inputs; ++i) {
    if (kTyped && (b.provenInputs >> i & 1) != 0) {
      Cell* cell = TypedOperand(x, b.inputs[i]);
      if (!Values::TakesValue(cell)) return false;
      cells[i] = cell;
      v[FastBlock::kMaxRegisters + i] = Values::Read(cell);
      continue;
    }
    Cell* cell =
        kTyped && (b.provenElements >> i & 1) != 0 ? TypedElement(x, b.inputs[i]) : Resolve(x, b.inputs[i]);
    if (!cell || !Values::Takes(cell)) return false;
    cells[i] = cell;
    v[FastBlock::kMaxRegisters + i] = Values::Read(cell);
  }
  if (!b.aliasChecks.empty() && !DistinctWrites(x, b, cells)) return false;
  if (!Values::Run(b, v)) return false;
  if constexpr (Values::kChecksWrites) {
    for (const std::uint8_t i : b.written) {
      if (!Values::Writable(cells[i])) return false;
    }
  }
  for (const std::uint8_t i : b.written) Values::Write(cells[i], v[FastBlock::kMaxRegisters + i]);
  return true;
}

// True when a constant could still be made with one more cell taken. The reference makes constants
// while the temporary that a fused sequence does without holds a cell; at the cell limit it fails there.
// Taking a cell answers exactly where the cheap HasRoomFor(1) cannot tell.
inline bool RoomBesideTemporary(CellAllocator& mm) {
  Cell* probe = mm.AllocCellCached();
  if (!probe) return false;
  const bool room = !mm.AtCellLimit();
  mm.FreeCellCached(probe);
  return room;
}

// Releases stack entries from the top until `height` remain, counting the call frames among them out of
// the call depth as the reference does (Executor::ReleaseStackTo).
inline void PopTo(Executor& x, std::uint32_t height, const RuntimeType* frameType) {
  while (x.ValueStack.Count() > height) {
    Cell* cell = x.ValueStack.GetItem(x.ValueStack.Count() - 1);
    x.ValueStack.DropLast();
    if (cell->Type == frameType && x.CallDepth > 0) --x.CallDepth;
    DropCell(x.MemoryManager, cell);
  }
}

// True when the running frame is as the typed code of `fp` takes it to be at instruction `index`: the
// stack at the height proven there and the parameters of the types guessed for them. The types of the
// frame's own slots then follow from the proof, whichever code ran the frame so far: the generic code
// and the reference do what the typed code does, and the proof starts from the frame's entry.
[[gnu::always_inline]] inline bool TypedEntryHolds(const Executor& x, const FastProc& fp,
                                                   std::int32_t index) {
  if (!fp.hasTyped) return false;
  const std::int32_t height = fp.entryHeights[static_cast<std::size_t>(index)];
  const std::uint32_t base = x.StackBase;  // kNone in the main body: its slot 1 is entry 0
  if (height < 0 || x.ValueStack.Count() != base + 1 + static_cast<std::uint32_t>(height)) return false;
  if (fp.paramSlots == 0) return true;
  if (base == kNone || base < fp.paramSlots) return false;
  Cell* const* frame = x.ValueStack.begin() + base;
  for (std::uint32_t k = 0; k < fp.paramCheckCount; ++k) {
    if (frame[-static_cast<std::ptrdiff_t>(fp.paramChecks[k].below)]->BaseCode != fp.paramChecks[k].base)
      return false;
  }
  return true;
}

// The code a frame runs from instruction `index`: the typed code where its proof holds for the frame.
inline const FastInstruction* CodeFor(const Executor& x, const FastProc& fp, std::int32_t index) {
  return TypedEntryHolds(x, fp, index) ? fp.typed.data() : fp.code.data();
}

// The code a call from typed code enters: the callee's typed code where the bases the caller's proof
// knows for its arguments pass the callee's parameter checks, without reading the cells again.
[[gnu::always_inline]] inline const FastInstruction* CalleeCode(const Executor& x, const FastProc& fp,
                                                                std::uint32_t argumentBases) {
  if (fp.hasTyped && fp.packedParams && (argumentBases & fp.paramMask) == fp.paramBases &&
      x.StackBase >= fp.paramSlots)
    return fp.typed.data();
  return CodeFor(x, fp, 0);
}

// The decoded instruction at a code position of fp, with code set to the code it stands in; null where
// the position has none.
[[gnu::always_inline]] inline const FastInstruction* DecodedAt(const Executor& x, const FastProc& fp,
                                                               std::uint32_t position, const FastInstruction*& code) {
  const std::int32_t index = position < fp.at.size() ? fp.at[position] : -1;
  if (index < 0) return nullptr;
  code = CodeFor(x, fp, index);
  return code + index;
}

std::uint32_t SelfIndex(const Executor& x, const RuntimeProc& proc) {
  for (std::size_t i = 0; i < x.ProcTable.size(); ++i) {
    if (x.ProcTable[i].get() == &proc) return static_cast<std::uint32_t>(i);
  }
  return kNone;
}

// Whether the procedure's code jumps backwards anywhere: a loop, which may run long enough on its first
// entry to earn the typed code's proof.
bool HasBackwardJump(const FastProc& fp) {
  for (const FastInstruction& insn : fp.code) {
    const InstructionInfo* info = InstructionOf(insn.opcode);
    if (info && IsJumpInstruction(*info) && insn.next != 0 && insn.value <= insn.start) return true;
  }
  return false;
}

// Builds the typed code of a procedure decoded on entry, guessing its parameters' types from the frame
// it is entered with: the parameters' cells where it is entered at its start.
void BuildTypedForFrame(Executor& x, RuntimeProc& proc, FastProc& fp) {
  fp.typedDeferred = false;
  // The lowest parameter slot the code names; their types as the frame has them now.
  std::uint32_t lowest = 0;
  for (const FastInstruction& insn : fp.code) {
    for (const FastOperand& o : insn.operands) {
      const auto slot = static_cast<std::int32_t>(o.number);
      if (o.source == FastOperand::kStack && slot < 0)
        lowest = std::max(lowest, static_cast<std::uint32_t>(-static_cast<std::int64_t>(slot)));
    }
  }
  const std::uint32_t base = x.StackBase;
  const bool atEntry = x.CurrentPosition == 0 && base != kNone && x.ValueStack.Count() == base + 1;
  // `lowest` comes from the module's operands, which a made-up module may set to anything: the
  // parameters' list is only made for the few a real procedure has.
  if (lowest == 0 || (base != kNone && base >= lowest && lowest <= 64)) {
    std::vector<std::uint8_t> params(lowest, kUnknownBase);
    for (std::uint32_t k = 0; atEntry && k < lowest; ++k) {
      const std::uint8_t b = x.ValueStack.GetItem(base - 1 - k)->BaseCode;
      params[k] = b == tcReturnAddress ? kUnknownBase : b;
    }
    BuildTypedCode(fp, SelfIndex(x, proc), GlobalBases(x), params);
  }
}

// Decodes the running procedure on its first entry; its typed code is built now where it has a loop,
// else on its next entry (FastProc::typedDeferred).
void DecodeRunningProc(Executor& x, RuntimeProc& proc) {
  std::shared_ptr<FastProc> fp = DecodeProc(x, proc, GlobalBases(x));
  // Whether any procedure of the module may retype a caller's slots is found once, and kept by every
  // procedure decoded after.
  bool mayRetype = true;
  bool known = false;
  for (const auto& other : x.ProcTable) {
    if (other && other->Fast && other->Fast->retypeKnown) {
      mayRetype = other->Fast->mayRetypeCallers;
      known = true;
      break;
    }
  }
  if (!known) mayRetype = ModuleMayRetypeCallers(x);
  fp->retypeKnown = true;
  fp->mayRetypeCallers = mayRetype;
  if (!mayRetype) {
    if (HasBackwardJump(*fp))
      BuildTypedForFrame(x, proc, *fp);
    else
      fp->typedDeferred = true;
  }
  proc.Fast = std::move(fp);
}

// The fused handlers' work, written once for the generic handler and its typed twin. kTyped leaves out
// the checks a procedure's proof has made (operand kinds and types, the slots' heights, no call frame
// among the temporaries); everything else is checked alike. Each returns false, having changed nothing,
// where the instruction's own handler or the reference must run it instead.

// Pop, Pop with the two cells taken off the top. Dropping a cell may run a resource's release, which
// must find the position of the Pop doing it.
// The position is stored only where the drop needs it: every handler sets it where it leaves the decoded
// code.
[[gnu::always_inline]] inline void PopPair(Executor& x, CellAllocator& mm, const FastInstruction* pc, Cell* top,
                                           Cell* below) {
  x.ValueStack.DropLast();
  DropCell(mm, top, [&] { x.CurrentPosition = pc->next; });
  x.ValueStack.DropLast();
  DropCell(mm, below, [&] { x.CurrentPosition = pc[1].next; });
}

// The two cells on top of the value stack where a pair of Pops may drop them: neither is a call frame.
template <bool kTyped>
[[gnu::always_inline]] inline bool TopPair(const Executor& x, const RuntimeType* frameType, Cell*& top,
                                           Cell*& below) {
  const std::uint32_t count = x.ValueStack.Count();
  if (!kTyped && count < 2) return false;
  Cell* const* items = x.ValueStack.begin();
  top = items[count - 1];
  below = items[count - 2];
  return kTyped || (top->Type != frameType && below->Type != frameType);
}

// Pop, Pop, PushType: the new cell is one of the two the Pops would give back, made afresh, where one
// of them is a scalar nothing else holds. The cell limit and the memory budget cannot then stop the
// PushType, as the reference would have a cell free. Where neither can be kept, only the first Pop is
// done and false returned: the second Pop and the PushType go their own way.
[[gnu::always_inline]] inline bool PopPairPush(Executor& x, CellAllocator& mm, const FastInstruction* pc, Cell* top,
                                               Cell* below) {
  const auto reusable = [](const Cell* cell) {
    return cell->ExtraRefs == 0 && (cell->BaseCode <= tcExtended || cell->BaseCode == tcS64);
  };
  Cell* kept;
  // The position is stored only where a drop needs it (PopPair).
  const auto atFirst = [&] { x.CurrentPosition = pc->next; };
  x.ValueStack.DropLast();
  if (reusable(top)) {
    kept = top;
    x.ValueStack.DropLast();
    DropCell(mm, below, [&] { x.CurrentPosition = pc[1].next; });
  } else if (reusable(below)) {
    DropCell(mm, top, atFirst);
    x.ValueStack.DropLast();
    kept = below;
  } else {
    DropCell(mm, top, atFirst);
    return false;
  }
  const FastInstruction* push = pc + 2;
  kept->Type = push->type;  // a PushType with a handler has its type
  kept->BaseCode = push->type->BaseType;
  std::memset(&kept->Data, 0, sizeof(kept->Data));
  x.ValueStack.PushReserved(kept);
  return true;
}

// Whether a call of the procedure whose typed code is `code`, with `argument` in its parameter slot -2,
// ends at its very first test: the code starts with `if N < C then Result := N` (TypedCompareAssignReturn
// over slot -2 and a constant, storing slot -2 into the result variable at slot -1) and the argument
// takes that branch. Such a call does nothing but store the argument in the result variable.
[[gnu::always_inline]] inline bool EndsAtFirstTest(const FastInstruction* code, std::uint32_t argument) {
  constexpr std::uint32_t kResultSlot = ~std::uint32_t{0};  // slot -1
  constexpr std::uint32_t kArgumentSlot = kResultSlot - 1;  // slot -2
  if (code->handler != kTypedCompareAssignReturn) return false;
  const FastInstruction& compare = code[1];
  const FastInstruction& assign = code[5];  // after the PushType, Compare, SetFlag, Pop and JumpIfFlag
  return (compare.value & CompareOutcomes::kSlotAndConstant) != 0 && compare.operands[1].number == kArgumentSlot &&
         assign.operands[0].source == FastOperand::kStack && assign.operands[0].number == kResultSlot &&
         assign.operands[1].source == FastOperand::kStack && assign.operands[1].number == kArgumentSlot &&
         (compare.value & CompareOutcomes::Of(static_cast<std::int32_t>(argument),
                                              compare.operands[2].constant->Data.S32)) == 0;
}

// What a frame made at a Call of typed code keeps for its return (Cell::TypedReturn).
[[gnu::always_inline]] inline std::uint16_t TypedReturnOf(const FastInstruction& call) {
  return static_cast<std::uint16_t>(call.target + 1);
}

// PushVar of cell, then Call of callee, whose own checks have passed: both checked before either is
// done. kTypedCaller: the call is made from typed code, which the frame returns to (Cell::TypedReturn).
template <bool kTypedCaller>
[[gnu::always_inline]] inline bool EnterWithArgument(Executor& x, CellAllocator& mm, RuntimeType* frameType,
                                                     Cell* cell, RuntimeProc* callee, const FastInstruction* call) {
  if (!CallDepthAllows(x) || x.ValueStack.Count() + 2 > x.ValueStack.Capacity() || TickWouldRunOut(x))
    return false;
  Cell* frame = NewFrameCell(mm, frameType);
  if (!frame) return false;
  ++cell->ExtraRefs;
  // Room for both was made sure of above, and the count cannot run out.
  x.ValueStack.PushReserved(cell);
  EnterCall<true>(x, frame, callee, call->next);
  if constexpr (kTypedCaller) frame->TypedReturn = TypedReturnOf(*call);
  TickRunsOut(x);
  return true;
}

// PushType, Assign t := X, Calculate t op= Y on 4-byte integers: a new cell holding X op Y.
template <bool kTyped>
[[gnu::always_inline]] inline bool PushCalculate(Executor& x, CellAllocator& mm, const FastInstruction* pc) {
  const FastInstruction* assign = pc + 1;
  const FastInstruction* calculate = pc + 2;
  Cell* a;
  Cell* b;
  if constexpr (kTyped) {
    if (!mm.HasRoomFor(1)) return false;
    a = TypedOperand(x, assign->operands[1]);
    b = TypedOperand(x, calculate->operands[1]);
  } else {
    const std::uint32_t height = x.ValueStack.Count();
    if (x.StackBase + assign->operands[0].number != height || height >= x.ValueStack.Capacity() ||
        !mm.HasRoomFor(1))
      return false;
    a = Resolve(x, assign->operands[1]);
    b = Resolve(x, calculate->operands[1]);
    if (!a || !b || !IsFourByteIntCell(a) || !IsFourByteIntCell(b)) return false;
  }
  std::uint32_t r;
  if (!IntResult(calculate->sub, pc->type->BaseType == tcS32, a->Data.U32, b->Data.U32, r)) return false;
  Cell* cell = NewCell(mm, pc->type);
  if (!cell) return false;
  cell->Data.U32 = r;
  x.ValueStack.Push(cell);
  return true;
}

// PushType, then Assign of an integer to the new cell.
template <bool kTyped>
[[gnu::always_inline]] inline bool PushAssign(Executor& x, CellAllocator& mm, const FastInstruction* pc) {
  const FastInstruction* assign = pc + 1;
  if (mm.AtCellLimit()) return false;
  const Cell* s;
  if constexpr (kTyped) {
    s = TypedOperand(x, assign->operands[1]);
  } else {
    if (x.StackBase + assign->operands[0].number != x.ValueStack.Count()) return false;
    s = Resolve(x, assign->operands[1]);
    if (!s || !IsIntCell(s)) return false;
  }
  Cell* cell = NewCell(mm, pc->type);
  if (!cell) return false;
  if (assign->operands[1].source == FastOperand::kConstant && mm.AtCellLimit()) {
    // The constant would not have been made once the PushType took the last cell.
    mm.FreeCellCached(cell);
    return false;
  }
  if (kTyped || (IsFourByteIntCell(cell) && IsFourByteIntCell(s))) {
    cell->Data.U32 = s->Data.U32;
  } else {
    SetIntValue(cell, IntValue(s));
  }
  x.CurrentPosition = assign->next;
  x.ValueStack.Push(cell);
  return true;
}

// X := X + C or X - C on a 4-byte integer, as calculate (Calculate or the fused add of a constant) says.
[[gnu::always_inline]] inline void AddConstant(Cell* variable, const FastInstruction& calculate) {
  const std::uint32_t step = calculate.operands[1].constant->Data.U32;
  variable->Data.U32 = calculate.sub == calcAdd ? variable->Data.U32 + step : variable->Data.U32 - step;
}

// Finds afresh the inputs that change from round to round (BlockLoopState::refresh); false with
// s.move set where an element is out of range or of a type the block does not take.
template <class Value>
[[gnu::always_inline]] inline bool RefreshRoundInputs(BlockLoopState<Value>& s, Value* v) {
  constexpr bool kReal = std::is_same_v<Value, double>;
  const FastBlock& b = *s.block;
  for (std::size_t k = 0; k < s.refreshes; ++k) {
    const RoundInput& in = s.refresh[k];
    Cell* cell = in.cell;
    if (in.element) {
      // As TypedElement: null where the index is out of range.
      const std::uint32_t index = in.index->Data.U32;
      cell = index < in.count ? in.items[index] : nullptr;
      bool takes;
      if constexpr (kReal) {
        takes = cell && (s.readsIntegers ? MixedRealBlockValues::Takes(cell) : RealBlockValues::Takes(cell));
      } else {
        takes = cell && IntBlockValues::Takes(cell);
      }
      if (!takes) {
        s.move = BlockLoopMove::kFallback;
        return false;
      }
      s.cells[in.input] = cell;
      if (in.storedAt >= 0) s.storedIn[in.storedAt] = cell;
    }
    if constexpr (kReal) {
      v[FastBlock::kMaxRegisters + in.input] = s.readsIntegers
                                                   ? ProvenValue<MixedRealBlockValues>(b, in.input, cell)
                                                   : RealBlockValues::Read(cell);
    } else {
      v[FastBlock::kMaxRegisters + in.input] = IntBlockValues::Read(cell);
    }
  }
  if (s.checkEachRound) {
    bool writable = DistinctWrites(*s.x, b, s.cells);
    if constexpr (kReal) {
      writable = writable && (!s.readsIntegers || WritesTaken<MixedRealBlockValues>(b, s.cells));
    }
    if (!writable) {
      s.move = BlockLoopMove::kFallback;
      return false;
    }
  }
  return true;
}

// The end of a round: stores what the block wrote, counts, and tests (where the round that leaves is
// not known), then finds afresh the inputs that change from round to round.
template <class Value>
[[gnu::always_inline]] inline bool LoopRound(BlockLoopState<Value>& s, Value* v) {
  constexpr bool kReal = std::is_same_v<Value, double>;
  const auto store = [&s](std::size_t k) {
    if constexpr (kReal) {
      s.storedIn[k]->Data.Double = *s.stored[k];
    } else {
      s.storedIn[k]->Data.U32 = *s.stored[k];
    }
  };
  // Most loops write a few variables.
  switch (s.writes) {
    case 4:
      store(3);
      [[fallthrough]];
    case 3:
      store(2);
      [[fallthrough]];
    case 2:
      store(1);
      [[fallthrough]];
    case 1:
      store(0);
      [[fallthrough]];
    case 0:
      break;
    default:
      for (std::size_t k = 0; k < s.writes; ++k) store(k);
      break;
  }
  if (s.counted) s.counted->Data.U32 += s.step;
  // The jump back counts a tick. The round that leaves the loop leaves it through the test's own
  // handler, which runs the test again (it changes nothing but the flag) and takes the jump out.
  if (--s.roundsLeft == 0) {
    s.move = s.rounds == s.tickRound ? BlockLoopMove::kOutOfTime : BlockLoopMove::kToTest;
    return false;
  }
  if (!s.counting) {
    std::uint32_t l, r;
    if constexpr (kReal) {
      l = LoopIntValue(s.left, s.leftFourByte);
      r = LoopIntValue(s.right, s.rightFourByte);
    } else {
      l = s.leftValue ? *s.leftValue : LoopIntValue(s.left, s.leftFourByte);
      r = s.rightValue ? *s.rightValue : LoopIntValue(s.right, s.rightFourByte);
    }
    if (s.compare(l, r) == s.jumpIfTrue) {
      s.move = BlockLoopMove::kToTest;
      return false;
    }
  }
  return s.refreshes == 0 || RefreshRoundInputs(s, v);
}

// Finds where a block loop's inputs stand to its test and count (BlockLoopState): which cells the block
// writes, which inputs change from round to round, which operands of the test are the block's own
// registers. False where the loop cannot run on registers: names that are one cell where a round would
// keep them apart.
template <class Values>
bool MapLoopInputs(const Executor& x, const FastBlock& b, BlockLoopState<typename Values::Value>& s,
                   typename Values::Value* v, const Cell* flag) {
  constexpr bool kReal = std::is_same_v<typename Values::Value, double>;
  Cell** const cells = s.cells;
  s.leftValue = nullptr;
  s.rightValue = nullptr;
  s.refreshes = 0;
  s.writes = b.written.size();
  const std::uint8_t* const written = b.written.data();
  for (std::size_t i = 0; i < b.inputs.size(); ++i) {
    const bool isWritten = std::find(written, written + s.writes, i) != written + s.writes;
    if (cells[i] == flag || (isWritten && cells[i] == s.counted)) return false;
    const FastOperand& o = b.inputs[i];
    if (o.source == FastOperand::kElementVariable) {
      // Its array or record, and the array's size, cannot change in a round (the block writes only
      // numbers): the element is another one only where its index is the count or a variable the block
      // writes.
      Cell* index = TypedVariable(x, o.index);
      bool moves = index == s.counted;
      for (std::size_t k = 0; k < s.writes; ++k) moves = moves || cells[written[k]] == index;
      if (moves) {
        ElementBlock* elements = TypedVariable(x, o.number)->Data.Elements;
        s.refresh[s.refreshes++] = {static_cast<std::uint8_t>(i), true, elements ? elements->Items() : nullptr,
                                    elements ? elements->Count : 0, index, nullptr, -1};
      }
    } else if (cells[i] == s.counted) {
      s.refresh[s.refreshes++] = {static_cast<std::uint8_t>(i), false, nullptr, 0, nullptr, cells[i], -1};
    }
    if (!isWritten) continue;
    if (kReal && (cells[i] == s.left || cells[i] == s.right)) return false;
    if (cells[i] == s.left) s.leftValue = &v[FastBlock::kMaxRegisters + i];
    if (cells[i] == s.right) s.rightValue = &v[FastBlock::kMaxRegisters + i];
  }
  for (std::size_t k = 0; k < s.writes; ++k) {
    s.stored[k] = &v[FastBlock::kMaxRegisters + written[k]];
    s.storedIn[k] = cells[written[k]];
    for (std::size_t j = 0; j < s.refreshes; ++j) {
      if (s.refresh[j].input == written[k]) s.refresh[j].storedAt = static_cast<int>(k);
    }
  }
  // An element that is another one each round may be the cell of another name, which the alias checks
  // (and in a real block reading Integers, the check that it writes only Doubles) must look at afresh.
  bool elements = false;
  for (std::size_t k = 0; k < s.refreshes; ++k) elements = elements || s.refresh[k].element;
  s.checkEachRound = elements && (!b.aliasChecks.empty() || Values::kChecksWrites);
  return true;
}

// The round whose test leaves a loop that counts the variable it tests by one, up or down, towards a
// limit no round changes (RoundsToLeave): a `for` loop's count, or one op of the block adding or
// subtracting a constant that is the only one writing it. 0 where not known.
template <class Value>
std::uint64_t KnownRounds(const FastBlock& b, const BlockLoopState<Value>& s, const Value* v) {
  bool limitChanges = s.right == s.left || s.right == s.counted || s.rightValue;
  for (std::size_t k = 0; k < s.writes; ++k) limitChanges = limitChanges || s.storedIn[k] == s.right;
  if (limitChanges) return 0;
  const std::uint32_t limit = LoopIntValue(s.right, s.rightFourByte);
  if (s.counted) {
    if (s.left != s.counted) return 0;
    return RoundsToLeave(LoopIntValue(s.left, s.leftFourByte), s.step, limit, s.compare, s.jumpIfTrue);
  }
  if (!s.leftValue) return 0;
  const auto counter = static_cast<std::uint8_t>(s.leftValue - v);
  const FastBlock::Op* counting = nullptr;
  int writesOfCounter = 0;
  for (const FastBlock::Op& op : b.ops) {
    if (op.kind == FastBlock::Op::kEnd || op.dest != counter) continue;
    ++writesOfCounter;
    counting = &op;
  }
  if (writesOfCounter != 1 || counting->a != counter ||
      (counting->kind != FastBlock::Op::kAddConstant && counting->kind != FastBlock::Op::kSubConstant))
    return 0;
  const std::uint32_t step =
      counting->kind == FastBlock::Op::kAddConstant ? counting->immediate : 0 - counting->immediate;
  return RoundsToLeave(static_cast<std::uint32_t>(*s.leftValue), step, limit, s.compare, s.jumpIfTrue);
}

// Runs a loop whose whole body is a typed block (FastBlock::loopTest): the block, the `for` loop's count
// (or nothing), the jump back and the test, round after round (LoopRound), with the values the block
// keeps between rounds in registers. Each round stores what the block wrote, so a round that fails
// leaves the variables as the last one did.
//
// Nothing in a round makes or frees a cell, opens or closes a frame, or calls anything, so what the
// handlers check on every round that no round changes is checked once: the room for the block's
// temporaries, the cell limit for the constants, whether the jump back leaves a protected block, and
// whether any of the names the loop uses are one cell. Which round runs out the time budget's count
// is known before the first, and the count is taken down once the rounds stop.
template <class Values>
BlockLoopMove RunBlockLoop(Executor& x, const FastInstruction* code, const FastBlock& b) {
  using Value = typename Values::Value;
  const FastInstruction& test = code[b.loopTest];
  const FastInstruction* const count = b.loopCount >= 0 ? &code[b.loopCount] : nullptr;
  const FastInstruction& back = count ? count[1] : code[b.end];
  const CellAllocator& mm = x.MemoryManager;
  if (!mm.HasRoomFor(b.registers) || mm.AtCellLimit() || JumpLeavesFrame(x, back.value))
    return BlockLoopMove::kSingle;
  Value v[FastBlock::kMaxRegisters + FastBlock::kMaxInputs];
  BlockLoopState<Value> s;
  if (!GatherProvenInputs<Values>(x, b, v, s.cells) ||
      (!b.aliasChecks.empty() && !DistinctWrites(x, b, s.cells)) || !WritesTaken<Values>(b, s.cells))
    return BlockLoopMove::kSingle;
  Cell* const flag = TypedOperand(x, test.operands[0]);
  s.left = TypedOperand(x, test.operands[1]);
  s.right = TypedOperand(x, test.operands[2]);
  s.counted = count ? TypedOperand(x, count->operands[0]) : nullptr;
  if (flag == s.left || flag == s.right || flag == s.counted) return BlockLoopMove::kSingle;
  s.step = 0;
  if (count) {
    const std::uint32_t constant = count->operands[1].constant->Data.U32;
    s.step = count->sub == calcAdd ? constant : 0 - constant;  // as AddConstant, modulo 2^32
  }
  if (!MapLoopInputs<Values>(x, b, s, v, flag)) return BlockLoopMove::kSingle;
  s.readsIntegers = Values::kChecksWrites;
  s.compare = LoopComparison(test.sub, IsUnsignedBase(s.left->BaseCode));
  s.jumpIfTrue = code[b.loopTest + 1].handler == kFastJumpIfTrue;
  s.leftFourByte = IsFourByteIntCell(s.left);
  s.rightFourByte = IsFourByteIntCell(s.right);
  const std::uint64_t known = KnownRounds(b, s, v);
  s.x = &x;
  s.block = &b;
  s.first = b.loopOps.data();
  // Each round's jump back counts down the time budget's count, TickRunsOut on the round that takes
  // it to 0 (the first, where it is there already); the count is only read again once the rounds stop.
  const std::int32_t ticks = x.TicksToBudgetCheck;
  s.tickRound = ticks > 0 ? static_cast<std::uint64_t>(ticks) : 1;
  s.counting = known != 0;
  s.rounds = s.counting ? std::min(known, s.tickRound) : s.tickRound;
  s.roundsLeft = s.rounds;
  s.move = BlockLoopMove::kFallback;  // where an op fails
  Values::RunLoop(b, v, s);
  // The rounds that counted their tick, and of those the ones whose test ran without leaving: the
  // flag holds what such a test found.
  const std::uint64_t done = s.rounds - s.roundsLeft;
  x.TicksToBudgetCheck = static_cast<std::int32_t>(ticks - static_cast<std::int64_t>(done));
  const std::uint64_t tested = s.move == BlockLoopMove::kOutOfTime ? done - 1 : done;
  if (s.move == BlockLoopMove::kOutOfTime) x.CurrentPosition = back.value;
  if (s.move != BlockLoopMove::kToTest && tested > 0) SetIntValue(flag, s.jumpIfTrue ? 0 : 1);
  return s.move;
}

// A block of integer or real operations run on registers (FastBlock), whole or not at all: false leaves
// it to its fallback.
template <bool kTyped>
[[gnu::always_inline]] inline bool RunFastBlock(Executor& x, CellAllocator& mm, const FastBlock& b) {
  if ((!kTyped && b.firstSlot != FastBlock::kNoSlot && x.StackBase + b.firstSlot != x.ValueStack.Count()) ||
      !mm.HasRoomFor(b.registers))
    return false;
  return b.real ? (b.readsIntegers ? RunBlock<MixedRealBlockValues, kTyped>(x, b)
                                   : RunBlock<RealBlockValues, kTyped>(x, b))
                : RunBlock<IntBlockValues, kTyped>(x, b);
}

// PushVar of cell: the variable itself goes on the value stack, held once more.
[[gnu::always_inline]] inline void PushReference(Executor& x, const FastInstruction* pc, Cell* cell) {
  x.CurrentPosition = pc->next;
  ++cell->ExtraRefs;
  x.ValueStack.Push(cell);
}

// Pop of the top cell, known to be no call frame. Dropping a cell may run a resource's release, which
// must find the position of the Pop doing it.
[[gnu::always_inline]] inline void PopTop(Executor& x, CellAllocator& mm, const FastInstruction* pc, Cell* top) {
  x.ValueStack.DropLast();
  DropCell(mm, top, [&] { x.CurrentPosition = pc->next; });
}

// Drops the call frame of a Return where it is the last cell of the call's, as after the compiler's
// last Pop.
[[gnu::always_inline]] inline void DropLastFrame(Executor& x, CellAllocator& mm, Cell* frameCell) {
  x.ValueStack.DropLast();
  if (x.CallDepth > 0) --x.CallDepth;
  DropCell(mm, frameCell);
}

// After a Return has resumed its caller: where the caller's decoded code takes up at the return
// position, or null where it has none there or the loop must look at the executor afresh.
// A frame entered from typed code (Cell::TypedReturn) goes back into it, at the instruction the frame
// names, without the entry check: the caller's slots are as they were at the call, since no run of a
// module with typed code can retype a slot below its own frame, and a slot is only replaced once
// everything above it, the frame cell included, has been popped. (The caller ran typed code, so it has
// been decoded.)
[[gnu::always_inline]] inline const FastInstruction* ReturnPoint(const Executor& x, const FrameData& caller,
                                                                 std::uint16_t typedReturn,
                                                                 const FastInstruction*& code) {
  if (x.Status != esRunning || x.OnStep) return nullptr;
  const FastProc* back = caller.Proc->Fast.get();
  if (typedReturn != 0) {
    code = back->typed.data();
    return code + (typedReturn - 1);
  }
  if (!back) return nullptr;
  return DecodedAt(x, *back, caller.Position, code);
}

// Where a Return goes once it has begun: to the reference where finally blocks are pending, out of
// the run where the main body ends, or back to the caller.
enum class ReturnMove { kReference, kEnded, kToCaller };

// kReleasing: the Return goes on to release cells that may need its position (a resource's handler may
// report an error there); else the position is only stored where the run ends, as the caller's
// resumes from its frame.
template <bool kReleasing = true>
[[gnu::always_inline]] inline ReturnMove BeginReturn(Executor& x, const FastInstruction* pc) {
  if (ReturnLeavesFrame(x)) return ReturnMove::kReference;  // pending finally blocks first
  if (kReleasing) x.CurrentPosition = pc->next;
  if (x.StackBase == kNone) {
    x.CurrentPosition = pc->next;
    x.Status = esLoaded;  // the main body has ended
    return ReturnMove::kEnded;
  }
  return ReturnMove::kToCaller;
}

// Where a jump back to a loop's test goes: to the test, to the reference where it leaves a protected
// block, or out of the slice where the time budget's count runs out.
enum class LoopMove { kReference, kOutOfTime, kToTest };

[[gnu::always_inline]] inline LoopMove LoopBack(Executor& x, const FastInstruction* pc) {
  if (JumpLeavesFrame(x, pc->value)) return LoopMove::kReference;
  if (TickRunsOut(x)) {
    x.CurrentPosition = pc->value;
    return LoopMove::kOutOfTime;
  }
  return LoopMove::kToTest;
}

// Where a fused compare-and-jump goes once it has compared.
enum class BranchMove { kReference, kNext, kTaken };

// PushType, Compare, SetFlag, Pop, JumpIfFlag: the new cell would only carry the result to the flag.
template <bool kTyped>
[[gnu::always_inline]] inline BranchMove CompareBranch(Executor& x, CellAllocator& mm, const FastInstruction* pc) {
  const FastInstruction* compare = pc + 1;
  const FastInstruction* jump = pc + 4;
  if (!kTyped && x.StackBase + compare->operands[0].number != x.ValueStack.Count()) return BranchMove::kReference;
  // Room for the temporary, and beside it for a constant.
  if (!mm.HasRoomFor(1) &&
      (mm.AtCellLimit() || ((compare->operands[1].source == FastOperand::kConstant ||
                             compare->operands[2].source == FastOperand::kConstant) &&
                            !RoomBesideTemporary(mm))))
    return BranchMove::kReference;
  const Cell* l;
  const Cell* r;
  if constexpr (kTyped) {
    const std::uint32_t outcomes = compare->value;
    if (outcomes & CompareOutcomes::kSlotAndConstant) {
      l = FrameSlot(x, compare->operands[1].number);
      r = compare->operands[2].constant;
    } else {
      l = TypedOperand(x, compare->operands[1]);
      r = TypedOperand(x, compare->operands[2]);
    }
    if (outcomes != 0) {
      // Two proven Integers: the jump is taken for the outcomes the proof kept.
      const bool taken = (outcomes & CompareOutcomes::Of(l->Data.S32, r->Data.S32)) != 0;
      if (taken && JumpLeavesFrame(x, jump->value)) return BranchMove::kReference;
      x.ConditionFlag = taken;
      return taken ? BranchMove::kTaken : BranchMove::kNext;
    }
  } else {
    l = Resolve(x, compare->operands[1]);
    r = Resolve(x, compare->operands[2]);
    if (!l || !r || !IsIntCell(l) || !IsIntCell(r) || compare->sub > kLastCompareOperation)
      return BranchMove::kReference;
  }
  const bool result = CompareInts(compare->sub, l, r);
  const bool taken = pc[2].sub != 0 ? !result : result;
  if (taken && JumpLeavesFrame(x, jump->value)) return BranchMove::kReference;
  x.ConditionFlag = taken;
  return taken ? BranchMove::kTaken : BranchMove::kNext;
}

// Compare, then JumpIfTrue or JumpIfFalse on its result (a comparison, as the decoder made sure).
template <bool kTyped>
[[gnu::always_inline]] inline BranchMove CompareJump(Executor& x, CellAllocator& mm, const FastInstruction* pc) {
  const FastInstruction* jump = pc + 1;
  Cell* d;
  const Cell* l;
  const Cell* r;
  if constexpr (kTyped) {
    d = TypedOperand(x, pc->operands[0]);
    l = TypedOperand(x, pc->operands[1]);
    r = TypedOperand(x, pc->operands[2]);
  } else {
    d = Resolve(x, pc->operands[0]);
    l = Resolve(x, pc->operands[1]);
    r = Resolve(x, pc->operands[2]);
    if (!d || !l || !r || !IsIntCell(d) || !IsIntCell(l) || !IsIntCell(r)) return BranchMove::kReference;
  }
  if ((pc->operands[1].source == FastOperand::kConstant || pc->operands[2].source == FastOperand::kConstant) &&
      mm.AtCellLimit())
    return BranchMove::kReference;
  const bool result = CompareInts(pc->sub, l, r);
  const bool taken = result == (jump->handler == kFastJumpIfTrue);
  if (taken && JumpLeavesFrame(x, jump->value)) return BranchMove::kReference;
  SetIntValue(d, result ? 1 : 0);
  return taken ? BranchMove::kTaken : BranchMove::kNext;
}

// Runs until the run ends, a step hook is set, or the decoded code is left for the reference; returns
// then so that the caller can check the executor afresh. Exceptions from the shared operations travel
// out to the caller.
void RunSlice(Executor& x, ReferenceStepper& reference) {
#if defined(__GNUC__)
  static const void* const kLabels[kFastHandlerCount] = {
#define QOVA_FAST_HANDLER_LABEL(name, label) &&label,
      QOVA_FAST_HANDLERS(QOVA_FAST_HANDLER_LABEL)
#undef QOVA_FAST_HANDLER_LABEL
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kFastHandlerCount);
  CellAllocator& mm = x.MemoryManager;
  const FastInstruction* code = nullptr;
  const FastInstruction* pc = nullptr;
  RuntimeType* const frameType = ReturnAddressType();
  // A typed Return's caller, as its frame cell had it, for typed_resume.
  FrameData caller{};
  std::uint16_t typedReturn = 0;
  RuntimeProc* hostCallee = nullptr;  // the procedure a host call goes to (host_call)
  // The stack base of a typed Return's frame, for typed_return_at.
  std::uint32_t returnBase = 0;

#define QOVA_DISPATCH() goto* kLabels[pc->handler]
#define QOVA_NEXT()  \
  do {               \
    ++pc;            \
    QOVA_DISPATCH(); \
  } while (0)
#define QOVA_REFERENCE() goto reference_step
  // A fused handler whose checks failed: the instruction's own handler runs it instead.
#define QOVA_ALT() goto* kLabels[pc->alt]
#define QOVA_BLOCK_FALLBACK() goto* kLabels[pc->block->fallback]
  // Takes the jump of the current instruction to pc->value.
#define QOVA_TAKE_JUMP()                            \
  do {                                              \
    if (pc->value <= pc->start && TickRunsOut(x)) { \
      x.CurrentPosition = pc->value;                \
      return;                                       \
    }                                               \
    if (pc->target < 0) {                           \
      x.CurrentPosition = pc->value;                \
      goto enter;                                   \
    }                                               \
    pc = code + pc->target;                         \
    QOVA_DISPATCH();                                \
  } while (0)
  // Takes a loop's jump back to its test, pc then standing at the test, unless the jump leaves a
  // protected block (the reference takes it) or the time budget's count runs out (the slice ends).
#define QOVA_LOOP_BACK()                                                            \
  do {                                                                              \
    if (const LoopMove loopMove = LoopBack(x, pc); loopMove != LoopMove::kToTest) { \
      if (loopMove == LoopMove::kReference) QOVA_REFERENCE();                       \
      return;                                                                       \
    }                                                                               \
    pc = code + pc->target;                                                         \
  } while (0)
  // Goes where a fused compare-and-jump's BranchMove says, its jump `length` instructions on.
#define QOVA_BRANCH(move, length)                               \
  do {                                                          \
    const BranchMove branchMove = (move);                       \
    if (branchMove == BranchMove::kReference) QOVA_REFERENCE(); \
    pc += (length);                                             \
    if (branchMove == BranchMove::kTaken) QOVA_TAKE_JUMP();     \
    QOVA_NEXT();                                                \
  } while (0)
#define QOVA_JUMP()                                      \
  do {                                                   \
    if (JumpLeavesFrame(x, pc->value)) goto jump_out; \
    QOVA_TAKE_JUMP();                                 \
  } while (0)

enter:
  // Continue wherever the executor stands.
  if (x.Status != esRunning || x.OnStep) return;
  {
    RuntimeProc* proc = x.CurrentProc;
    if (!proc) goto step_here;
    if (!proc->Fast)
      DecodeRunningProc(x, *proc);
    else if (proc->Fast->typedDeferred && x.CurrentPosition == 0)
      BuildTypedForFrame(x, *proc, *proc->Fast);
    pc = DecodedAt(x, *proc->Fast, x.CurrentPosition, code);
    if (!pc) goto step_here;
    QOVA_DISPATCH();
  }

reference_step:
  switch (RunOutsideReference(x, *pc)) {
    case FastOutcome::kDone:
      QOVA_NEXT();
    case FastOutcome::kReported:
      goto enter;
    case FastOutcome::kReference:
      break;
  }
  x.CurrentPosition = pc->start;
step_here:
  // One instruction by the reference, from where the executor stands; it may call the host, which may
  // set the step hook, pause or stop the run, so the loop starts afresh after it.
  if (reference.StepCaught()) x.DoStep();
  goto enter;

fast_assign : {
  Cell* d = Resolve(x, pc->operands[0]);
  Cell* s = Resolve(x, pc->operands[1]);
  if (!d || !s) QOVA_REFERENCE();
  if (pc->operands[1].source == FastOperand::kConstant && mm.AtCellLimit()) QOVA_REFERENCE();
  if (IsFourByteIntCell(d) && IsFourByteIntCell(s)) {
    d->Data.U32 = s->Data.U32;
    QOVA_NEXT();
  }
  if (IsIntCell(d) && IsIntCell(s)) {
    SetIntValue(d, IntValue(s));
    QOVA_NEXT();
  }
  // String to string shares the bytes, as AssignValue does, without its detour through a counted copy.
  if (d->BaseCode == tcString && s->BaseCode == tcString) {
    EngineStringAssign(&d->Data.Str, s->Data.Str);
    QOVA_NEXT();
  }
  // A NaN goes through the reference, whose copy through Extended makes a signalling NaN quiet.
  if (d->BaseCode == tcDouble && s->BaseCode == tcDouble && !std::isnan(s->Data.Double)) {
    d->Data.Double = s->Data.Double;
    QOVA_NEXT();
  }
  if (d->BaseCode == tcPointer || s->BaseCode == tcPointer) QOVA_REFERENCE();
  x.CurrentPosition = pc->next;
  if (!AssignValue(x, d, s)) goto enter;  // reported: a handler took it, or the run ended
  QOVA_NEXT();
}

fast_calculate : {
  Cell* d = Resolve(x, pc->operands[0]);
  Cell* s = Resolve(x, pc->operands[1]);
  if (!d || !s || !IsPlain(d) || !IsPlain(s)) QOVA_REFERENCE();
  if (pc->operands[1].source == FastOperand::kConstant && mm.AtCellLimit()) QOVA_REFERENCE();
  if (pc->sub == calcAdd && d->BaseCode == tcString && s->BaseCode == tcString) {
    // S := S + T, as Calculate appends (running out of memory throws from here as from there).
    x.CurrentPosition = pc->next;
    EngineStringAppend(&d->Data.Str, EngineStringView(s->Data.Str));
    QOVA_NEXT();
  }
  if (CalculateReal(pc->sub, d, s)) QOVA_NEXT();
  // Without widening or truncation, signedness matters only to division and shifting right.
  if (IsFourByteIntCell(d) && IsFourByteIntCell(s) &&
      CalculateWrapping(pc->sub, d->Data.U32, s->Data.U32, d->Data.U32))
    QOVA_NEXT();
  if (IsIntCell(d) && IsIntCell(s) && CalculateInt(pc->sub, d, s)) QOVA_NEXT();
  x.CurrentPosition = pc->next;
  if (!Calculate(x, pc->sub, d, s)) goto enter;
  QOVA_NEXT();
}

fast_compare : {
  Cell* d = Resolve(x, pc->operands[0]);
  Cell* l = Resolve(x, pc->operands[1]);
  Cell* r = Resolve(x, pc->operands[2]);
  if (!d || !l || !r || !IsPlain(d) || !IsPlain(l) || !IsPlain(r)) QOVA_REFERENCE();
  if ((pc->operands[1].source == FastOperand::kConstant ||
       pc->operands[2].source == FastOperand::kConstant) &&
      mm.AtCellLimit())
    QOVA_REFERENCE();
  if (IsIntCell(d) && IsFourByteIntCell(l) && IsFourByteIntCell(r) && pc->sub <= kLastCompareOperation) {
    const bool result = l->BaseCode == tcU32 ? CompareValues(pc->sub, l->Data.U32, r->Data.U32)
                                             : CompareValues(pc->sub, l->Data.S32, r->Data.S32);
    // Into a Boolean as often as into an integer: the compiler's conditions land in Boolean temporaries.
    if (IsFourByteIntCell(d)) {
      d->Data.U32 = result ? 1 : 0;
    } else {
      SetIntValue(d, result ? 1 : 0);
    }
    QOVA_NEXT();
  }
  if (IsIntCell(d) && IsIntCell(l) && IsIntCell(r) && pc->sub <= kLastCompareOperation) {
    const std::uint32_t a = IntValue(l), b = IntValue(r);
    const bool result = IsUnsignedBase(l->BaseCode) ? CompareValues(pc->sub, a, b)
                                                    : CompareValues(pc->sub, static_cast<std::int32_t>(a),
                                                                    static_cast<std::int32_t>(b));
    SetIntValue(d, result ? 1 : 0);
    QOVA_NEXT();
  }
  x.CurrentPosition = pc->next;
  if (!Compare(x, pc->sub, d, l, r)) goto enter;
  QOVA_NEXT();
}

fast_update : {
  // PushType T, Assign t := X, Calculate t op= Y, Assign Z := t, Pop: with T, X, Y and Z 4-byte
  // integers and an operation that ignores signedness, Z := X op Y.
  const FastInstruction* assign = pc + 1;
  const FastInstruction* calculate = pc + 2;
  const FastInstruction* store = pc + 3;
  if (mm.AtCellLimit() || x.StackBase + assign->operands[0].number != x.ValueStack.Count()) QOVA_REFERENCE();
  Cell* source = Resolve(x, assign->operands[1]);
  Cell* operand = Resolve(x, calculate->operands[1]);
  Cell* dest = Resolve(x, store->operands[0]);
  if (!source || !operand || !dest || !IsFourByteIntCell(source) || !IsFourByteIntCell(operand) ||
      !IsFourByteIntCell(dest))
    QOVA_REFERENCE();
  std::uint32_t r;
  if (!CalculateWrapping(calculate->sub, source->Data.U32, operand->Data.U32, r)) QOVA_REFERENCE();
  if ((assign->operands[1].source == FastOperand::kConstant ||
       calculate->operands[1].source == FastOperand::kConstant) &&
      !mm.HasRoomFor(1) && !RoomBesideTemporary(mm))
    QOVA_REFERENCE();
  dest->Data.U32 = r;
  pc = store + 1;  // the Pop
  QOVA_NEXT();
}

fast_block : {
  if (!RunFastBlock<false>(x, mm, *pc->block)) QOVA_BLOCK_FALLBACK();
  pc = code + pc->block->end;
  QOVA_DISPATCH();
}

fast_push_calculate : {
  if (!PushCalculate<false>(x, mm, pc)) QOVA_ALT();
  pc += 2;  // the Calculate
  QOVA_NEXT();
}

fast_push_var_call : {
  // PushVar, then Call of a script procedure: both checked before either is done.
  const FastInstruction* call = pc + 1;
  Cell* cell = Resolve(x, pc->operands[0]);
  if (!cell || cell->BaseCode == tcPointer) QOVA_ALT();
  RuntimeProc* callee = x.ProcTable[call->value].get();
  if (callee->Imported) {
    // A host call: the PushVar as its own handler does it (the cell is checked already), then the Call.
    PushReference(x, pc, cell);
    pc = call;
    hostCallee = callee;
    goto host_call;
  }
  if (!callee->Fast || callee->Fast->typedDeferred ||
      !EnterWithArgument<false>(x, mm, frameType, cell, callee, call))
    QOVA_ALT();
  code = CodeFor(x, *callee->Fast, 0);
  pc = code;
  QOVA_DISPATCH();
}

fast_pop_return : {
  // Pop, then Return: both checked before either is done.
  const FastInstruction* ret = pc + 1;
  const std::uint32_t count = x.ValueStack.Count();
  if (count == 0 || x.StackBase == kNone || x.StackBase >= count - 1) QOVA_ALT();
  Cell* top = x.ValueStack.GetItem(count - 1);
  Cell* frameCell = x.ValueStack.GetItem(x.StackBase);
  if (top->Type == frameType || frameCell->Type != frameType || ReturnLeavesFrame(x)) QOVA_ALT();
  PopTop(x, mm, pc, top);
  pc = ret;
  x.CurrentPosition = pc->next;
  goto return_checked;
}

fast_increment : {
  // PushType, Assign t := X, Calculate t +/-= constant, Assign X := t, Pop: X changed in place.
  const FastInstruction* assign = pc + 1;
  const FastInstruction* calculate = pc + 2;
  if (x.StackBase + assign->operands[0].number != x.ValueStack.Count() || !mm.HasRoomFor(1)) QOVA_ALT();
  Cell* variable = Resolve(x, assign->operands[1]);
  if (!variable || !IsFourByteIntCell(variable)) QOVA_ALT();
  AddConstant(variable, *calculate);
  pc += 4;  // the Pop
  QOVA_NEXT();
}

fast_add_constant : {
  // X := X + C or X - C on a 4-byte integer variable; the reference would make the constant's cell.
  Cell* d = Resolve(x, pc->operands[0]);
  if (!d || !IsFourByteIntCell(d) || mm.AtCellLimit()) QOVA_ALT();
  AddConstant(d, *pc);
  QOVA_NEXT();
}

fast_pop_pair : {
  Cell *top, *below;
  if (!TopPair<false>(x, frameType, top, below)) QOVA_ALT();
  PopPair(x, mm, pc, top, below);
  ++pc;
  QOVA_NEXT();
}

fast_pop_pair_push : {
  Cell *top, *below;
  if (!TopPair<false>(x, frameType, top, below)) QOVA_ALT();
  if (!PopPairPush(x, mm, pc, top, below)) {
    ++pc;
    QOVA_DISPATCH();
  }
  pc += 2;
  QOVA_NEXT();
}

fast_push_assign : {
  // Where the Assign is not one it takes (a source of another type), the PushType goes alone.
  if (!PushAssign<false>(x, mm, pc)) goto fast_push_type;
  ++pc;  // the Assign
  QOVA_NEXT();
}

fast_compare_branch : {
  // Operands that are no integers go to pc->alt: the comparison of strings, or the reference.
  const BranchMove move = CompareBranch<false>(x, mm, pc);
  if (move == BranchMove::kReference) QOVA_ALT();
  pc += 4;  // the JumpIfFlag
  if (move == BranchMove::kTaken) QOVA_TAKE_JUMP();
  QOVA_NEXT();
}

fast_string_compare_jump : {
  const StringBranch move = CompareStringsJump(x, pc);
  if (move == StringBranch::kNotRun) QOVA_REFERENCE();  // the Compare as it was decoded
  pc += 1;  // the jump
  if (move == StringBranch::kTaken) QOVA_TAKE_JUMP();
  QOVA_NEXT();
}

fast_push_assign_string : {
  if (!PushAssignString(x, pc)) goto fast_push_type;
  ++pc;  // the Assign
  QOVA_NEXT();
}

fast_string_compare_branch : {
  const StringBranch move = CompareStringsBranch(x, pc);
  if (move == StringBranch::kNotRun) goto fast_push_type;
  pc += 4;  // the JumpIfFlag
  if (move == StringBranch::kTaken) QOVA_TAKE_JUMP();
  QOVA_NEXT();
}

fast_compare_jump:
  QOVA_BRANCH(CompareJump<false>(x, mm, pc), 1);  // the jump

fast_loop_back : {
  // A Jump back to a loop's test, Compare then JumpIfTrue or JumpIfFalse (kFastCompareJump), which
  // runs next without a dispatch of its own: the indirect jump saved is what costs, where every loop
  // of a program ends in the one jump handler.
  QOVA_LOOP_BACK();
  goto fast_compare_jump;
}

fast_element_assign : {
  if (!AssignElement(x, pc)) goto fast_element_pointer;
  pc += 8;  // the Pop
  QOVA_NEXT();
}

fast_element_pointer : {
  if (!PushElementPointer(x, pc)) QOVA_ALT();
  pc += 6;  // the last SetPointer
  QOVA_NEXT();
}

fast_set_flag : {
  Cell* c = Resolve(x, pc->operands[0]);
  if (!c || !IsIntCell(c)) QOVA_REFERENCE();
  const bool zero = IntValue(c) == 0;
  x.ConditionFlag = pc->sub != 0 ? zero : !zero;
  QOVA_NEXT();
}

fast_jump_if_flag:
  if (x.ConditionFlag) QOVA_JUMP();
  QOVA_NEXT();

fast_jump:
  QOVA_JUMP();

fast_jump_if_true:
fast_jump_if_false : {
  Cell* c = Resolve(x, pc->operands[0]);
  if (!c || !IsIntCell(c)) QOVA_REFERENCE();
  if ((IntValue(c) != 0) == (pc->handler == kFastJumpIfTrue)) QOVA_JUMP();
  QOVA_NEXT();
}

fast_push_type : {
  Cell* cell = NewCell(mm, pc->type);
  if (!cell) QOVA_REFERENCE();
  x.CurrentPosition = pc->next;
  x.ValueStack.Push(cell);
  QOVA_NEXT();
}

fast_pop : {
  const std::uint32_t count = x.ValueStack.Count();
  if (count == 0) QOVA_REFERENCE();
  Cell* top = x.ValueStack.GetItem(count - 1);
  if (top->Type == frameType) QOVA_REFERENCE();  // a call frame: the reference counts it
  PopTop(x, mm, pc, top);
  QOVA_NEXT();
}

fast_push_var : {
  Cell* cell = Resolve(x, pc->operands[0]);
  if (!cell || cell->BaseCode == tcPointer) QOVA_REFERENCE();
  PushReference(x, pc, cell);
  QOVA_NEXT();
}

fast_push : {
  Cell* value = Resolve(x, pc->operands[0]);
  if (!value || !IsPlain(value)) QOVA_REFERENCE();
  Cell* copy = NewCell(mm, value->Type);
  if (!copy) QOVA_REFERENCE();
  x.CurrentPosition = pc->next;
  if (pc->operands[0].source == FastOperand::kConstant) {
    std::memcpy(&copy->Data, &value->Data, sizeof(copy->Data));
  } else if (!AssignValue(x, copy, value)) {
    ReleaseValue(mm, copy);
    goto enter;
  }
  x.ValueStack.Push(copy);
  QOVA_NEXT();
}

fast_call : {
  RuntimeProc* callee = x.ProcTable[pc->value].get();
  if (callee->Imported) {
    hostCallee = callee;
    goto host_call;
  }
  if (!CallDepthAllows(x)) QOVA_REFERENCE();
  Cell* frame = NewFrameCell(mm, frameType);
  if (!frame) QOVA_REFERENCE();
  EnterCall(x, frame, callee, pc->next);
  if (TickRunsOut(x) || !callee->Fast || callee->Fast->typedDeferred) return;
  code = CodeFor(x, *callee->Fast, 0);
  pc = code;  // position 0 is always the first decoded instruction
  QOVA_DISPATCH();
}

host_call : {
  // A host call, pc at the Call, as the reference makes it: the count, then the handler with the
  // executor standing after the instruction, where a failure is reported. The host may report an error,
  // pause or stop the run or set a step hook, so the loop looks at the executor afresh after it; a fault
  // escaping the handler is reported by RunFastPath as the reference reports it.
  RuntimeProc* const callee = hostCallee;
  x.CurrentPosition = pc->next;
  if (TickRunsOut(x) && !x.CheckTimeBudget()) goto enter;
  RuntimeProc* const caller = x.CurrentProc;
  if (!callee->Handler || !callee->Handler(x, *callee, x.GlobalTable, x.ValueStack))
    x.ReportError(erCouldNotCallProc);
  if (x.OnStep) x.DoStep();
  // The run goes on after the call, in the frame and code it was made from: the next instruction is
  // the one after this, without looking the position up again. (Code that has a typed twin goes the
  // long way, which may take the run into the typed code.)
  if (x.Status != esRunning || x.OnStep || x.CurrentProc != caller || x.CurrentPosition != pc->next ||
      caller->Fast->hasTyped || pc[1].start != pc->next)
    goto enter;
  ++pc;
  QOVA_DISPATCH();
}

fast_return : {
  if (const ReturnMove move = BeginReturn(x, pc); move != ReturnMove::kToCaller) {
    if (move == ReturnMove::kReference) QOVA_REFERENCE();
    return;
  }
  {
    Cell* frameCell = x.ValueStack.GetItem(x.StackBase);
    if (!frameCell || frameCell->Type != frameType) QOVA_REFERENCE();
  }
}
return_checked : {
  // A Return whose checks have passed; CurrentPosition stands after it.
  Cell* const frameCell = x.ValueStack.GetItem(x.StackBase);
  const FrameData caller = frameCell->Data.Frame;
  const std::uint16_t typedReturn = frameCell->TypedReturn;
  if (x.ValueStack.Count() == x.StackBase + 1) {
    DropLastFrame(x, mm, frameCell);
  } else {
    PopTo(x, x.StackBase, frameType);
  }
  if (!ResumeCaller(x, caller)) return;
  // Straight back into the caller's decoded code where it has some at the return position.
  pc = ReturnPoint(x, caller, typedReturn, code);
  if (!pc) goto enter;
  QOVA_DISPATCH();
}

  // ---- The typed code's handlers --------------------------------------------------------------------
  // Each is the generic handler of the same name without the checks the procedure's proof has made:
  // its operands are frame slots, globals or constants of the types proven, the slots are there, the
  // temporaries it makes or drops are where the height says and are never call frames. What no proof
  // covers stays checked: the cell limit (where the reference would make a constant's cell), the room
  // for a new cell, protected blocks a jump leaves, the callee of a call. Where the two share their
  // work, it is written once above (kTyped = true here).

typed_assign_int : {
  Cell* d = TypedOperand(x, pc->operands[0]);
  const Cell* s = TypedOperand(x, pc->operands[1]);
  if (pc->operands[1].source == FastOperand::kConstant && mm.AtCellLimit()) QOVA_REFERENCE();
  d->Data.U32 = s->Data.U32;
  QOVA_NEXT();
}

typed_calculate_int : {
  Cell* d = TypedOperand(x, pc->operands[0]);
  const Cell* s = TypedOperand(x, pc->operands[1]);
  if (pc->operands[1].source == FastOperand::kConstant && mm.AtCellLimit()) QOVA_REFERENCE();
  // Without widening or truncation, signedness matters only to division and shifting right, which
  // the proof leaves to the generic handler.
  CalculateWrapping(pc->sub, d->Data.U32, s->Data.U32, d->Data.U32);
  QOVA_NEXT();
}

typed_add_constant : {
  Cell* d = TypedOperand(x, pc->operands[0]);
  if (mm.AtCellLimit()) QOVA_ALT();
  AddConstant(d, *pc);
  QOVA_NEXT();
}

typed_compare_branch:
  QOVA_BRANCH(CompareBranch<true>(x, mm, pc), 4);  // the JumpIfFlag

typed_loop_back : {
  QOVA_LOOP_BACK();
  // The test's own typed handler runs it: the typed copy keeps the target's handler typed where the
  // loop's is.
  goto typed_compare_jump;
}

typed_compare_jump:
  QOVA_BRANCH(CompareJump<true>(x, mm, pc), 1);  // the jump

typed_push_calculate : {
  if (!PushCalculate<true>(x, mm, pc)) QOVA_ALT();
  pc += 2;  // the Calculate
  QOVA_NEXT();
}

typed_pop_pair : {
  Cell *top, *below;
  TopPair<true>(x, frameType, top, below);
  PopPair(x, mm, pc, top, below);
  ++pc;
  QOVA_NEXT();
}

typed_pop_return : {
  PopTop(x, mm, pc, x.ValueStack.begin()[x.ValueStack.Count() - 1]);
  ++pc;
  // The Return's own handler: typed where the proof left nothing else above the frame cell.
  goto* kLabels[pc->handler];
}

typed_push_var_call : {
  // PushVar of a slot or global that is no pointer, then Call (kFastPushVarCall).
  const FastInstruction* call = pc + 1;
  RuntimeProc* callee = x.ProcTable[call->value].get();
  if (callee->Imported || !callee->Fast || callee->Fast->typedDeferred ||
      !EnterWithArgument<true>(x, mm, frameType, TypedOperand(x, pc->operands[0]), callee, call))
    QOVA_ALT();
  code = CalleeCode(x, *callee->Fast, pc->argumentBases);
  pc = code;
  QOVA_DISPATCH();
}

typed_block : {
  if (!RunFastBlock<true>(x, mm, *pc->block)) QOVA_BLOCK_FALLBACK();
  pc = code + pc->block->end;
  QOVA_DISPATCH();
}

typed_block_loop : {
  const FastBlock& b = *pc->block;
  const BlockLoopMove move = b.real ? (b.readsIntegers ? RunBlockLoop<MixedRealBlockValues>(x, code, b)
                                                       : RunBlockLoop<RealBlockValues>(x, code, b))
                                    : RunBlockLoop<IntBlockValues>(x, code, b);
  switch (move) {
    case BlockLoopMove::kSingle:
      goto typed_block;
    case BlockLoopMove::kFallback:
      QOVA_BLOCK_FALLBACK();
    case BlockLoopMove::kOutOfTime:
      return;
    case BlockLoopMove::kToTest:
      break;
  }
  pc = code + b.loopTest;
  goto typed_compare_jump;
}

typed_count_loop : {
  // X := X +/- C, then the jump back to the loop's test of X (TypedLoopBack, TypedCompareJump).
  Cell* counted = TypedOperand(x, pc->operands[0]);
  if (mm.AtCellLimit()) QOVA_ALT();
  AddConstant(counted, *pc);
  ++pc;
  goto typed_loop_back;
}

typed_push_assign_int : {
  // PushType of a 4-byte integer type, then Assign of a 4-byte integer to it.
  if (!PushAssign<true>(x, mm, pc)) QOVA_ALT();
  ++pc;  // the Assign
  QOVA_NEXT();
}

typed_push_var : {
  Cell* cell = TypedOperand(x, pc->operands[0]);
  PushReference(x, pc, cell);
  QOVA_NEXT();
}

typed_self_call : {
  // TypedPushVarCall where the callee is the running procedure and its arguments are proven of the
  // types its typed code takes: that code runs the new frame from its start.
  if (!EnterWithArgument<true>(x, mm, frameType, TypedOperand(x, pc->operands[0]), x.CurrentProc, pc + 1))
    QOVA_ALT();
  pc = code;
  QOVA_DISPATCH();
}

typed_push_calculate_self_call : {
  // PushType, Assign, Calculate of a 4-byte integer argument, then PushVar and Call of the running
  // procedure (TypedSelfCall): one look at the room for the argument's cell and the frame's. Where
  // anything is short, the argument's own handler runs and the call follows on its own. The stack's
  // slots and base are read once: what the handler writes cannot move them.
  const FastInstruction* calculate = pc + 2;
  const FastInstruction* pushVar = pc + 3;
  Cell* const* const slots = x.ValueStack.begin();
  const std::uint32_t base = x.StackBase;
  std::uint32_t r;
  if (pc->sub == FastInstruction::kSlotLessConstant) [[likely]] {
    // A recursion's commonest argument, N - 1, without looking at the operands' kinds or the operation.
    r = slots[base + pc[1].operands[1].number]->Data.U32 - calculate->operands[1].constant->Data.U32;
  } else {
    const std::uint32_t a = TypedOperand(x, pc[1].operands[1])->Data.U32;
    const std::uint32_t b = TypedOperand(x, calculate->operands[1])->Data.U32;
    if (calculate->sub == calcSub) {
      r = a - b;
    } else if (!IntResult(calculate->sub, pc->type->BaseType == tcS32, a, b, r)) {
      goto typed_push_calculate;
    }
  }
  // The stack's count, as the proof has it: the argument's slot is the next (its Assign names it).
  const std::uint32_t height = base + pc[1].operands[0].number;
  if (!CallDepthAllows(x) || height + 3 > x.ValueStack.Capacity() || TickWouldRunOut(x)) [[unlikely]]
    goto typed_push_calculate;
  Cell* argument;
  Cell* frame;
  // A call that ends at its first test (a recursion's base case) has its frame neither made nor dropped:
  // the argument and the result variable are left on the stack as its Return would leave them, the
  // variable holding the argument, and the run goes on after the Call as the Return would. The cells the
  // call would take on the way (its argument, its frame and its test's temporary) must fit, so that a
  // run that meets a limit there takes the long way and stops as it would.
  if (EndsAtFirstTest(code, r) && pushVar[1].target >= 0 && mm.HasRoomFor(3)) {
    argument = mm.AllocCellCached();
    if (argument) {
      WriteCellHead(argument, pc->type, pc->type->BaseType);
      std::memset(&argument->Data, 0, sizeof(argument->Data));
      argument->Data.U32 = r;
      Cell** const top = x.ValueStack.ExtendReservedFrom(height, 2);
      top[0] = argument;
      Cell* variable = TypedOperand(x, pushVar->operands[0]);
      ++variable->ExtraRefs;
      top[1] = variable;
      variable->Data.U32 = r;  // Result := N
      x.ConditionFlag = false;  // the test's branch not taken
      x.CurrentPosition = pushVar[1].next;
      TickRunsOut(x);
      pc = code + pushVar[1].target;
      QOVA_DISPATCH();
    }
  }
  // The room for both cells and the cells themselves with one look at the cache, where it holds them.
  if (!mm.TakeCachedPairWithRoom(argument, frame)) [[unlikely]] {
    if (!mm.HasRoomFor(2) || !mm.AllocCellPairCached(argument, frame)) goto typed_push_calculate;
  }
  // A 4-byte integer's cell (the proof's), and a frame that comes back to the instruction after the Call.
  RuntimeType* const argumentType = pc->type;  // never null: a 4-byte integer type
  WriteCellHead(argument, argumentType, argumentType->BaseType);
  std::memset(&argument->Data, 0, sizeof(argument->Data));
  argument->Data.U32 = r;
  WriteCellHead(frame, frameType, tcReturnAddress, TypedReturnOf(pushVar[1]));
  // The argument, the result variable and the frame, with one update of the stack's count.
  Cell** const top = x.ValueStack.ExtendReservedFrom(height, 3);
  top[0] = argument;
  // The variable is found once the argument is in place: it may be that very slot.
  Cell* variable = pushVar->operands[0].source == FastOperand::kStack ? slots[base + pushVar->operands[0].number]
                                                                     : TypedOperand(x, pushVar->operands[0]);
  ++variable->ExtraRefs;
  top[1] = variable;
  top[2] = frame;
  EnterPlacedSelfCall(x, frame, pushVar[1].next, base, height + 2);
  TickRunsOut(x);
  pc = code;
  QOVA_DISPATCH();
}

typed_return : {
  // Only the frame cell is left above the parameters; it is a call frame, since the proof keeps every
  // slot of the frame above it and nothing but a call sets the stack base (the main body's is kNone).
  // It owns nothing whose release could need the position.
  if (const ReturnMove move = BeginReturn<false>(x, pc); move != ReturnMove::kToCaller) {
    if (move == ReturnMove::kReference) QOVA_REFERENCE();
    return;
  }
  returnBase = x.StackBase;
}
typed_return_at : {
  // A typed Return whose checks have passed, from the frame at returnBase, which is the stack's top.
  {
    Cell* const frameCell = x.ValueStack.begin()[returnBase];
    caller = frameCell->Data.Frame;
    typedReturn = frameCell->TypedReturn;
    x.ValueStack.DropLastFrom(returnBase + 1);
    if (x.CallDepth > 0) --x.CallDepth;
    // A frame cell owns nothing; only a made-up module's PushVar of it leaves another holder.
    if (frameCell->ExtraRefs == 0) {
      mm.FreeCellCached(frameCell);
    } else {
      DropCell(mm, frameCell);
    }
  }
typed_resume:
  // The frame of a typed Return is gone: on to its caller.
  if (typedReturn != 0 && x.Status == esRunning && !x.OnStep) [[likely]] {
    // ResumeCaller and ReturnPoint for a caller in typed code, which is a procedure that has been decoded.
    // A recursion returns into the typed code it runs already (a typed Return runs in typed code): the
    // next instruction is found without waiting for the loads that lead to the caller's code.
    if (caller.Proc != x.CurrentProc) {
      code = caller.Proc->Fast->typed.data();
      x.CurrentProc = caller.Proc;
    }
    x.CurrentPosition = caller.Position;
    x.StackBase = caller.StackBase;
    pc = code + (typedReturn - 1);
    QOVA_DISPATCH();
  }
  if (!ResumeCaller(x, caller)) return;
  pc = ReturnPoint(x, caller, typedReturn, code);
  if (!pc) goto enter;
  QOVA_DISPATCH();
}

typed_call : {
  // FastCall of a script procedure, whose frame is marked as entered from typed code.
  RuntimeProc* callee = x.ProcTable[pc->value].get();
  if (callee->Imported || !CallDepthAllows(x)) goto fast_call;
  Cell* frame = NewFrameCell(mm, frameType);
  if (!frame) goto fast_call;
  const std::uint32_t argumentBases = pc->argumentBases;
  EnterCall(x, frame, callee, pc->next);
  frame->TypedReturn = TypedReturnOf(*pc);
  if (TickRunsOut(x) || !callee->Fast || callee->Fast->typedDeferred) return;
  code = CalleeCode(x, *callee->Fast, argumentBases);
  pc = code;
  QOVA_DISPATCH();
}

typed_pop:
  PopTop(x, mm, pc, x.ValueStack.begin()[x.ValueStack.Count() - 1]);
  QOVA_NEXT();

typed_jump_return:
  // The jump leaves no protected block and, going forward, counts nothing.
  pc = code + pc->target;
  goto typed_return;

typed_compare_assign_return : {
  // TypedCompareBranch; where it does not jump, TypedAssignInt and TypedJumpReturn follow it.
  const BranchMove branchMove = CompareBranch<true>(x, mm, pc);
  if (branchMove == BranchMove::kReference) QOVA_REFERENCE();
  pc += 4;  // the JumpIfFlag
  if (branchMove == BranchMove::kTaken) {
    pc = code + pc->target;  // forward, to a decoded instruction
    QOVA_DISPATCH();
  }
  ++pc;  // the Assign
  const FastInstruction* jump = pc + 1;
  if (pc->operands[1].source == FastOperand::kConstant && mm.AtCellLimit()) QOVA_DISPATCH();
  // The frame's slots and base are read once: storing the flag (a byte) would have them read again.
  Cell* const* const slots = x.ValueStack.begin();
  const std::uint32_t base = x.StackBase;
  const FastOperand& to = pc->operands[0];
  const FastOperand& from = pc->operands[1];
  if (to.source == FastOperand::kStack && from.source == FastOperand::kStack) [[likely]] {
    slots[base + to.number]->Data.U32 = slots[base + from.number]->Data.U32;
  } else {
    TypedOperand(x, to)->Data.U32 = TypedOperand(x, from)->Data.U32;
  }
  pc = code + jump->target;
  // TypedReturn (which see), without reading the base again.
  if (ReturnLeavesFrame(x, base) || base == kNone) [[unlikely]]
    goto typed_return;
  returnBase = base;
  goto typed_return_at;
}

typed_pop_pair_calculate_return : {
  // TypedPopPair, then TypedCalculateInt and TypedPopReturn (whose Return runs on its own handler).
  Cell *top, *below;
  TopPair<true>(x, frameType, top, below);
  {
    // The commonest case: the result variable held once more (top) and two cells that nothing else holds,
    // the argument (below) and the temporary the Pop after the Calculate drops (which may be the result
    // variable). They go back to the cache together once the Calculate has run: its operands are slots
    // the Pops leave, whose values the Pops do not change. (A constant operand needs the cell limit
    // looked at once the Pops are done: the long way.) The stack's count, slots and base are read once.
    const FastInstruction* calculate = pc + 2;
    const std::uint32_t count = x.ValueStack.Count();
    Cell* const* const slots = x.ValueStack.begin();
    const std::uint32_t base = x.StackBase;
    Cell* const temporary = slots[count - 3];
    const FastOperand& to = calculate->operands[0];
    const FastOperand& from = calculate->operands[1];
    if (to.source == FastOperand::kStack && from.source == FastOperand::kStack &&
        (top->ExtraRefs & ~kBridgeRefMask) != 0 && FreesPlainly(below) &&
        FreesPlainly(temporary, temporary == top ? 1 : 0)) [[likely]] {
      --top->ExtraRefs;
      Cell* d = slots[base + to.number];
      const std::uint32_t s = slots[base + from.number]->Data.U32;
      if (calculate->sub == calcAdd) [[likely]] {
        d->Data.U32 += s;
      } else {
        CalculateWrapping(calculate->sub, d->Data.U32, s, d->Data.U32);
      }
      pc += 4;  // the Return
      // Where it is TypedReturn (which see), the frame's cell goes back with the other two.
      if (pc->handler == kTypedReturn && !ReturnLeavesFrame(x, base) && base != kNone) [[likely]] {
        Cell* const frameCell = slots[base];
        if (frameCell->ExtraRefs == 0) [[likely]] {
          caller = frameCell->Data.Frame;
          typedReturn = frameCell->TypedReturn;
          // The three cells above the frame and the frame itself.
          x.ValueStack.DropLastFrom(count, 4);
          if (x.CallDepth > 0) --x.CallDepth;
          mm.FreeCellsCached(below, temporary, frameCell);
          goto typed_resume;
        }
      }
      x.ValueStack.DropLastFrom(count, 3);
      mm.FreeCellsCached(below, temporary);
      goto* kLabels[pc->handler];
    }
  }
  PopPair(x, mm, pc, top, below);
  pc += 2;  // the Calculate
  if (pc->operands[1].source == FastOperand::kConstant && mm.AtCellLimit()) QOVA_DISPATCH();
  Cell* d = TypedOperand(x, pc->operands[0]);
  const std::uint32_t s = TypedOperand(x, pc->operands[1])->Data.U32;
  // Result := F(A) + F(B), the commonest, without the general operation's dispatch.
  if (pc->sub == calcAdd) {
    d->Data.U32 += s;
  } else {
    CalculateWrapping(pc->sub, d->Data.U32, s, d->Data.U32);
  }
  ++pc;  // the Pop
  PopTop(x, mm, pc, x.ValueStack.begin()[x.ValueStack.Count() - 1]);
  ++pc;
  goto* kLabels[pc->handler];
}

typed_pop_pair_push : {
  // On two slots the proof shows are no call frames.
  Cell *top, *below;
  TopPair<true>(x, frameType, top, below);
  // The commonest, after a call: a variable held once more on top (the call's result) lets go, and the
  // argument below it, which nothing else holds, becomes the new temporary where it stands.
  if ((top->ExtraRefs & ~kBridgeRefMask) != 0 && FreesPlainly(below)) [[likely]] {
    const std::uint32_t count = x.ValueStack.Count();
    --top->ExtraRefs;
    RuntimeType* const type = pc[2].type;  // a PushType with a handler has its type
    WriteCellHead(below, type, type->BaseType);
    std::memset(&below->Data, 0, sizeof(below->Data));
    x.ValueStack.DropLastFrom(count);
    pc += 2;
    QOVA_NEXT();
  }
  if (!PopPairPush(x, mm, pc, top, below)) {
    ++pc;
    QOVA_DISPATCH();
  }
  pc += 2;
  QOVA_NEXT();
}

fast_try:
  OpenTryFrame(x, *pc);
  QOVA_NEXT();

fast_end_try:
  switch (EndTryWithoutError(x, *pc)) {
    case TryMove::kNext: QOVA_NEXT();
    case TryMove::kMoved: goto moved;
    case TryMove::kReference: break;
  }
  QOVA_REFERENCE();

fast_try_return:
  switch (ReturnThroughFrames(x, *pc)) {
    case TryMove::kNext: goto fast_return;
    case TryMove::kMoved: goto moved;
    case TryMove::kReference: break;
  }
  QOVA_REFERENCE();

jump_out:
  // A jump out of a protected construct of the running call.
  if (JumpThroughFrames(x, *pc) != TryMove::kMoved) QOVA_REFERENCE();
moved : {
  // Where a protected block's handler moved the running call: in its own procedure.
  pc = DecodedAt(x, *x.CurrentProc->Fast, x.CurrentPosition, code);
  if (!pc) goto enter;
  QOVA_DISPATCH();
}

#undef QOVA_JUMP
#undef QOVA_BRANCH
#undef QOVA_LOOP_BACK
#undef QOVA_TAKE_JUMP
#undef QOVA_BLOCK_FALLBACK
#undef QOVA_ALT
#undef QOVA_REFERENCE
#undef QOVA_NEXT
#undef QOVA_DISPATCH
#else
  // Without labels as values there is no fast path: the reference runs everything.
  while (x.Status == esRunning && !x.OnStep) {
    if (reference.StepCaught()) x.DoStep();
  }
#endif
}

}  // namespace

const char* FastHandlerName(std::uint8_t handler) {
  static const char* const kNames[kFastHandlerCount] = {
#define QOVA_FAST_HANDLER_NAME(name, label) #name,
      QOVA_FAST_HANDLERS(QOVA_FAST_HANDLER_NAME)
#undef QOVA_FAST_HANDLER_NAME
  };
  return handler < kFastHandlerCount ? kNames[handler] : "?";
}

std::vector<std::uint8_t> GlobalBases(const Executor& exec) {
  std::vector<std::uint8_t> bases;
  bases.reserve(exec.GlobalTable.Count());
  for (const Cell* cell : exec.GlobalTable) bases.push_back(cell ? cell->BaseCode : kUnknownBase);
  return bases;
}

void RunFastPath(Executor& x, ReferenceStepper& reference) {
  while (x.Status == esRunning && !x.OnStep) {
    try {
      RunSlice(x, reference);
      // The slice ended on the count of backward jumps and calls: the run's time budget is due.
      if (x.TicksToBudgetCheck <= 0 && x.Status == esRunning && x.CheckTimeBudget() && x.OnSlice)
        x.OnSlice(x);
    } catch (...) {
      // As the reference loop does, for the faults of the shared operations the handlers call.
      ReportEscapedFault(x);
    }
  }
}

}  // namespace qova
