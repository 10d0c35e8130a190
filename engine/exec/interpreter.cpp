/*
 * Runs the reference interpreter one instruction at a time. RunReferenceLoop steps while the
 * executor's status is esRunning, and it calls exec.DoStep after each step that completed. Step
 * reads the opcode at CurrentPosition and dispatches to a Do handler. Each handler decodes its
 * fields and operands through a fresh CodeCursor, resolves operands into cells, and reports any
 * error through Fail. Operand objects own the temporaries made from constants and release them
 * when they go out of scope or on error. A C++ exception that escapes a step becomes a script
 * error, so the host never sees it.
 */
#include "engine/exec/interpreter.h"

#include <cstring>
#include <exception>
#include <new>

#include "engine/exec/arithmetic.h"
#include "engine/exec/frames.h"

namespace qova {

// ---- Entry points ------------------------------------------------------------------------------------

void RunReferenceLoop(Executor& exec, ReferenceStepper& reference) {
  // The loop ends when a step changes the status: Step sets esPaused when no procedure is running,
  // and a reported error may end the run.
  while (exec.Status == esRunning) {
    if (reference.StepCaught()) exec.DoStep();
  }
}

bool ReferenceStepper::StepCaught() {
  // Every ReferenceStepper is an Interpreter: its constructor is for Interpreter alone.
  return static_cast<Interpreter&>(*this).StepCaughtHere();
}

bool Interpreter::StepCaughtHere() {
  // Nothing may escape to the host: memory exhaustion and faults of host procedures become errors.
  try {
    return Step();
  } catch (...) {
    // A fault that escapes is reported here and the step counts as not completed, so DoStep does
    // not run for it.
    ReportEscapedFault(x_);
  }
  return false;
}

// Rethrows the exception currently being handled, so it must only be called from inside a catch
// block.
void ReportEscapedFault(Executor& exec) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    exec.ReportError(erOutOfMemory);
  } catch (const std::exception& e) {
    exec.ReportError(erException, e.what());
  } catch (...) {
    exec.ReportError(erException, "unknown fault");
  }
}

bool Interpreter::Fail(std::uint8_t code) {
  x_.ReportError(code);
  return false;
}

// ---- Decoding -----------------------------------------------------------------------------------------

CodeCursor Interpreter::Cursor() {
  // Jump displacements and return positions are taken from CurrentPosition after the instruction's
  // fields are read, so the fields are read starting where the executor stands.
  const RuntimeProc* proc = x_.CurrentProc;
  return CodeCursor(proc->Code, proc->CodeLength, x_.CurrentPosition);
}

std::uint8_t Interpreter::ReadU8(std::uint8_t& value) {
  return Cursor().U8(value) ? 0 : ErOutOfRange;
}

std::uint8_t Interpreter::ReadU32(std::uint32_t& value) {
  return Cursor().U32(value) ? 0 : ErOutOfRange;
}

std::uint8_t Interpreter::Variable(std::uint32_t number, Cell*& cell) {
  // A number below kFirstStackVar names a global. Any other number is taken relative to the
  // running call's StackBase. The subtraction is unsigned, so kFrameBaseVar names the cell at
  // StackBase itself, and kFrameBaseVar - 1 wraps round to the cell at StackBase - 1, which lies
  // below the base.
  if (number < kFirstStackVar) {
    cell = x_.GlobalTable.GetItem(number);
    return cell ? 0 : erOutOfGlobalVarsRange;
  }
  cell = x_.ValueStack.GetItem(x_.StackBase + (number - kFrameBaseVar));
  return cell ? 0 : erOutOfStackRange;
}

std::uint8_t Interpreter::Deref(Cell*& cell) {
  // Only one level of pointer is removed, so a pointer to a pointer yields the inner pointer.
  if (cell->Base() == tcPointer) {
    if (!cell->Data.Target) return erNullPointerException;
    cell = cell->Data.Target;
  }
  return 0;
}

std::uint8_t Interpreter::Follow(Cell*& cell) {
  if (std::uint8_t error = Deref(cell)) return error;
  // A variant is replaced by its content. A missing content and a content without a type are
  // reported as different errors.
  if (cell->Base() == tcVariant) {
    if (!cell->Data.Content) return erNullPointerException;
    if (!cell->Data.Content->Type) return erNullVariantError;
    cell = cell->Data.Content;
  }
  return 0;
}

