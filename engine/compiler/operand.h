// Operand records of the procedure-body compiler: everything a body reads or writes is first held as
// an operand (a variable with its subscripts, a constant, a call, a calculation, a temporary) and then
// prepared, written into the code and released.
//
// Owned by the body compiler (operands, expressions, value stores, calls, statements).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/compiler/records.h"

namespace qova {

// What a body operand holds. Variables and constants are written to the module as its okVariable and
// okConstant operands (or, with subscripts, its element kinds); the other kinds exist only inside the
// compiler and are turned into those first.
enum class OpKind : uint8_t {
  Variable,
  Constant,
  VarRef,
  Call,
  Calc,
  Temp,
  Computed,
  ProcVarCall,
  ProcAddress,
  ArrayCtor,
  FilledTemp,
  Nil,
  Cast,
};

// Operand modifiers (a set).
inline constexpr uint8_t omNot = 1;
inline constexpr uint8_t omMinus = 2;
inline constexpr uint8_t omNoTypeCheck = 4;

// Read modes of ReadOperand.
inline constexpr uint8_t rmValue = 0;
inline constexpr uint8_t rmVariable = 1;
inline constexpr uint8_t rmStatement = 2;

// Subscript entry kinds.
inline constexpr uint8_t skField = 0;
inline constexpr uint8_t skConstIndex = 1;
inline constexpr uint8_t skIndexExpr = 2;
inline constexpr uint8_t skPointer = 3;

struct Operand;
using OperandPtr = std::unique_ptr<Operand>;

struct Subscript {
  uint8_t kind = skField;
  int32_t type = kNoType;  // `UsedTypes` number of what the entry selects
  uint32_t value = 0;      // field index / flat slot index, or the constant index
  OperandPtr operand;      // skIndexExpr: the index; skPointer: the pointer temporary
};

// The leaf cells of a record-typed field used as a whole. Records are flat at run time (a field of
// record type is the run of its leaves inside the containing record), so such a field is the fields
// `first` to `first + count - 1` of the record that `container` holds: the variable itself, or a
// pointer temporary that reaches the element holding the field.
struct RecordPartCells {
  uint32_t container = 0;
  uint32_t first = 0;
  uint32_t count = 0;
  OperandPtr pointer;  // the pointer temporary, when there is one
};

// One argument of a call.
struct CallArgument {
  OperandPtr operand;
  OperandPtr slot;  // the stack slot made while the call is emitted
  int32_t formalType = kNoType;
  // VAR arguments whose place is reached before any argument is pushed and let go after the arguments
  // are popped, so that it stays the same place through the call:
  //   pinned  an element behind a pointer temporary, for a callee that does not follow pointers: the
  //           element itself is pushed;
  //   part    a record-typed field (count > 0): copied into its slot before the call and back after.
  bool pinned = false;
  RecordPartCells part;
  size_t slotIndex = 0;  // part only: its slot among the call's slots
};

// An item of an expression list: an operand, or an operation.
struct ExprItem {
  bool isOperation = false;
  uint8_t operation = 0;
  OperandPtr operand;
};

struct Operand {
  OpKind kind = OpKind::Variable;
  uint8_t modifiers = 0;
  uint32_t position = 0;
  // OpKind::Variable, OpKind::VarRef, OpKind::Temp, OpKind::Computed, OpKind::FilledTemp: the variable
  // number.
  uint32_t varNumber = 0;
  // OpKind::Call, OpKind::ProcAddress: the procedure number.
  int32_t procNumber = -1;
  // OpKind::Calc: the result type; OpKind::Cast: the target type (both `UsedTypes` numbers).
  int32_t type = kNoType;
  std::unique_ptr<ConstValue> constant;    // OpKind::Constant (type is a `UsedTypes` number)
  std::vector<Subscript> subscripts;        // empty means none
  // While a pointer temporary stands in for the subscripts: the list it replaced, put back on release
  // so that the place can be prepared again (a store may write one place several times).
  std::vector<Subscript> savedSubscripts;
  std::vector<CallArgument> arguments;  // OpKind::Call, OpKind::ProcVarCall
  std::vector<ExprItem> items;          // OpKind::Calc: left, operation, right
  std::vector<OperandPtr> elements;     // OpKind::ArrayCtor
  // OpKind::Computed: the operand it was computed from; OpKind::Cast: the inner operand; OpKind::ProcVarCall:
  // the operand holding the procedural value.
  OperandPtr inner;
};

}  // namespace qova
