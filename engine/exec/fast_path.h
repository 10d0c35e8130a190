// The fast path: runs script procedures from a pre-decoded form of their code.
//
// Each procedure is decoded once, on its first entry, into an array of instructions whose fields are
// read and whose constants are built already (FastProc, fast_path.cpp). The hot instructions have
// their own handlers; each handler resolves its operands and checks every condition it relies on before
// it changes anything, and when one does not hold (an unusual type, a pointer or variant, an operand
// out of range, a host call, an open exception frame in the way, the cell limit) the instruction is
// run by the reference interpreter from its start. Errors, their positions and everything else a
// script or host can observe therefore come from the one reference implementation. Instructions
// without a handler always go to the reference.
//
// A procedure decoded on its first entry also gets typed code where its shape can be proven (typed_code.cpp):
// a copy of its instructions whose handlers skip the checks of types, stack heights and call frames that
// hold for every run of it, taken by a frame whose parameters are of the types seen on that first entry.
// Procedures taken from a module image keep their generic code only.
//
// The fast path runs only while no step hook (OnStep) is set: the hook must see every instruction,
// so with it the reference loop runs alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/exec/exact_double.h"
#include "engine/exec/exec.h"

namespace qova {

class ReferenceStepper;

// The fast handlers, one row each: its name (the enum is k<name>) and the label of its code in the run
// loop (fast_path.cpp). Ref stands for the reference interpreter. The enum, the run loop's label table
// and FastHandlerName are all made from this one list.
#define QOVA_FAST_HANDLERS(X)                                                                               \
  X(Ref, reference_step)                                                                                    \
  X(FastAssign, fast_assign)                                                                                \
  X(FastCalculate, fast_calculate)                                                                          \
  X(FastPush, fast_push)                                                                                    \
  X(FastPushVar, fast_push_var)                                                                             \
  X(FastPop, fast_pop)                                                                                      \
  X(FastCall, fast_call)                                                                                    \
  X(FastJump, fast_jump)                                                                                    \
  X(FastJumpIfTrue, fast_jump_if_true)                                                                      \
  X(FastJumpIfFalse, fast_jump_if_false)                                                                    \
  X(FastReturn, fast_return)                                                                                \
  X(FastPushType, fast_push_type)                                                                           \
  X(FastCompare, fast_compare)                                                                              \
  X(FastSetFlag, fast_set_flag)                                                                             \
  X(FastJumpIfFlag, fast_jump_if_flag)                                                                      \
  /* Fused: the compiler's test of a condition, PushType, Compare into the new cell, SetFlag on it, Pop, */ \
  /* JumpIfFlag, in one handler that makes no cell (on the PushType). */                                    \
  X(FastCompareBranch, fast_compare_branch)                                                                 \
  /* Fused: Compare, then JumpIfTrue or JumpIfFalse on the compared variable (on the Compare). */           \
  X(FastCompareJump, fast_compare_jump)                                                                     \
  /* Fused: PushType of an integer type, then Assign to the new cell (on the PushType). */                  \
  X(FastPushAssign, fast_push_assign)                                                                       \
  /* Fused: the compiler's update of a variable through a temporary (X := X op Y): PushType, Assign to */   \
  /* the new cell, Calculate on it, Assign of it back, Pop, for 4-byte integers (on the PushType). */       \
  X(FastUpdate, fast_update)                                                                                \
  /* Fused: PushVar, then Call of a script procedure (on the PushVar). */                                   \
  X(FastPushVarCall, fast_push_var_call)                                                                    \
  /* Fused: two Pops (on the first). */                                                                     \
  X(FastPopPair, fast_pop_pair)                                                                             \
  /* Fused: a run of the compiler's integer expression code (FastBlock), on its first PushType. */          \
  X(FastBlock, fast_block)                                                                                  \
  /* Fused: PushType of a 4-byte integer type, Assign to the new cell, Calculate on it: a new cell */       \
  /* holding X op Y, such as an argument (on the PushType). */                                              \
  X(FastPushCalculate, fast_push_calculate)                                                                 \
  /* Fused: Pop, then Return (on the Pop). */                                                               \
  X(FastPopReturn, fast_pop_return)                                                                         \
  /* Fused: the update X := X + C or X := X - C of a 4-byte integer variable by a 4-byte integer */         \
  /* constant, as FastUpdate has it (on the PushType). */                                                   \
  X(FastIncrement, fast_increment)                                                                          \
  /* Calculate adding or subtracting a 4-byte integer constant to a variable, as `for` loops count. */      \
  X(FastAddConstant, fast_add_constant)                                                                     \
  /* Fused: two Pops, then a PushType left to its own handler, where the new cell is one the Pops give */   \
  /* back (on the first Pop). */                                                                            \
  X(FastPopPairPush, fast_pop_pair_push)                                                                    \
  /* Fused: a backward Jump to a loop's test that FastCompareJump runs, the jump and the test in one */     \
  /* (on the Jump). A for or while loop comes here every round. */                                          \
  X(FastLoopBack, fast_loop_back)                                                                           \
  /* Fused: the seven instructions that push a pointer to a field of a subscripted element, Users[K].Name */ \
  /* (fast_elements.h; on the first PushType). */                                                         \
  X(FastElementPointer, fast_element_pointer)                                                               \
  /* Fused: FastElementPointer, an Assign to or from the field through the pointer, and its Pop. */          \
  X(FastElementAssign, fast_element_assign)                                                                 \
  /* The test FastCompareBranch makes, where the operands are strings (fast_strings.h): on the */          \
  /* PushType, or as the alt of a FastCompareBranch whose operands turn out to be no integers. */           \
  X(FastStringCompareBranch, fast_string_compare_branch)                                                    \
  /* Fused: PushType of a string, then Assign of a string variable or constant to the new cell */           \
  /* (fast_strings.h; on the PushType). */                                                                  \
  X(FastPushAssignString, fast_push_assign_string)                                                          \
  /* Fused: Compare of strings, one a constant, then JumpIfTrue or JumpIfFalse on the result (on the */     \
  /* Compare; fast_strings.h). */                                                                           \
  X(FastStringCompareJump, fast_string_compare_jump)                                                        \
  /* The typed code's handlers (typed_code.cpp): the generic handler of the same name, without the */       \
  /* checks of types, heights and call frames that the procedure's proof has made once. */                  \
  X(TypedAssignInt, typed_assign_int)                                                                       \
  X(TypedCalculateInt, typed_calculate_int)                                                                 \
  X(TypedAddConstant, typed_add_constant)                                                                   \
  X(TypedCompareBranch, typed_compare_branch)                                                               \
  X(TypedCompareJump, typed_compare_jump)                                                                   \
  X(TypedLoopBack, typed_loop_back)                                                                         \
  X(TypedPushCalculate, typed_push_calculate)                                                               \
  X(TypedPopPair, typed_pop_pair)                                                                           \
  X(TypedPopReturn, typed_pop_return)                                                                       \
  X(TypedPushVarCall, typed_push_var_call)                                                                  \
  /* Fused: X := X + C or X - C (TypedAddConstant), then the loop's jump back to its test of X */           \
  /* (TypedLoopBack): a `for` loop's count, jump and test in one (on the Calculate). */                     \
  X(TypedCountLoop, typed_count_loop)                                                                       \
  X(TypedBlock, typed_block)                                                                                \
  /* A typed block that is a loop's whole body, between the loop's test and its count or jump back: */     \
  /* the block, count and test run round after round on registers (FastBlock::loopTest). */               \
  X(TypedBlockLoop, typed_block_loop)                                                                       \
  /* TypedPushVarCall of the procedure itself, with arguments of the types its parameters are taken */      \
  /* to have: straight into its typed code. */                                                              \
  X(TypedSelfCall, typed_self_call)                                                                         \
  /* Fused: TypedPushCalculate, then TypedSelfCall (on the PushType). */                                    \
  X(TypedPushCalculateSelfCall, typed_push_calculate_self_call)                                             \
  /* Return from a frame whose height at the Return is proven. */                                           \
  X(TypedReturn, typed_return)                                                                              \
  /* A forward Jump to a TypedReturn in a procedure without protected blocks: the Return in its place. */   \
  X(TypedJumpReturn, typed_jump_return)                                                                     \
  /* Fused: TypedCompareBranch whose condition, where it does not jump, leads to TypedAssignInt and a */    \
  /* TypedJumpReturn, and where it does, forward: a recursion's base case, `if N < 2 then Result := N` */   \
  /* (on the PushType). */                                                                                  \
  X(TypedCompareAssignReturn, typed_compare_assign_return)                                                  \
  /* Fused: TypedPopPair, TypedCalculateInt, then TypedPopReturn: the end of an expression over what a */   \
  /* call returned, as Result := F(N - 1) + F(N - 2) ends (on the first Pop). */                            \
  X(TypedPopPairCalculateReturn, typed_pop_pair_calculate_return)                                           \
  X(TypedPopPairPush, typed_pop_pair_push)                                                                  \
  X(TypedPop, typed_pop)                                                                                    \
  /* Call of a script procedure from typed code (else as FastCall). */                                      \
  X(TypedCall, typed_call)                                                                                  \
  X(TypedPushAssignInt, typed_push_assign_int)                                                              \
  X(TypedPushVar, typed_push_var)                                                                           \
  /* Protected blocks (fast_try.cpp): Try, EndTry without an error pending, and Return in a procedure */    \
  /* that opens frames. */                                                                                  \
  X(FastTry, fast_try)                                                                                      \
  X(FastEndTry, fast_end_try)                                                                               \
  X(FastTryReturn, fast_try_return)

enum FastHandler : std::uint8_t {
#define QOVA_FAST_HANDLER_ENUM(name, label) k##name,
  QOVA_FAST_HANDLERS(QOVA_FAST_HANDLER_ENUM)
#undef QOVA_FAST_HANDLER_ENUM
      kFastHandlerCount,
};

// The handler's name, for listings and tests.
const char* FastHandlerName(std::uint8_t handler);

// One operand as decoded. A stack variable keeps its slot relative to the frame, known only at run
// time; constants are built once.
struct FastOperand {
  enum Source : std::uint8_t { kStack, kGlobal, kConstant, kElementFixed, kElementVariable };
  Source source = kStack;
  // kStack: the slot relative to the frame base (the variable number less kFrameBaseVar); kGlobal: the
  // global's index; elements: the number of the record or array variable.
  std::uint32_t number = 0;
  std::uint32_t index = 0;  // elements: the fixed index, or the number of the variable holding it
  Cell* constant = nullptr;  // kConstant: its cell; null for a string, which only the reference makes
};

struct FastBlock;

struct FastInstruction {
  std::uint8_t handler = 0;    // the handler that runs it (fast_path.cpp); 0: the reference
  std::uint8_t opcode = 0;     // its opcode
  // Fused handlers whose checks fail run this one in their place: the handler the instruction had
  // before it was fused, or the reference.
  std::uint8_t alt = 0;
  // The operation, comparison or invert byte. On the PushType of a TypedPushCalculateSelfCall:
  // kSlotLessConstant where the argument is a frame slot less a constant, N - 1.
  std::uint8_t sub = 0;
  static constexpr std::uint8_t kSlotLessConstant = 1;
  std::uint32_t start = 0;     // its position in the procedure's code
  std::uint32_t next = 0;      // the position after it
  // A jump's target position, or a call's procedure index. In typed code, on a Compare over two proven
  // Integers that a typed handler runs: the outcomes for which its branch is taken (CompareOutcomes).
  std::uint32_t value = 0;
  // A jump's target instruction, or -1 where no decoded one starts there. In typed code, on a Call: the
  // instruction its caller resumes at, where a frame can keep it (Cell::TypedReturn), else -1.
  std::int32_t target = -1;
  // The typed code's PushVar of a call, or its Call: the bases its proof knows for the callee's
  // parameter slots -1 to -4 (byte k - 1 for slot -k), kUnknownBase where not known
  // (FastProc::packedParams). Four bytes, where the pointers below would leave a gap anyway.
  std::uint32_t argumentBases = ~std::uint32_t{0};
  RuntimeType* type = nullptr;  // PushType
  const FastBlock* block = nullptr;  // kFastBlock
  FastOperand operands[3];
};

// The compiler computes an expression on temporaries: PushType makes one, Assign and Calculate work on
// it, Pop drops it, and Assign stores the result into its variable; other statements are an Assign or
// Calculate on a variable. A block is a run of such statements (with PushType of 4-byte integer types
// or of Double) decoded into operations on registers that stand for the temporaries and on slots that
// stand for the variables, so that no cell is made while every operand is a 4-byte integer (a Double).
// The variables' cells are found, and checked, before anything is computed, and only written after
// everything is: where a check fails, the block's first instruction runs as it would without it.
// (A run that leaves temporaries on the stack, such as arguments, would have to make their cells at its
// end; measured, that cost more than the handlers it replaced.)
struct FastBlock {
  static constexpr std::uint8_t kMaxRegisters = 8;
  static constexpr std::uint8_t kMaxInputs = 8;
  // One operation: `dest` := value `a` (op) value `b`, where a value is register r, or input i at
  // kMaxRegisters + i (a variable written: see `written`). The ...Constant kinds take `immediate` in place of b (kMoveConstant: in place
  // of a). The list ends with kEnd.
  struct Op {
    enum Kind : std::uint8_t {
      kEnd,
      kMove,
      kMoveConstant,
      kAdd,
      kSub,
      kMul,
      kAddConstant,
      kSubConstant,
      kMulConstant,
      // Division and remainder by a constant that can never fail: not zero, and for a signed
      // destination not -1 (the one overflowing case).
      kDivConstant,
      kModConstant,
      // The same, unsigned, by a divisor of at least 2, as a multiplication (DivisionMagic in `magic`).
      kDivConstantUnsigned,
      kModConstantUnsigned,
      // Signed division by a divisor of at least 3, and remainder by one of magnitude at least 3
      // (`immediate`, the magnitude: the remainder takes the dividend's sign alone), as a
      // multiplication (SignedDivisionMagic in `magic`).
      kDivConstantSigned,
      kModConstantSigned,
      // Any other Calculate `operation`, by the rules of IntResult (fast_path.cpp); where it cannot be
      // done there (a zero divisor) the block gives way to its fallback.
      kCalculate,
      kCalculateConstant,
      // A real block's operations (FastBlock::real), on Double registers: each computes at the
      // precision of Extended and rounds to Double, as Calculate does, and gives way to the fallback
      // where Calculate would do anything but store a finite result (infinite or NaN operands or
      // result, a zero divisor). The ...Constant kinds take reals[immediate] in place of b.
      kRealMove,
      kRealMoveConstant,
      kRealAdd,
      kRealSub,
      kRealMul,
      kRealDiv,
      kRealAddConstant,
      kRealSubConstant,
      kRealMulConstant,
      kRealDivConstant,
      // The end of a round of a block loop (FastBlock::loopOps): stores what the block wrote, counts,
      // tests, and starts the next round from the first op or leaves the loop.
      kLoopRound,
      // Chained ops: the kind of the same name, whose `a` is what the op before it computed, taken from
      // where that op left it rather than read back from the values, so that a run of dependent ops
      // does not wait each time for a value to be stored and loaded again.
      kRealAddChained,
      kRealSubChained,
      kRealMulChained,
      kRealDivChained,
      kRealAddConstantChained,
      kRealSubConstantChained,
      kRealMulConstantChained,
      kRealDivConstantChained,
      kMoveChained,
      kAddChained,
      kSubChained,
      kMulChained,
      kAddConstantChained,
      kSubConstantChained,
      kMulConstantChained,
      kDivConstantChained,
      kModConstantChained,
      kDivConstantUnsignedChained,
      kModConstantUnsignedChained,
      kDivConstantSignedChained,
      kModConstantSignedChained,
      kCalculateChained,
      kCalculateConstantChained,
    };
    Kind kind;
    std::uint8_t operation;  // kCalculate: the operation
    bool isSigned;           // the destination's type is signed
    std::uint8_t dest;
    std::uint8_t a;
    std::uint8_t b;
    std::uint32_t immediate;
    std::uint64_t magic = 0;  // the reciprocal of the divisor, for the kinds that multiply
  };
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;
  // The first temporary's slot relative to the frame base, or kNoSlot in a block that uses none.
  std::uint32_t firstSlot = 0;
  std::uint32_t end = 0;        // index of the instruction after the block
  std::uint8_t registers = 0;   // the most temporaries held at once
  std::uint8_t fallback = 0;    // the handler that runs the first PushType where the block's checks fail
  // A real block works on Double temporaries and variables instead of 4-byte integers.
  bool real = false;
  // A real block that reads Integer variables (as Doubles) and so checks that those it writes are not.
  bool readsIntegers = false;
  std::vector<FastOperand> inputs;  // the variables and constants read or written
  std::vector<Op> ops;
  std::vector<SplitReal> reals;  // a real block's constants, as Calculate reads them
  // The inputs the ops write (at kMaxRegisters + i), each stored into its variable once all ops have
  // run. Where an input is read after one is written, or several are written, no input written may be
  // the same cell as another input (a variable passed by reference), which the block checks first.
  std::vector<std::uint8_t> written;
  // The names to compare before the block runs: a written input's cell against another input's, or
  // against the cell of the variable indexing an element among the inputs (`index`).
  struct AliasCheck {
    std::uint8_t written;
    std::uint8_t other;
    bool index;
  };
  std::vector<AliasCheck> aliasChecks;
  // The typed code's proof: the inputs (bit i) that are a frame slot, global or constant of the block's
  // type, whose cells it takes without looking at their type.
  std::uint32_t provenInputs = 0;
  // And the element inputs whose record or array is such a variable of that base type, indexed by a
  // constant or by a 4-byte integer variable: found without looking at the container's or index's type.
  std::uint32_t provenElements = 0;
  // A real block's Integer inputs (readsIntegers) that the proof shows are Integers: read as Doubles
  // without looking at their type.
  std::uint32_t provenIntegers = 0;
  // Every input is covered by the proof above and no written input needs its type checked: the typed
  // handler then reads the inputs straight from the frame and the globals (RunProvenBlock).
  bool allProven = false;
  // In typed code, where the block is the whole body of a loop (TypedBlockLoop): the index of the
  // loop's test (a TypedCompareJump whose jump, the next instruction, leaves the loop and after which
  // the block starts), and of the `for` loop's count (a TypedCountLoop right after the block), or -1
  // where the block is followed by the jump back to the test (TypedLoopBack).
  std::int32_t loopTest = -1;
  std::int32_t loopCount = -1;
  // Then the ops followed by kLoopRound in place of kEnd.
  std::vector<Op> loopOps;
};

// Division by a constant without a division instruction, which takes ten times as long as a
// multiplication and holds up whatever waits for its result.
//
// The reciprocal of a divisor d >= 2 as a fraction of 2^64, rounded up: for every 32-bit n,
// floor(n / d) is the high 64 bits of the 96-bit product n * DivisionMagic(d). (With the magic
// (2^64 + e) / d, 0 <= e < d, the product over 2^64 is n / d + n * e / (d * 2^64), and the excess,
// below 1 / d while n < 2^32, cannot reach the next whole number from n / d, at most 1 - 1 / d above
// one.)
inline std::uint64_t DivisionMagic(std::uint32_t d) {
  return UINT64_MAX / d + 1;
}
inline std::uint32_t DivideByMagic(std::uint32_t n, std::uint64_t magic) {
#if defined(__SIZEOF_INT128__)
  return static_cast<std::uint32_t>((static_cast<unsigned __int128>(n) * magic) >> 64);
#else
  const std::uint64_t low = std::uint64_t(n) * std::uint32_t(magic);
  return static_cast<std::uint32_t>((std::uint64_t(n) * (magic >> 32) + (low >> 32)) >> 32);
#endif
}

// For signed division by d, 3 <= d <= 2^31: floor(2^64 / d) + 1, below 2^63. For every signed 32-bit
// n, n div d (rounded towards zero) is floor(n * magic / 2^64), plus 1 where n is negative. (The
// magic is (2^64 + e) / d with 0 < e <= d, so n * magic / 2^64 lies above n / d by less than 1 / d for
// n >= 0, which leaves the floor alone, and below it by more than 0 and less than 1 / d for n < 0,
// which makes the floor one less than n / d rounded towards zero.)
inline std::uint64_t SignedDivisionMagic(std::uint32_t d) {
  const bool power = (d & (d - 1)) == 0;  // d divides 2^64: UINT64_MAX / d is one short
  return UINT64_MAX / d + (power ? 1 : 0) + 1;
}
inline std::int32_t DivideBySignedMagic(std::int32_t n, std::uint64_t magic) {
#if defined(__SIZEOF_INT128__)
  const auto floor = static_cast<std::int32_t>((static_cast<__int128>(n) * static_cast<std::int64_t>(magic)) >> 64);
#else
  // floor(n * magic / 2^64) from the magnitude of n: the negated ceiling for a negative n.
  const std::uint32_t k = n < 0 ? 0 - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  const std::uint64_t low = std::uint64_t(k) * std::uint32_t(magic);
  const std::uint64_t high = std::uint64_t(k) * (magic >> 32) + (low >> 32);
  const bool exact = (high & 0xFFFFFFFF) == 0 && std::uint32_t(low) == 0;
  const auto quotient = static_cast<std::int32_t>(high >> 32);
  const std::int32_t floor = n < 0 ? -quotient - (exact ? 0 : 1) : quotient;
#endif
  return floor + static_cast<std::int32_t>(static_cast<std::uint32_t>(n) >> 31);
}

// A procedure's decoded code.
struct FastProc {
  std::vector<FastInstruction> code;
  // Instruction index at each code position (one past the end included), -1 where none starts: a
  // jump into the middle of an instruction, or a resumed run, finds its way in through this table.
  std::vector<std::int32_t> at;
  std::vector<std::unique_ptr<Cell>> constants;
  std::vector<std::unique_ptr<FastBlock>> blocks;
  std::vector<std::unique_ptr<char[]>> stringBytes;  // string constants' bytes (fast_strings.h)
  // The typed code (typed_code.cpp): `code` with handlers that rely on the types proven for the
  // procedure, run only where TypedEntryHolds; empty where nothing was proven or nothing gained.
  std::vector<FastInstruction> typed;
  // The lowest parameter slot the typed code names (counted down from -1), and the parameters whose
  // cells it takes to be of a base type: the slot below the frame cell (1 for slot -1) and the type.
  std::uint32_t paramSlots = 0;
  struct ParamCheck {
    std::uint32_t below;
    std::uint8_t base;
  };
  // A procedure taking more parameters of known types than this gets no typed code: the check runs on
  // entries and returns into the procedure (but for calls and returns between typed code, which know
  // the answer), and is kept short.
  static constexpr std::uint32_t kMaxParamChecks = 8;
  std::uint32_t paramCheckCount = 0;
  ParamCheck paramChecks[kMaxParamChecks] = {};
  bool hasTyped = false;  // `typed` is not empty
  // The parameter checks as bytes, where they all name slots -1 to -4 (packedParams): a call whose
  // argumentBases, masked by paramMask, equal paramBases passes them all.
  bool packedParams = false;
  std::uint32_t paramMask = 0;
  std::uint32_t paramBases = 0;
  // Per instruction: the stack height above the frame cell where it starts; -1 where it is never
  // reached from the entry (only the generic code runs it).
  std::vector<std::int32_t> entryHeights;
  // Whether ModuleMayRetypeCallers has been asked for the module of a procedure decoded on entry, and
  // its answer (kept here so that it is asked once per module).
  bool retypeKnown = false;
  bool mayRetypeCallers = true;
  // Proving a procedure costs several times what decoding it does, which a procedure run once without
  // a loop (most of an event script) never earns back: such a procedure gets its typed code on its
  // next entry, if it has one. Only ever set on a procedure decoded on entry, which is the executor's
  // own (an image's procedures are shared and never written during a run).
  bool typedDeferred = false;
};

// The outcomes of comparing two Integers, as bits of a mask: a compare-and-branch over two proven
// Integers keeps those for which it jumps (invert applied), with kProven set, so that it branches
// without a test of the operands' types or a dispatch on the comparison.
struct CompareOutcomes {
  static constexpr std::uint32_t kLess = 1, kEqual = 2, kGreater = 4;
  static constexpr std::uint32_t kProven = 8;
  // The left operand is a frame slot and the right one a constant, as a recursion's base case tests
  // N < 2: both found without looking at their kinds.
  static constexpr std::uint32_t kSlotAndConstant = 16;
  // The outcome of a (op) b: kLess, kEqual or kGreater, without a branch.
  static std::uint32_t Of(std::int32_t a, std::int32_t b) {
    return 1u << (static_cast<std::uint32_t>(a >= b) + static_cast<std::uint32_t>(a > b));
  }
};

// A base type DecodeProc is not told.
constexpr std::uint8_t kUnknownBase = 0xFF;

// The base type of a type index, as the instruction reader asks for it: beyond the last base type
// where the module has no such type.
struct BaseOfType {
  const Executor& exec;
  std::uint32_t operator()(std::uint32_t index) const {
    const RuntimeType* type = exec.TypeByIndex(index);
    return type ? type->BaseType : kLastBaseType + 1u;
  }
};

// `globalBases`: the base type of each global, kUnknownBase where not known (blocks are not made on variables of
// types they never take).
std::shared_ptr<FastProc> DecodeProc(const Executor& exec, const RuntimeProc& proc,
                                     const std::vector<std::uint8_t>& globalBases);
// The base types of the executor's globals, for DecodeProc.
std::vector<std::uint8_t> GlobalBases(const Executor& exec);

// True where a run of a module's code may replace the cell of a slot below a frame (a SetStackType with
// a negative offset, where an instruction the run can reach starts; from any byte of a procedure that
// jumps into the middle of an instruction): then no procedure of it gets typed code.
bool ModuleMayRetypeCallers(const Executor& exec);
// Builds fp.typed for the procedure at `selfIndex` of the procedure table, taking globals and
// parameters to have the given base types (kUnknownBase: not known).
void BuildTypedCode(FastProc& fp, std::uint32_t selfIndex, const std::vector<std::uint8_t>& globalBases,
                    const std::vector<std::uint8_t>& paramBases);

// Runs instructions while the executor's Status is 2 and no step hook is set. Backward jumps and calls
// count TicksToBudgetCheck down; when it runs out the time budget is checked and OnSlice called.
// Returns with the run still going when a step hook was set meanwhile; the caller then goes on with the
// reference loop.
void RunFastPath(Executor& exec, ReferenceStepper& reference);

}  // namespace qova
