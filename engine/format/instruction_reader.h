// Reading instructions back from code bytes: the one decoder of the instruction table, for everything
// that reads code (the executor's interpreters, the module listing, the tests' disassembler).
//
// Two levels. CodeCursor reads single fields with bounds checks and leaves the position where the
// failing field starts, so that an interpreter resolving operands as it goes reports its errors at the
// exact byte it reports them today. DecodeInstruction walks a whole instruction from the table's field
// kinds, for readers that want all of it at once.
#pragma once

#include <cstdint>

#include "engine/format/module_format.h"

namespace qova {

// Bounds-checked reads from one procedure's code. The position belongs to the caller (an interpreter
// keeps it in its own state); a read that does not fit leaves it unchanged and returns false.
class CodeCursor {
 public:
  CodeCursor(const uint8_t* code, uint32_t length, uint32_t& position)
      : code_(code), length_(length), position_(position) {}

  uint32_t Position() const { return position_; }
  uint32_t Length() const { return length_; }

  bool U8(uint8_t& value) {
    if (position_ >= length_) return false;
    value = code_[position_++];
    return true;
  }

  bool U32(uint32_t& value) {
    if (position_ > length_ || length_ - position_ < 4) return false;
    value = ReadU32LE(code_ + position_);
    position_ += 4;
    return true;
  }

  // An operand's kind byte and number. One check covers both when they fit; near the end of the code
  // the kind byte alone may still be read, and the position then stands at the number that does not.
  bool OperandHead(uint8_t& kind, uint32_t& number) {
    const uint32_t at = position_;
    if (at < length_ && length_ - at >= 5) {
      kind = code_[at];
      number = ReadU32LE(code_ + at + 1);
      position_ = at + 5;
      return true;
    }
    return U8(kind) && U32(number);
  }

  // `count` raw bytes.
  bool Bytes(uint32_t count, const uint8_t*& bytes) {
    if (position_ > length_ || length_ - position_ < count) return false;
    bytes = code_ + position_;
    position_ += count;
    return true;
  }

  // The value of a constant operand of base type `base`: ConstantSize bytes, or for strings and PChars a
  // u32 length and that many bytes. False when it runs past the end (the position then stands at the
  // part that does not fit: the length, or the bytes after it) or the base takes no constants.
  bool ConstantValue(uint8_t base, const uint8_t*& bytes, uint32_t& length) {
    length = ConstantSize(base);
    if (length == 0) {
      if (!IsStringBase(base)) return false;
      if (!U32(length)) return false;
    }
    return Bytes(length, bytes);
  }

 private:
  const uint8_t* code_;
  uint32_t length_;
  uint32_t& position_;
};

// Jumps and Try blocks, as the table tells them.
constexpr bool IsJumpField(Field field) {
  return field == Field::kJump || field == Field::kTryTarget;
}
// An instruction that may continue elsewhere than after itself by a displacement (not Try, whose
// displacements name blocks entered on an error or on leaving).
constexpr bool IsJumpInstruction(const InstructionInfo& info) {
  for (int i = 0; i < info.fieldCount; ++i)
    if (info.fields[i] == Field::kJump) return true;
  return false;
}

// ---- Whole instructions -------------------------------------------------------------------------------

// What is wrong with an operand that was read in full nonetheless (its head), so that a listing shows
// the fault and goes on.
enum class OperandFault : uint8_t {
  kNone,
  kInvalidKind,       // a kind byte beyond the last operand kind: nothing follows the head
  kUnknownType,       // a constant of a type index the module does not have: no value follows
  kNotConstantType,   // a constant of a base type that takes no constants: no value follows
};

struct DecodedOperand {
  uint8_t kind = 0;
  uint32_t number = 0;       // variable number, or a constant's type index
  uint32_t index = 0;        // elements: the element index or the index variable's number
  uint8_t constantBase = 0;  // constants: the base code of their type
  const uint8_t* value = nullptr;  // constants: their value bytes
  uint32_t valueLength = 0;
  OperandFault fault = OperandFault::kNone;
};

struct DecodedField {
  Field kind = Field::kOperand;
  uint32_t value = 0;  // every field but an operand: the byte or u32 read
  DecodedOperand operand;
};

struct DecodedInstruction {
  const InstructionInfo* info = nullptr;  // null: the byte at `start` is no opcode
  uint8_t opcode = 0;
  uint32_t start = 0;
  uint32_t end = 0;  // position after the instruction
  DecodedField fields[kMaxInstructionFields];

  // Where a jump or Try field leads: its displacement counts from the end of the instruction.
  uint32_t Target(int field) const { return end + fields[field].value; }
};

enum class DecodeResult : uint8_t {
  kOk,             // operand faults, if any, are in the operands
  kInvalidOpcode,  // nothing after the opcode byte can be decoded
  kTruncated,      // the instruction runs past the end of the code
};

// One operand at the cursor. `baseOfType(typeIndex)` returns the base code of a type index, or a value
// beyond kLastBaseType for an index the module does not have.
template <class BaseOfType>
bool DecodeOperand(CodeCursor& cursor, const BaseOfType& baseOfType, DecodedOperand& out) {
  if (!cursor.OperandHead(out.kind, out.number)) return false;
  switch (out.kind) {
    case okVariable:
      return true;
    case okElementFixed:
    case okElementVariable:
      return cursor.U32(out.index);
    case okConstant: {
      const uint32_t base = baseOfType(out.number);
      if (base > kLastBaseType) {
        out.fault = OperandFault::kUnknownType;
        return true;
      }
      out.constantBase = static_cast<uint8_t>(base);
      if (ConstantSize(out.constantBase) == 0 && !IsStringBase(out.constantBase)) {
        out.fault = OperandFault::kNotConstantType;
        return true;
      }
      return cursor.ConstantValue(out.constantBase, out.value, out.valueLength);
    }
    default:
      out.fault = OperandFault::kInvalidKind;
      return true;
  }
}

// The instruction at the cursor, every field as the table lists it.
template <class BaseOfType>
DecodeResult DecodeInstruction(CodeCursor& cursor, const BaseOfType& baseOfType, DecodedInstruction& out) {
  out = DecodedInstruction{};
  out.start = cursor.Position();
  if (!cursor.U8(out.opcode)) return DecodeResult::kTruncated;
  out.info = InstructionOf(out.opcode);
  if (!out.info) return DecodeResult::kInvalidOpcode;
  for (int i = 0; i < out.info->fieldCount; ++i) {
    DecodedField& field = out.fields[i];
    field.kind = out.info->fields[i];
    bool read = false;
    if (field.kind == Field::kOperand) {
      read = DecodeOperand(cursor, baseOfType, field.operand);
    } else if (FieldSize(field.kind) == 1) {
      uint8_t byte = 0;
      read = cursor.U8(byte);
      field.value = byte;
    } else {
      read = cursor.U32(field.value);
    }
    if (!read) return DecodeResult::kTruncated;
  }
  out.end = cursor.Position();
  return DecodeResult::kOk;
}

}  // namespace qova
