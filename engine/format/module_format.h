// The compiled module: the byte string that the compiler writes and the executor loads.
//
// This header and its neighbours in this folder are everything the two sides share; neither includes
// anything else of the other.
//
// Layout (all integers little-endian):
//   header     magic "QOVA", version, type count, procedure count, variable count, main procedure, reserved
//   types      kind byte (base code | kTypeHasExportName), then per base code:
//                record: u32 field count (>= 1), u32 field type index each (only earlier types)
//                array:  u32 element type index (only earlier types)
//              then, with the export bit, u32 name length and the name
//   procedures flags byte; imports: u8 name length, name, [u32 data length, data];
//              script procedures: s32 code offset, s32 code length,
//              [s32 export name length, name, s32 export declaration length, declaration]
//   variables  u32 type index, flags byte, [u32 name length, name]
//   code       each script procedure's code, in procedure order
//
// An instruction is an opcode byte followed by its operands. An operand is a kind byte and a u32, then:
//   kVariable: nothing more (the u32 is a variable number)
//   kConstant: the u32 is a type index, then the value in the constant encoding of its base code
//   kElementFixed: u32 element index;  kElementVariable: u32 number of the variable holding the index
// Jump and Try offsets are signed displacements from the end of the complete instruction.
#pragma once

#include <cstdint>