std::uint8_t Interpreter::Constant(std::uint32_t typeIndex, Operand& out, bool keep) {
  RuntimeType* type = x_.TypeByIndex(typeIndex);
  if (!type) return erInvalidType;
  const std::uint8_t base = type->BaseType;
  const std::uint32_t size = ConstantSize(base);
  if (size == 0 && !IsStringBase(base)) return erInvalidType;
  Cell* cell = nullptr;
  // Strings (size 0) and constants that will be kept (pushed) need a cell from the memory manager.
  // The scratch cell may hold nothing that must be released, and a pushed cell outlives the
  // operand.
  if (size != 0 && !keep) {
    // A run at its cell limit fails on a constant just as it would if the constant took a cell.
    if (x_.MemoryManager.AtCellLimit()) return erOutOfMemory;
    cell = &out.scratch;
    cell->SetType(type);
    cell->ExtraRefs = 0;
    std::memset(&cell->Data, 0, sizeof(cell->Data));
  } else {
    cell = x_.CreateValue(type);
    if (!cell) return erOutOfMemory;
  }
  out.mm = &x_.MemoryManager;
  out.cell = cell;
  out.temp = true;
  const std::uint8_t* bytes = nullptr;
  std::uint32_t length = 0;
  // The cell is already recorded in `out` with `temp` set, so if the value bytes cannot be read,
  // Resolve's drop releases the cell.
  if (!Cursor().ConstantValue(base, bytes, length)) return ErOutOfRange;
  switch (base) {
    case tcExtended: std::memcpy(cell->Data.Extended, bytes, 10); break;  // cells keep the 80-bit bytes
    case tcString:
    case tcPChar:
      cell->Data.Str = EngineStringNew(std::string_view(reinterpret_cast<const char*>(bytes), length));
      break;
    default:
      // The other constants are little-endian integers or IEEE values of `size` bytes.
      std::memcpy(cell->Data.Bytes, bytes, size);
      break;
  }
  return 0;
}

std::uint8_t Interpreter::ReadOperandHead(std::uint8_t& kind, std::uint32_t& number) {
  return Cursor().OperandHead(kind, number) ? 0 : ErOutOfRange;
}

std::uint8_t Interpreter::ResolvePlace(Operand& out, bool follow) {
  std::uint8_t error = Resolve(out, follow);
  // A constant resolves into a temporary. Where a place is required, that temporary is released
  // and the operand is rejected.
  if (!error && out.temp) {
    out.Drop();
    error = erInvalidOpcodeParameter;
  }
  return error;
}

std::uint8_t Interpreter::Resolve(Operand& out, bool follow, bool keep) {
  const std::uint8_t error = ResolveOperand(out, follow, keep);
  if (error) out.Drop();
  return error;
}

std::uint8_t Interpreter::ResolveOperand(Operand& out, bool follow, bool keep) {
  std::uint8_t kind = 0;
  std::uint32_t number = 0;
  if (std::uint8_t error = ReadOperandHead(kind, number)) return error;
  if (kind == okConstant) return Constant(number, out, keep);
  // Any other valid kind is either a plain variable or a subscript of a record or array, whose
  // index comes from the code or from a variable.
  if (kind > kLastOperandKind) return erInvalidOpcodeParameter;
  Cell* cell = nullptr;
  if (std::uint8_t error = Variable(number, cell)) return error;
  if (kind != okVariable) {
    if (std::uint8_t error = Follow(cell)) return error;
    const std::uint8_t base = cell->Base();
    if (base != tcRecord && base != tcArray) return erInvalidType;
    std::uint32_t index = 0;
    if (std::uint8_t error = ReadU32(index)) return error;
    if (kind == okElementVariable) {
      Cell* indexCell = nullptr;
      if (std::uint8_t error = Variable(index, indexCell)) return error;
      // The index variable must be a 32-bit integer. Its value is used as an unsigned element
      // index.
      if (!IsInt32Base(indexCell->Base())) return ErTypeMismatch;
      bool ok = true;
      index = static_cast<std::uint32_t>(ReadInt32(indexCell, ok));
    }
    cell = ElementAt(cell, index);
    if (!cell) return erOutofRecordRange;
  }
  // With `follow` set, an element that is a pointer or a variant is also replaced by what it
  // refers to.
  if (follow) {
    if (std::uint8_t error = Follow(cell)) return error;
  }
  out.cell = cell;
  return 0;
}

