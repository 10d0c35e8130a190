// The compiled module: the byte string that the compiler writes and the executor loads.
//
// This header is everything the two sides share; neither includes anything else of the other.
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
inline constexpr uint32_t kHeaderMagic = 0;
inline constexpr uint32_t kHeaderVersion = 4;
inline constexpr uint32_t kHeaderTypeCount = 8;
inline constexpr uint32_t kHeaderProcCount = 12;
inline constexpr uint32_t kHeaderVarCount = 16;
inline constexpr uint32_t kHeaderMainProc = 20;
inline constexpr uint32_t kHeaderReserved = 24;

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

// Bytes of a constant operand's value for the fixed-size codes; strings and PChars carry a u32 length
// and their bytes; the other codes cannot be constants. Returns 0 where no fixed size applies.
constexpr uint32_t ConstantSize(uint8_t baseType) {
  switch (baseType) {
    case tcU8: case tcS8: return 1;
    case tcU16: case tcS16: return 2;
    case tcU32: case tcS32: case tcSingle: return 4;
    case tcDouble: case tcS64: return 8;
    case tcExtended: return 10;
    default: return 0;
  }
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

enum Opcode : uint8_t {
  opAssign = 0,        // dest, source
  opCalculate = 1,     // u8 operation, dest, source
  opPush = 2,          // value
  opPushVar = 3,       // variable
  opPop = 4,           //
  opCall = 5,          // u32 procedure index
  opJump = 6,          // u32 offset
  opJumpIfTrue = 7,    // u32 offset, condition
  opJumpIfFalse = 8,   // u32 offset, condition
  opReturn = 9,        //
  opSetStackType = 10, // u32 type index, u32 stack offset
  opPushType = 11,     // u32 type index
  opCompare = 12,      // u8 comparison, dest, left, right
  opCallVar = 13,      // procedure-number operand
  opSetPointer = 14,   // pointer, target
  opNot = 15,          // variable
  opNegate = 16,       // variable
  opSetFlag = 17,      // condition, u8 invert
  opJumpIfFlag = 18,   // u32 offset
  opTry = 19,          // u32 finally, u32 except, u32 second finally, u32 end
  opEndTry = 20,       // u8 block kind
};
inline constexpr uint8_t kLastOpcode = opEndTry;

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
