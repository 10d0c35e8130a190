/*
 * Runs the script's exception functions on the executor's last-error state. A host procedure
 * reaches ExceptionFunction through ExceptionFunctionProc, which passes the number kept in Ext1.
 * Arguments are read from the top cells of the current call, and a function's result is written
 * into the top cell. Raising goes through RaiseError or ReportError, which record the error and
 * then unwind.
 */
#include "engine/exec/exception_procs.h"

#include "engine/exec/stack_access.h"

namespace qova {

bool ExceptionFunction(std::uint32_t number, Executor& exec, CellList& stack) {
  // With an empty stack, top wraps; every case that reads top checks count first.
  const std::uint32_t count = stack.Count();
  // Functions find their result on top; the two procedures take their arguments from there.
  const std::uint32_t top = count - 1;
  switch (number) {
    case 30:  // RaiseLastException
      // The parameter is copied because RaiseError overwrites LastErrorParam from the view it is
      // given.
      exec.RaiseError(exec.LastErrorProc, exec.LastErrorPos, exec.LastError, std::string(exec.LastErrorParam));
      return true;
    case 31: {  // RaiseException(Ex, Param)
      if (count < 2) return false;
      // Only the low byte of the script's value is kept.
      const auto code = static_cast<std::uint8_t>(GetStackInt(stack, top));
      std::string param;
      GetStackString(stack, top - 1, param);
      // Reported where the calling procedure stands, just after its call instruction.
      exec.ReportError(code, param);
      return true;
    }
    case 32:  // ExceptionType
      if (count < 1) return false;
      SetStackInt(stack, top, exec.LastError);
      return true;
    case 33:  // ExceptionParam
      if (count < 1) return false;
      SetStackString(stack, top, exec.LastErrorParam);
      return true;
    case 34:  // ExceptionProc
      if (count < 1) return false;
      SetStackInt(stack, top, static_cast<std::int32_t>(exec.LastErrorProc));
      return true;
    case 35:  // ExceptionPos
      if (count < 1) return false;
      SetStackInt(stack, top, static_cast<std::int32_t>(exec.LastErrorPos));
      return true;
    case 36: {  // ExceptionToString(er, Param)
      // Three cells: the result on top, er below it, and Param below er.
      if (count < 3) return false;
      const auto code = static_cast<std::uint8_t>(GetStackInt(stack, top - 1));
      std::string param;
      GetStackString(stack, top - 2, param);
      SetStackString(stack, top, ErrorToText(code, param));
      return true;
    }
    default: return false;
  }
}

bool ExceptionFunctionProc(Executor& exec, RuntimeProc& proc, CellList&, CellList& stack) {
  return ExceptionFunction(static_cast<std::uint32_t>(proc.Ext1), exec, stack);
}

}  // namespace qova