void Interpreter::PushCell(Cell* cell) {
  x_.ValueStack.Add(cell);
}

// ---- Instructions -------------------------------------------------------------------------------------

bool Interpreter::Step() {
  // No running procedure means the run has nothing to execute, so it pauses.
  if (!x_.CurrentProc) {
    x_.Status = esPaused;
    return false;
  }
  // Records where this instruction's opcode lies. TakeJump compares against it to spot backward
  // jumps, and the exception handlers read it.
  start_ = x_.CurrentPosition;
  std::uint8_t opcode = 0;
  if (ReadU8(opcode)) return Fail(ErOutOfRange);
  switch (opcode) {
#define QOVA_DISPATCH(name, code, ...) \
  case op##name:                       \
    return Do##name();
    // The instruction list expands into one case per opcode, each calling its Do handler.
    QOVA_INSTRUCTIONS(QOVA_DISPATCH)
#undef QOVA_DISPATCH
    default:
      // Counts as completed: the step hook still sees it.
      Fail(erInvalidOpcode);
      return true;
  }
}

bool Interpreter::DoAssign() {
  Operand dest, source;
  if (std::uint8_t error = ResolvePlace(dest, false)) return Fail(error);
  Cell* d = dest.cell;
  if (std::uint8_t error = Deref(d)) return Fail(error);
  // A constant source is taken: the compiler stores constants with a plain Assign (x := 5).
  if (std::uint8_t error = Resolve(source, false)) return Fail(error);
  Cell* s = source.cell;
  if (std::uint8_t error = Deref(s)) return Fail(error);
  // One 32-bit integer to another, the commonest assignment of all, is a plain copy of the bits.
  if (IsFourByteIntBase(d->Base()) && IsFourByteIntBase(s->Base())) {
    d->Data.U32 = s->Data.U32;
    return true;
  }
  return AssignValue(x_, d, s);
}

bool Interpreter::DoCalculate() {
  std::uint8_t operation = 0;
  if (ReadU8(operation)) return Fail(ErOutOfRange);
  Operand dest, source;
  if (std::uint8_t error = ResolvePlace(dest, true)) return Fail(error);
  if (std::uint8_t error = Resolve(source, true)) return Fail(error);
  bool done = Calculate(x_, operation, dest.cell, source.cell);
  return done;
}

bool Interpreter::DoPush() {
  Operand value;
  if (std::uint8_t error = Resolve(value, true, true)) return Fail(error);
  // A constant resolved with `keep` already lives in a managed cell, so ownership passes to the
  // stack without a copy.
  if (value.temp) {
    PushCell(value.Take());
    return true;
  }
  // A variable is copied into a fresh cell, so the stack holds a value that is independent of the
  // variable.
  Cell* copy = x_.CreateValue(value.cell->Type);
  if (!copy) return Fail(erOutOfMemory);
  if (!AssignValue(x_, copy, value.cell)) {
    x_.ReleaseValue(copy);
    return false;
  }
  PushCell(copy);
  return true;
}

bool Interpreter::DoPushVar() {
  Operand variable;
  if (std::uint8_t error = ResolvePlace(variable, false)) return Fail(error);
  Cell* cell = variable.cell;
  if (std::uint8_t error = Deref(cell)) return Fail(error);
  // Unlike Push, the variable's own cell goes onto the stack. The extra reference keeps it alive
  // while both the variable and the stack slot hold it.
  ++cell->ExtraRefs;
  PushCell(cell);
  return true;
}

bool Interpreter::DoPop() {
  const std::uint32_t count = x_.ValueStack.Count();
  if (count == 0) return Fail(erOutOfStackRange);
  // Releases only the top cell.
  x_.ReleaseStackTo(count - 1);
  return true;
}

