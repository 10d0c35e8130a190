// Executor error codes and their texts.
//
// The codes are part of the script language (scripts see them as the enumeration TZYException, in this
// order), so their numbers never change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qova {

enum ErrorCode : std::uint8_t {
  ErNoError = 0,
  erCannotImport = 1,
  erInvalidType = 2,
  ErInternalError = 3,
  erInvalidHeader = 4,
  erInvalidOpcode = 5,
  erInvalidOpcodeParameter = 6,
  erNoMainProc = 7,
  erOutOfGlobalVarsRange = 8,
  erOutOfProcRange = 9,
  ErOutOfRange = 10,
  erOutOfStackRange = 11,
  ErTypeMismatch = 12,
  erUnexpectedEof = 13,
  erVersionError = 14,
  ErDivideByZero = 15,
  ErMathError = 16,
  erCouldNotCallProc = 17,
  erOutofRecordRange = 18,
  erOutOfMemory = 19,
  erException = 20,
  erNullPointerException = 21,
  erNullVariantError = 22,
  erCustomError = 23,
};

// The text of an error, as the host logs it. Uses the code modulo 128; codes without a text give
// "Unknown error". Never fails.
std::string ErrorToText(std::uint8_t code, std::string_view param);

}  // namespace qova
