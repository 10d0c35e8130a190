// The instruction decoder shared by the interpreters, the module listing and the tests' disassembler.
#include "engine/format/instruction_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qova {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Type 0 is an S32, type 1 a String, type 2 a record; other indexes do not exist.
uint32_t BaseOf(uint32_t type) {
  static const uint8_t kBases[] = {tcS32, tcString, tcRecord};
  return type < 3 ? kBases[type] : 0x100;
}

DecodeResult Decode(const Bytes& code, DecodedInstruction& out, uint32_t& position) {
  position = 0;
  CodeCursor cursor(code.data(), static_cast<uint32_t>(code.size()), position);
  return DecodeInstruction(cursor, BaseOf, out);
}

TEST(InstructionReader, DecodesEveryFieldAndJumpTarget) {
  // JumpIfTrue -3, g7[fp+2]
  const Bytes code = Join({{opJumpIfTrue}, U32(uint32_t(-3)), {okElementVariable}, U32(7), U32(kFrameBaseVar + 2)});
  DecodedInstruction in;
  uint32_t position = 0;
  ASSERT_EQ(Decode(code, in, position), DecodeResult::kOk);
  EXPECT_EQ(in.end, code.size());
  EXPECT_EQ(position, code.size());
  EXPECT_EQ(in.Target(0), code.size() - 3);
  EXPECT_EQ(in.fields[1].operand.number, 7u);
  EXPECT_EQ(in.fields[1].operand.index, kFrameBaseVar + 2);
  EXPECT_TRUE(IsJumpInstruction(*in.info));
  EXPECT_FALSE(IsJumpInstruction(*InstructionOf(opTry)));
}

TEST(InstructionReader, ReadsConstantValues) {
  // Assign g0, 'hey':1 ; then Push -5:0
  const Bytes assign = Join({{opAssign, okVariable}, U32(0), {okConstant}, U32(1), U32(3), {'h', 'e', 'y'}});
  DecodedInstruction in;
  uint32_t position = 0;
  ASSERT_EQ(Decode(assign, in, position), DecodeResult::kOk);
  const DecodedOperand& text = in.fields[1].operand;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.value), text.valueLength), "hey");

  const Bytes push = Join({{opPush, okConstant}, U32(0), U32(uint32_t(-5))});
  ASSERT_EQ(Decode(push, in, position), DecodeResult::kOk);
  EXPECT_EQ(in.fields[0].operand.valueLength, 4u);
  EXPECT_EQ(static_cast<int32_t>(ReadU32LE(in.fields[0].operand.value)), -5);
}

// Where a field does not fit, decoding stops at the start of that field: an interpreter reports its
// error at that position. Operand faults that leave the length known let decoding go on.
TEST(InstructionReader, FaultsAndWhereTheyStop) {
  struct Case {
    const char* name;
    Bytes code;
    DecodeResult result;
    uint32_t position;  // where the cursor stands afterwards
    OperandFault fault;  // of the first operand, where the instruction decoded
  };
  const Case cases[] = {
      {"no opcode", {99, 0, 0}, DecodeResult::kInvalidOpcode, 1, OperandFault::kNone},
      {"kind byte missing", {opPush}, DecodeResult::kTruncated, 1, OperandFault::kNone},
      {"number cut short", {opPush, okVariable, 1, 2}, DecodeResult::kTruncated, 2, OperandFault::kNone},
      {"element index missing", Join({{opPush, okElementFixed}, U32(1), {9}}), DecodeResult::kTruncated, 6,
       OperandFault::kNone},
      {"string length missing", Join({{opPush, okConstant}, U32(1), {3}}), DecodeResult::kTruncated, 6,
       OperandFault::kNone},
      {"string bytes missing", Join({{opPush, okConstant}, U32(1), U32(4), {'a'}}), DecodeResult::kTruncated, 10,
       OperandFault::kNone},
      {"jump displacement cut short", {opJump, 1, 2, 3}, DecodeResult::kTruncated, 1, OperandFault::kNone},
      {"invalid kind goes on", Join({{opAssign, 7}, U32(1), {okVariable}, U32(2)}), DecodeResult::kOk, 11,
       OperandFault::kInvalidKind},
      {"unknown constant type goes on", Join({{opAssign, okConstant}, U32(9), {okVariable}, U32(2)}),
       DecodeResult::kOk, 11, OperandFault::kUnknownType},
      {"record constant goes on", Join({{opAssign, okConstant}, U32(2), {okVariable}, U32(2)}), DecodeResult::kOk,
       11, OperandFault::kNotConstantType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedInstruction in;
    uint32_t position = 0;
    EXPECT_EQ(Decode(c.code, in, position), c.result);
    EXPECT_EQ(position, c.position);
    if (c.result == DecodeResult::kOk) {
      EXPECT_EQ(in.fields[0].operand.fault, c.fault);
    }
  }
}

}  // namespace
}  // namespace qova