bool Interpreter::DoCall() {
  std::uint32_t index = 0;
  if (ReadU32(index)) return Fail(ErOutOfRange);
  if (index >= x_.ProcTable.size()) return Fail(erOutOfProcRange);
  return CallProc(index);
}

bool Interpreter::CallProc(std::uint32_t index) {
  // Both imported and script calls count one tick. A spent budget leaves the call undone and the
  // step not completed.
  if (!TickWithinBudget(x_)) return false;
  RuntimeProc* proc = x_.ProcTable[index].get();
  if (proc->Imported) {
    // A missing host handler and one that returns false are both reported as erCouldNotCallProc.
    if (!proc->Handler || !proc->Handler(x_, *proc, x_.GlobalTable, x_.ValueStack)) {
      // Counts as completed: the report may have moved execution, or ended the run.
      x_.ReportError(erCouldNotCallProc);
    }
    return true;
  }
  // The call-depth limit applies only to script calls, which push a frame.
  if (!CallDepthAllows(x_)) return Fail(erOutOfMemory);
  Cell* frame = x_.CreateValue(ReturnAddressType());
  if (!frame) return Fail(erOutOfMemory);
  // The return position is the position after the call's index field, so a Return goes on with the
  // next instruction.
  EnterCall(x_, frame, proc, x_.CurrentPosition);
  return true;
}

bool Interpreter::DoJump() {
  std::uint32_t displacement = 0;
  if (ReadU32(displacement)) return Fail(ErOutOfRange);
  // The addition wraps modulo 2^32, so displacements can go backward. For example, a position of
  // 20 and a displacement of 0xFFFFFFF0 give a target of 4.
  return TakeJump(x_.CurrentPosition + displacement);
}

bool Interpreter::TakeJump(std::uint32_t target) {
  // A target at or before the opcode is a backward jump. This includes a jump to the instruction
  // itself, and only those jumps count a tick.
  if (target <= start_ && !TickWithinBudget(x_)) return false;
  JumpTo(target);
  return true;
}

bool Interpreter::DoJumpIf(bool whenTrue) {
  std::uint32_t displacement = 0;
  if (ReadU32(displacement)) return Fail(ErOutOfRange);
  Operand condition;
  if (std::uint8_t error = ResolvePlace(condition, true)) return Fail(error);
  if (!IsInt32Base(condition.cell->Base())) return Fail(erInvalidType);
  bool ok = true;
  const bool isTrue = ReadInt32(condition.cell, ok) != 0;
  if (isTrue == whenTrue) return TakeJump(x_.CurrentPosition + displacement);
  return true;
}

bool Interpreter::DoSetStackType() {
  std::uint32_t typeIndex = 0, offset = 0;
  if (ReadU32(typeIndex) || ReadU32(offset)) return Fail(ErOutOfRange);
  RuntimeType* type = x_.TypeByIndex(typeIndex);
  if (!type) return Fail(erInvalidType);
  // The offset is taken relative to the running call's StackBase, like stack variables.
  const std::uint32_t index = x_.StackBase + offset;
  Cell* old = x_.ValueStack.GetItem(index);
  if (!old) return Fail(erOutOfStackRange);
  // A frame's return-address cell may not be retyped, since that would break the return from the
  // call.
  if (old->Type == ReturnAddressType()) return Fail(erInvalidType);
  Cell* cell = x_.CreateValue(type);
  if (!cell) return Fail(erOutOfMemory);
  // The new cell is stored before the old one is released, so the slot never holds a released
  // cell.
  x_.ValueStack.SetItem(index, cell);
  x_.ReleaseValue(old);
  return true;
}

bool Interpreter::DoPushType() {
  std::uint32_t typeIndex = 0;
  if (ReadU32(typeIndex)) return Fail(erInvalidType);
  RuntimeType* type = x_.TypeByIndex(typeIndex);
  if (!type) return Fail(erInvalidType);
  // No cell for a valid type: the run is out of memory (its cell limit or its memory budget).
  Cell* cell = x_.CreateValue(type);
  if (!cell) return Fail(erOutOfMemory);
  PushCell(cell);
  return true;
}

