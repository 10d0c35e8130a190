// Interpreter: decodes and executes the instructions of the running procedure.
//
// Instructions are decoded straight from the procedure's code bytes on every execution, field by field
// through the format's CodeCursor; every field read is bounds-checked ("Out Of Range" past the end,
// reported where the field starts), and every operand is resolved afresh into a value cell. An instruction that meets an error releases what it holds, reports the error and stops: the
// report either moves execution to a script handler or ends the run.
#pragma once

#include <cstdint>

#include "engine/exec/exec.h"
#include "engine/exec/reference_step.h"
#include "engine/format/instruction_reader.h"

namespace qova {

class Interpreter final : public ReferenceStepper {
 public:
  explicit Interpreter(Executor& exec) : ReferenceStepper(exec) {}

  // Executes one instruction where the executor stands; true when it completed (the step hook is then
  // due). A fault that escapes it (memory exhaustion, a host procedure's exception) becomes an error.
  bool StepCaughtHere();

 private:
  // A resolved operand. A temporary (from a constant) belongs to the operand and is released with it.
  // A number constant that the instruction only reads lives in `scratch`, inside the operand itself:
  // most instructions of a loop carry one, and a cell from the memory manager for each would cost an
  // allocation and a release per execution.
  struct Operand {
    CellAllocator* mm = nullptr;
    Cell* cell = nullptr;
    bool temp = false;
    Cell scratch;  // set up by Constant when used; holds nothing that needs releasing
    Operand() = default;
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;
    ~Operand() { Drop(); }
    void Drop() {
      if (temp && cell != &scratch) ReleaseValue(*mm, cell);
      cell = nullptr;
      temp = false;
    }
    // Hands a temporary over to a new owner (the stack). Only for operands resolved with `keep`.
    Cell* Take() {
      temp = false;
      return cell;
    }
  };

  // Executes one instruction; true when it completed (the step hook then runs).
  bool Step();
  // Reports an error where the executor stands; always false, for `return Fail(...)`.
  bool Fail(std::uint8_t code);

  // The running procedure's code, read from where the executor stands.
  CodeCursor Cursor();
  // Field readers. Each returns an error code (0 when the field was read) and reports nothing, so that
  // callers release what they hold before reporting.
  std::uint8_t ReadU8(std::uint8_t& value);
  std::uint8_t ReadU32(std::uint32_t& value);
  std::uint8_t Variable(std::uint32_t number, Cell*& cell);
  static std::uint8_t Follow(Cell*& cell);
  // `keep`: the instruction keeps a constant's cell (Push), so it must come from the memory manager.
  std::uint8_t Constant(std::uint32_t typeIndex, Operand& out, bool keep);
  // Both resolvers drop the operand on an error, so that a caller only reports it.
  std::uint8_t Resolve(Operand& out, bool follow, bool keep = false);
  // An operand that must name a variable: a constant there is "Invalid Opcode Parameter".
  std::uint8_t ResolvePlace(Operand& out, bool follow);
  // Resolve without the drop.
  std::uint8_t ResolveOperand(Operand& out, bool follow, bool keep);
  // Reads an operand's kind and number.
  std::uint8_t ReadOperandHead(std::uint8_t& kind, std::uint32_t& number);
  // A pointer operand replaced by its target.
  static std::uint8_t Deref(Cell*& cell);
  void PushCell(Cell* cell);

  bool DoAssign();
  bool DoCalculate();
  bool DoPush();
  bool DoPushVar();
  bool DoPop();
  bool DoCall();
  bool DoJump();
  bool DoJumpIf(bool whenTrue);
  bool DoJumpIfTrue() { return DoJumpIf(true); }
  bool DoJumpIfFalse() { return DoJumpIf(false); }
  bool DoSetStackType();
  bool DoPushType();
  bool DoCompare();
  bool DoCallVar();
  bool DoSetPointer();
  bool DoNotNegate(bool negate);
  bool DoNot() { return DoNotNegate(false); }
  bool DoNegate() { return DoNotNegate(true); }
  bool DoSetFlag();
  bool DoJumpIfFlag();
  bool CallProc(std::uint32_t index);
  // A jump taken by a jump instruction; one backward (a loop going round) counts against the time budget.
  bool TakeJump(std::uint32_t target);

  // Exception frames and leaving procedures (exceptions.cpp).
  // Both take the position of their own opcode from start_.
  bool DoReturn();
  bool DoTry();
  bool DoEndTry();
  // Removes the innermost frame; raises its pending error again or continues after the construct.
  void FinishFrame();
  // Continues at `target` of a jump in the running procedure. Protected constructs of the running call
  // that the jump leaves have their pending finally blocks run first, innermost first; the jump then
  // resumes from the block's EndTry.
  void JumpTo(std::uint32_t target);

};

}  // namespace qova
