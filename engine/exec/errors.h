// Executor error codes: one table gives each its number, its name and its text.
//
// The codes are part of the script language: scripts see them as the enumeration TZYException, whose
// declaration the standard library writes from this table (ErrorEnumerationText), so the names keep
// the spelling scripts use and the numbers (the order of the rows) never change. New codes go at the
// end, before nothing else moves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qova {

// X(name, text): the enumerator, which is also the script's name for the code, and the text the host
// logs, where `%` stands for the error's parameter.
#define QOVA_RUNTIME_ERRORS(X)                             \
  X(ErNoError, "No Error")                                 \
  X(erCannotImport, "Cannot Import %")                     \
  X(erInvalidType, "Invalid Type")                         \
  X(ErInternalError, "Internal error")                     \
  X(erInvalidHeader, "Invalid Header")                     \
  X(erInvalidOpcode, "Invalid Opcode")                     \
  X(erInvalidOpcodeParameter, "Invalid Opcode Parameter")  \
  X(erNoMainProc, "no Main Proc")                          \
  X(erOutOfGlobalVarsRange, "Out of Global Vars range")    \
  X(erOutOfProcRange, "Out of Proc Range")                 \
  X(ErOutOfRange, "Out Of Range")                          \
  X(erOutOfStackRange, "Out Of Stack Range")               \
  X(ErTypeMismatch, "Type Mismatch")                       \
  X(erUnexpectedEof, "Unexpected End Of File")             \
  X(erVersionError, "Version error")                       \
  X(ErDivideByZero, "divide by Zero")                      \
  X(ErMathError, "Math error")                             \
  X(erCouldNotCallProc, "Could not call proc")             \
  X(erOutofRecordRange, "Out of Record Fields Range")      \
  X(erOutOfMemory, "Out Of Memory")                        \
  X(erException, "Exception: %")                           \
  X(erNullPointerException, "Null Pointer Exception")      \
  X(erNullVariantError, "Null variant error")              \
  X(erCustomError, "%")

enum ErrorCode : std::uint8_t {
#define QOVA_ERROR_ENUMERATOR(name, text) name,
  QOVA_RUNTIME_ERRORS(QOVA_ERROR_ENUMERATOR)
#undef QOVA_ERROR_ENUMERATOR
};

// Rows are only ever added at the end: stored and compiled scripts hold these numbers.
static_assert(erCannotImport == 1 && ErTypeMismatch == 12 && erCustomError == 23);

// The text of an error, as the host logs it. Uses the code modulo 128; codes without a text give
// "Unknown error". Never fails.
std::string ErrorToText(std::uint8_t code, std::string_view param);

// The script's enumeration of the codes, "(ErNoError, erCannotImport, ...)", in code order.
std::string ErrorEnumerationText();

}  // namespace qova