namespace qova {

// ---- Header -------------------------------------------------------------------------------------------

inline constexpr char kModuleMagic[4] = {'Q', 'O', 'V', 'A'};
inline constexpr uint32_t kModuleVersion = 17;          // written
inline constexpr uint32_t kModuleVersionOldest = 12;    // accepted from here ...
inline constexpr uint32_t kModuleVersionNewest = 17;    // ... to here
inline constexpr uint32_t kModuleHeaderSize = 28;
inline constexpr uint32_t kNoMainProc = 0xFFFFFFFF;

// Field offsets inside the header.
inline constexpr uint32_t kHeaderVersion = 4;
inline constexpr uint32_t kHeaderTypeCount = 8;
inline constexpr uint32_t kHeaderProcCount = 12;
inline constexpr uint32_t kHeaderVarCount = 16;
inline constexpr uint32_t kHeaderMainProc = 20;

// Longest export name or declaration a loader takes.
inline constexpr uint32_t kMaxModuleName = 0x40000000;

// ---- Base type codes ----------------------------------------------------------------------------------

inline constexpr uint8_t tcReturnAddress = 0;  // run time only: a call frame's return record
inline constexpr uint8_t tcU8 = 1;
inline constexpr uint8_t tcS8 = 2;
inline constexpr uint8_t tcU16 = 3;
inline constexpr uint8_t tcS16 = 4;
inline constexpr uint8_t tcU32 = 5;
inline constexpr uint8_t tcS32 = 6;
inline constexpr uint8_t tcSingle = 7;
inline constexpr uint8_t tcDouble = 8;
inline constexpr uint8_t tcExtended = 9;
inline constexpr uint8_t tcString = 10;
inline constexpr uint8_t tcRecord = 11;
inline constexpr uint8_t tcArray = 12;
inline constexpr uint8_t tcPointer = 13;
inline constexpr uint8_t tcPChar = 14;
inline constexpr uint8_t tcResourcePointer = 15;  // executor only; never written by the compiler
inline constexpr uint8_t tcVariant = 16;
inline constexpr uint8_t tcS64 = 17;
inline constexpr uint8_t kLastBaseType = tcS64;

// What a base type is, as far as both sides of the module care.
enum class BaseClass : uint8_t {
  kInternal,  // a frame's return record
  kInt32,     // the integers of 1 to 4 bytes: the ones every integer instruction takes
  kInt64,     // Int64: an integer, but one the 32-bit instructions refuse
  kReal,
  kString,      // String and PChar: counted byte strings
  kStructured,  // records and arrays
  kReference,   // pointers and resource pointers
  kVariant,
};

struct BaseTypeInfo {
  uint8_t code;
  uint8_t width;  // bytes of the value (and of a constant of it); 0 where the value is no fixed run of bytes
  BaseClass kind;
  const char* name;
};

inline constexpr BaseTypeInfo kBaseTypes[kLastBaseType + 1] = {
    {tcReturnAddress, 0, BaseClass::kInternal, "ReturnAddress"},
    {tcU8, 1, BaseClass::kInt32, "U8"},
    {tcS8, 1, BaseClass::kInt32, "S8"},
    {tcU16, 2, BaseClass::kInt32, "U16"},
    {tcS16, 2, BaseClass::kInt32, "S16"},
    {tcU32, 4, BaseClass::kInt32, "U32"},
    {tcS32, 4, BaseClass::kInt32, "S32"},
    {tcSingle, 4, BaseClass::kReal, "Single"},
    {tcDouble, 8, BaseClass::kReal, "Double"},
    {tcExtended, 10, BaseClass::kReal, "Extended"},
    {tcString, 0, BaseClass::kString, "String"},
    {tcRecord, 0, BaseClass::kStructured, "Record"},
    {tcArray, 0, BaseClass::kStructured, "Array"},
    {tcPointer, 0, BaseClass::kReference, "Pointer"},
    {tcPChar, 0, BaseClass::kString, "PChar"},
    {tcResourcePointer, 0, BaseClass::kReference, "ResourcePointer"},
    {tcVariant, 0, BaseClass::kVariant, "Variant"},
    {tcS64, 8, BaseClass::kInt64, "S64"},
};

constexpr bool IsBaseType(uint8_t code) {
  return code <= kLastBaseType;
}
constexpr BaseClass ClassOf(uint8_t code) {
  return IsBaseType(code) ? kBaseTypes[code].kind : BaseClass::kInternal;
}
// Bytes of a value of a fixed-size base type; 0 for the others (and for codes that are no base type).
constexpr uint32_t BaseWidth(uint8_t code) {
  return IsBaseType(code) ? kBaseTypes[code].width : 0;
}
constexpr const char* BaseName(uint8_t code) {
  return IsBaseType(code) ? kBaseTypes[code].name : "?";
}

// Byte to Longword: what the 32-bit integer instructions (and conditions, indexes) take.
constexpr bool IsInt32Base(uint8_t code) {
  return ClassOf(code) == BaseClass::kInt32;
}
// Every integer, Int64 included.
constexpr bool IsIntegerBase(uint8_t code) {
  return IsInt32Base(code) || ClassOf(code) == BaseClass::kInt64;
}
constexpr bool IsRealBase(uint8_t code) {
  return ClassOf(code) == BaseClass::kReal;
}
constexpr bool IsNumericBase(uint8_t code) {
  return IsIntegerBase(code) || IsRealBase(code);
}
constexpr bool IsStringBase(uint8_t code) {
  return ClassOf(code) == BaseClass::kString;
}
constexpr bool IsUnsignedBase(uint8_t code) {
  return code == tcU8 || code == tcU16 || code == tcU32;
}

// Bytes of a constant operand's value for the fixed-size codes; strings and PChars carry a u32 length
// and their bytes; the other codes cannot be constants. Returns 0 where no fixed size applies.
constexpr uint32_t ConstantSize(uint8_t baseType) {
  return BaseWidth(baseType);
}

// ---- Tables -------------------------------------------------------------------------------------------

inline constexpr uint8_t kTypeCodeMask = 0x7F;
inline constexpr uint8_t kTypeHasExportName = 0x80;

inline constexpr uint8_t kProcImported = 0x01;     // bit 0: imported; clear: script procedure with code
inline constexpr uint8_t kProcFlagsImportByName = 1;
inline constexpr uint8_t kProcFlagsImportWithData = 3;
inline constexpr uint8_t kProcFlagsInternal = 0;
inline constexpr uint8_t kProcFlagsExported = 2;

inline constexpr uint8_t kVarHasExportName = 0x01;

// ---- Instructions -------------------------------------------------------------------------------------

// The operand fields of an instruction, in the order they follow its opcode byte.
enum class Field : uint8_t {
  kOperand,        // an operand: kind byte and u32, then what its kind adds (see Operands below)
  kCalcOperation,  // u8 CalcOperation
  kComparison,     // u8 CompareOperation
  kInvert,         // u8: nonzero inverts SetFlag's condition
  kBlockKind,      // u8 TryBlockKind
  kProcIndex,      // u32 procedure index
  kTypeIndex,      // u32 type index
  kStackOffset,    // u32 stack slot relative to the frame base
  kJump,           // u32 displacement from the end of the complete instruction
  kTryTarget,      // like kJump, or kNoTryBlock
};

// The instruction set, one line an instruction: X(name, opcode, fields...). Everything that reads or
// writes code (the interpreter's dispatch, the decoder of instruction_reader.h, jump patching) is
// written from this list.
// clang-format off
#define QOVA_INSTRUCTIONS(X)                                                                              \
  X(Assign, 0, Field::kOperand, Field::kOperand)                          /* dest, source */              \
  X(Calculate, 1, Field::kCalcOperation, Field::kOperand, Field::kOperand) /* dest, source */             \
  X(Push, 2, Field::kOperand)                                             /* value */                     \
  X(PushVar, 3, Field::kOperand)                                          /* variable */                  \
  X(Pop, 4)                                                                                               \
  X(Call, 5, Field::kProcIndex)                                                                           \
  X(Jump, 6, Field::kJump)                                                                                \
  X(JumpIfTrue, 7, Field::kJump, Field::kOperand)                         /* condition */                 \
  X(JumpIfFalse, 8, Field::kJump, Field::kOperand)                        /* condition */                 \
  X(Return, 9)                                                                                            \
  X(SetStackType, 10, Field::kTypeIndex, Field::kStackOffset)                                             \
  X(PushType, 11, Field::kTypeIndex)                                                                      \
  X(Compare, 12, Field::kComparison, Field::kOperand, Field::kOperand, Field::kOperand) /* dest, l, r */  \
  X(CallVar, 13, Field::kOperand)                                         /* procedure number */          \
  X(SetPointer, 14, Field::kOperand, Field::kOperand)                     /* pointer, target */           \
  X(Not, 15, Field::kOperand)                                             /* variable */                  \
  X(Negate, 16, Field::kOperand)                                          /* variable */                  \
  X(SetFlag, 17, Field::kOperand, Field::kInvert)                         /* condition, invert */         \
  X(JumpIfFlag, 18, Field::kJump)                                                                         \
  X(Try, 19, Field::kTryTarget, Field::kTryTarget, Field::kTryTarget, Field::kTryTarget)                  \
                                                                    /* finally, except, finally 2, end */ \
  X(EndTry, 20, Field::kBlockKind)
// clang-format on

enum Opcode : uint8_t {
#define QOVA_OPCODE_ENUM(name, code, ...) op##name = code,
  QOVA_INSTRUCTIONS(QOVA_OPCODE_ENUM)
#undef QOVA_OPCODE_ENUM
};

inline constexpr int kMaxInstructionFields = 4;

struct InstructionInfo {
  Opcode opcode;
  const char* name;
  uint8_t fieldCount;
  Field fields[kMaxInstructionFields];
};

namespace format_detail {
template <class... Fields>
constexpr InstructionInfo Instruction(Opcode opcode, const char* name, Fields... fields) {
  static_assert(sizeof...(fields) <= kMaxInstructionFields);
  return InstructionInfo{opcode, name, static_cast<uint8_t>(sizeof...(fields)), {fields...}};
}
}  // namespace format_detail

inline constexpr InstructionInfo kInstructions[] = {
#define QOVA_INSTRUCTION_INFO(name, code, ...) \
  format_detail::Instruction(op##name, #name __VA_OPT__(, ) __VA_ARGS__),
    QOVA_INSTRUCTIONS(QOVA_INSTRUCTION_INFO)
#undef QOVA_INSTRUCTION_INFO
};
inline constexpr uint8_t kLastOpcode = sizeof(kInstructions) / sizeof(kInstructions[0]) - 1;

// The entry of an opcode, or null for a byte that is no opcode.
constexpr const InstructionInfo* InstructionOf(uint8_t opcode) {
  return opcode <= kLastOpcode ? &kInstructions[opcode] : nullptr;
}

// Bytes of a field; for an operand the kind byte and u32 that every operand has (all of a variable
// operand; an element operand adds a u32, a constant its value).
constexpr uint32_t FieldSize(Field field) {
  switch (field) {
    case Field::kOperand:
      return 5;
    case Field::kCalcOperation:
    case Field::kComparison:
    case Field::kInvert:
    case Field::kBlockKind:
      return 1;
    default:
      return 4;
  }
}

// Bytes from the end of field `index` to the end of the instruction, its operands being variables.
// Jump displacements count from the end of the instruction; this is how far that lies past the field.
constexpr uint32_t BytesAfterField(const InstructionInfo& info, int index) {
  uint32_t size = 0;
  for (int i = index + 1; i < info.fieldCount; ++i) size += FieldSize(info.fields[i]);
  return size;
}

namespace format_detail {
constexpr bool TablesInOrder() {
  for (uint32_t i = 0; i <= kLastOpcode; ++i)
    if (kInstructions[i].opcode != i) return false;
  for (uint32_t i = 0; i <= kLastBaseType; ++i)
    if (kBaseTypes[i].code != i) return false;
  return true;
}
static_assert(TablesInOrder(), "an entry of the instruction or base type table stands at another code");
}  // namespace format_detail

enum CalcOperation : uint8_t {
  calcAdd = 0,  // concatenation for strings
  calcSub = 1,
  calcMul = 2,
  calcDiv = 3,  // integer division for integer types
  calcMod = 4,
  calcShl = 5,
  calcShr = 6,
  calcAnd = 7,
  calcOr = 8,
  calcXor = 9,
};
inline constexpr uint8_t kLastCalcOperation = calcXor;

enum CompareOperation : uint8_t {
  cmpGreaterEqual = 0,
  cmpLessEqual = 1,
  cmpGreater = 2,
  cmpLess = 3,
  cmpNotEqual = 4,
  cmpEqual = 5,
};
inline constexpr uint8_t kLastCompareOperation = cmpEqual;

// Block kinds closed by EndTry.
enum TryBlockKind : uint8_t {
  tryBlock = 0,
  tryFinallyBlock = 1,
  tryExceptBlock = 2,
  trySecondFinallyBlock = 3,
};

// A Try offset that names no block.
inline constexpr uint32_t kNoTryBlock = 0xFFFFFFFF;

// ---- Operands -----------------------------------------------------------------------------------------

// Every operand starts with its kind byte and a u32. A constant's value follows: ConstantSize bytes of
// its base type, or for strings and PChars a u32 length and that many bytes.
enum OperandKind : uint8_t {
  okVariable = 0,         // u32 variable number
  okConstant = 1,         // u32 type index, constant value
  okElementFixed = 2,     // u32 variable number, u32 element index
  okElementVariable = 3,  // u32 variable number, u32 index variable number
};
inline constexpr uint8_t kLastOperandKind = okElementVariable;

// Variable numbers: below kFirstStackVar a global index; from it on a stack slot relative to the current
// frame's return-address slot, which is number kFrameBaseVar (arithmetic modulo 2^32). Locals and
// temporaries are kFrameBaseVar + 1, + 2, ...; a function's result is kFrameBaseVar - 1 and its parameters
// lie below that; in a procedure without result the first parameter is kFrameBaseVar - 1.
inline constexpr uint32_t kFirstStackVar = 0x40000000;
inline constexpr uint32_t kFrameBaseVar = 0x60000000;

// ---- Little-endian access -----------------------------------------------------------------------------

inline uint32_t ReadU32LE(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void WriteU32LE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace qova
