#include "engine/exec/fast_elements.h"

#include "engine/exec/engine_string.h"
#include "engine/exec/values.h"

namespace qova {

namespace {

bool IsSetPointer(const FastInstruction& insn) {
  return insn.opcode == opSetPointer && insn.next > insn.start;  // decoded in full
}

bool IsVariable(const FastOperand& o) {
  return o.source == FastOperand::kStack || o.source == FastOperand::kGlobal;
}

bool IsSlot(const FastOperand& o, std::uint32_t slot) {
  return o.source == FastOperand::kStack && o.number == slot;
}

// An element operand's variable number for a frame slot.
std::uint32_t SlotVariable(std::uint32_t slot) {
  return slot + kFrameBaseVar;
}

Cell* VariableCell(const Executor& x, const FastOperand& o) {
  return o.source == FastOperand::kStack ? x.ValueStack.GetItem(x.StackBase + o.number)
                                         : x.GlobalTable.GetItem(o.number);
}

bool IsFourByteInt(const Cell* cell) {
  return static_cast<std::uint8_t>(cell->BaseCode - tcU32) <= tcS32 - tcU32;
}

bool IsContainer(const Cell* cell) {
  return cell->BaseCode == tcArray || cell->BaseCode == tcRecord;
}

// ElementAt of a record or array.
Cell* Element(const Cell* container, std::uint32_t index) {
  const ElementBlock* block = container->Data.Elements;
  return block && index < block->Count ? const_cast<ElementBlock*>(block)->Items()[index] : nullptr;
}

}  // namespace

bool IsElementPointerRun(const FastInstruction* s) {
  if (s[0].handler != kFastPushType || s[0].type->BaseType != tcPointer) return false;
  // The index's PushType has its handler fused with the Assign that follows (kFastPushAssign).
  if (s[2].opcode != opPushType || !s[2].type ||
      (s[2].type->BaseType != tcU32 && s[2].type->BaseType != tcS32))
    return false;
  if (!IsSetPointer(s[1]) || !IsSetPointer(s[4]) || !IsSetPointer(s[6]) || s[3].handler != kFastAssign ||
      s[5].handler != kFastPop)
    return false;
  const FastOperand& pointer = s[1].operands[0];
  if (pointer.source != FastOperand::kStack || !IsVariable(s[1].operands[1])) return false;
  const std::uint32_t index = s[3].operands[0].number;
  if (!IsSlot(s[3].operands[0], pointer.number + 1) || !IsVariable(s[3].operands[1])) return false;
  const FastOperand& element = s[4].operands[1];
  const FastOperand& field = s[6].operands[1];
  return IsSlot(s[4].operands[0], pointer.number) && element.source == FastOperand::kElementVariable &&
         element.number == SlotVariable(pointer.number) && element.index == SlotVariable(index) &&
         IsSlot(s[6].operands[0], pointer.number) && field.source == FastOperand::kElementFixed &&
         field.number == SlotVariable(pointer.number);
}

namespace {

// The field the seven instructions from `pc` aim their pointer at, where every check passes (the
// pointer and the index then take the next two slots without a charge); null where one fails.
Cell* FieldOfRun(Executor& x, const FastInstruction* pc) {
  const std::uint32_t height = x.ValueStack.Count();
  if (x.StackBase + pc[1].operands[0].number != height || !x.MemoryManager.HasQuickRoomFor(2)) return nullptr;
  // SetPointer P, A: the array (or record) itself, not followed.
  const Cell* container = VariableCell(x, pc[1].operands[1]);
  if (!container || !IsContainer(container)) return nullptr;
  // Assign T, K as the generic handler copies between 4-byte integers; T's value is the index.
  const Cell* index = VariableCell(x, pc[3].operands[1]);
  if (!index || !IsFourByteInt(index)) return nullptr;
  // SetPointer P, P[T]: P followed reaches the array; then SetPointer P, P[field]: the element followed
  // (it is no pointer or variant here) reaches the record.
  const Cell* element = Element(container, index->Data.U32);
  if (!element || !IsContainer(element)) return nullptr;
  return Element(element, pc[6].operands[1].index);
}

}  // namespace

bool PushElementPointer(Executor& x, const FastInstruction* pc) {
  Cell* field = FieldOfRun(x, pc);
  if (!field) return false;
  Cell* pointer = x.MemoryManager.AllocCellCached();
  if (!pointer) return false;
  pointer->MakeEmpty(pc[0].type);
  // The references taken on the array and the element went back as the pointer moved on.
  ++field->ExtraRefs;
  pointer->Data.Target = field;
  x.CurrentPosition = pc[6].next;
  x.ValueStack.Push(pointer);
  return true;
}

bool IsElementAssignRun(const FastInstruction* s) {
  if (!IsElementPointerRun(s) || s[7].opcode != opAssign || s[7].next <= s[7].start ||
      s[8].handler != kFastPop)
    return false;
  const std::uint32_t pointer = s[1].operands[0].number;
  const FastOperand& d = s[7].operands[0];
  const FastOperand& source = s[7].operands[1];
  if (IsSlot(source, pointer)) return IsVariable(d) && !IsSlot(d, pointer);
  return IsSlot(d, pointer) && (IsVariable(source) || source.source == FastOperand::kConstant);
}

bool AssignElement(Executor& x, const FastInstruction* pc) {
  Cell* field = FieldOfRun(x, pc);
  if (!field) return false;
  const FastInstruction& assign = pc[7];
  const bool reads = IsSlot(assign.operands[1], pc[1].operands[0].number);
  const FastOperand& other = assign.operands[reads ? 0 : 1];
  // The variable read or written beside the field; a slot at or above the pointer's is not there yet
  // (where the pointer would stand, the operand names the pointer itself, which the decoder saw to).
  const Cell* variable;
  if (other.source == FastOperand::kConstant) {
    variable = other.constant;  // a number, as a string constant would make a string
  } else {
    variable = VariableCell(x, other);
    if (!variable) return false;
  }
  Cell* d = reads ? const_cast<Cell*>(variable) : field;
  const Cell* s = reads ? field : variable;
  // As the Assign through the pointer runs outside the reference: 4-byte integers copied, strings
  // shared; anything else is left to it. (A number constant needs room for a cell beside the
  // pointer, which the room for two cells has made sure of.)
  if (IsFourByteInt(d) && IsFourByteInt(s)) {
    d->Data.U32 = s->Data.U32;
  } else if (d->BaseCode == tcString && s->BaseCode == tcString && other.source != FastOperand::kConstant) {
    EngineStringAssign(&d->Data.Str, s->Data.Str);
  } else {
    return false;
  }
  x.CurrentPosition = pc[8].next;
  return true;
}

}  // namespace qova
