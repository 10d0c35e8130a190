#include "engine/exec/errors.h"

namespace qova {

std::string ErrorToText(std::uint8_t code, std::string_view param) {
  switch (code % 128) {
    case ErNoError: return "No Error";
    case erCannotImport: {
      // The parameter may be a whole import declaration; only its first line names the import.
      std::size_t end = 0;
      while (end < param.size() && static_cast<unsigned char>(param[end]) >= 32) ++end;
      return "Cannot Import " + std::string(param.substr(0, end));
    }
    case erInvalidType: return "Invalid Type";
    case ErInternalError: return "Internal error";
    case erInvalidHeader: return "Invalid Header";
    case erInvalidOpcode: return "Invalid Opcode";
    case erInvalidOpcodeParameter: return "Invalid Opcode Parameter";
    case erNoMainProc: return "no Main Proc";
    case erOutOfGlobalVarsRange: return "Out of Global Vars range";
    case erOutOfProcRange: return "Out of Proc Range";
    case ErOutOfRange: return "Out Of Range";
    case erOutOfStackRange: return "Out Of Stack Range";
    case ErTypeMismatch: return "Type Mismatch";
    case erUnexpectedEof: return "Unexpected End Of File";
    case erVersionError: return "Version error";
    case ErDivideByZero: return "divide by Zero";
    case ErMathError: return "Math error";
    case erCouldNotCallProc: return "Could not call proc";
    case erOutofRecordRange: return "Out of Record Fields Range";
    case erOutOfMemory: return "Out Of Memory";
    case erException: return "Exception: " + std::string(param);
    case erNullPointerException: return "Null Pointer Exception";
    case erNullVariantError: return "Null variant error";
    case erCustomError: return std::string(param);
    default: return "Unknown error";
  }
}

}  // namespace qova