bool Interpreter::DoCompare() {
  std::uint8_t comparison = 0;
  if (ReadU8(comparison)) return Fail(ErOutOfRange);
  Operand dest, left, right;
  if (std::uint8_t error = ResolvePlace(dest, true)) return Fail(error);
  // Comparisons see a variant's content itself, so that a Null content compares as Null.
  // Like the resolvers, drops the operand on an error.
  auto operand = [this](Operand& o) -> std::uint8_t {
    if (std::uint8_t error = Resolve(o, false)) return error;
    std::uint8_t error = Deref(o.cell);
    if (!error && o.cell->Base() == tcVariant) {
      if (o.cell->Data.Content)
        o.cell = o.cell->Data.Content;
      else
        error = erNullPointerException;
    }
    if (error) o.Drop();
    return error;
  };
  if (std::uint8_t error = operand(left)) return Fail(error);
  if (std::uint8_t error = operand(right)) {
    // The left operand is released before the error is reported, as the resolvers' rule requires.
    left.Drop();
    return Fail(error);
  }
  bool done = Compare(x_, comparison, dest.cell, left.cell, right.cell);
  return done;
}

bool Interpreter::DoCallVar() {
  Operand target;
  if (std::uint8_t error = Resolve(target, true)) return Fail(error);
  const std::uint8_t base = target.cell->Base();
  // The procedure index is the raw 32 bits. A negative S32 such as -1 becomes 0xFFFFFFFF and is
  // rejected below as out of range.
  if (base != tcU32 && base != tcS32) {
    target.Drop();
    return Fail(ErTypeMismatch);
  }
  const std::uint32_t index = target.cell->Data.U32;
  // The target is released before the call, since CallProc may move execution into another
  // procedure.
  target.Drop();
  // The main procedure cannot be called through a variable.
  if (index >= x_.ProcTable.size() || index == x_.MainProc) return Fail(erOutOfProcRange);
  return CallProc(index);
}

bool Interpreter::DoSetPointer() {
  Operand dest;
  if (std::uint8_t error = Resolve(dest, false)) return Fail(error);
  if (dest.temp || dest.cell->Base() != tcPointer) {
    dest.Drop();
    return Fail(erInvalidOpcodeParameter);
  }
  Cell* pointer = dest.cell;
  // The old target stays referenced while the new one is resolved: the new target may be reached
  // through this same pointer (chained subscripts), and the old one may have no other holder.
  Cell* old = pointer->Data.Target;
  Operand target;
  if (std::uint8_t error = ResolvePlace(target, false)) {
    // If the new target cannot be resolved, the pointer is left null and its old target is
    // released.
    pointer->Data.Target = nullptr;
    x_.ReleaseValue(old);
    return Fail(error);
  }
  // The new target gains its reference before the old one is released.
  ++target.cell->ExtraRefs;
  pointer->Data.Target = target.cell;
  x_.ReleaseValue(old);
  return true;
}

bool Interpreter::DoNotNegate(bool negate) {
  Operand variable;
  if (std::uint8_t error = ResolvePlace(variable, false)) return Fail(error);
  return negate ? Negate(x_, variable.cell) : Not(x_, variable.cell);
}

bool Interpreter::DoSetFlag() {
  Operand condition;
  if (std::uint8_t error = ResolvePlace(condition, true)) return Fail(error);
  std::uint8_t invert = 0;
  if (ReadU8(invert)) return Fail(ErOutOfRange);
  if (!IsInt32Base(condition.cell->Base())) return Fail(erInvalidType);
  bool ok = true;
  const bool isZero = ReadInt32(condition.cell, ok) == 0;
  // A nonzero `invert` sets the flag when the condition is zero. Otherwise the flag is set when
  // the condition is nonzero.
  x_.ConditionFlag = invert != 0 ? isZero : !isZero;
  return true;
}

bool Interpreter::DoJumpIfFlag() {
  std::uint32_t displacement = 0;
  if (ReadU32(displacement)) return Fail(ErOutOfRange);
  // The displacement is taken from the position after this instruction, the same as for the other
  // jumps.
  if (x_.ConditionFlag) return TakeJump(x_.CurrentPosition + displacement);
  return true;
}

}  // namespace qova
