// The routines that read, raise and print the executor's errors.
#include <string>

#include "engine/stdlib/routines.h"

namespace qova {

bool RaiseLastExceptionRoutine(Executor& exec, RoutineArgs&) {
  // Raises the stored error again with its stored procedure, position, code and parameter.
  exec.RaiseError(exec.LastErrorProc, exec.LastErrorPos, exec.LastError, std::string(exec.LastErrorParam));
  return true;
}

bool RaiseExceptionRoutine(Executor& exec, RoutineArgs& a) {
  // Fails without both arguments; the error code keeps only its low 8 bits.
  if (!a.Has(2)) return false;
  // Reported where the calling procedure stands, just after its call instruction.
  exec.ReportError(static_cast<std::uint8_t>(a.Int(1)), a.Str(2));
  return true;
}

bool ExceptionTypeRoutine(Executor& exec, RoutineArgs& a) {
  // These functions need a result slot and fail the call without one.
  if (!a.HasResult()) return false;
  a.ReturnInt(exec.LastError);
  return true;
}

bool ExceptionParamRoutine(Executor& exec, RoutineArgs& a) {
  if (!a.HasResult()) return false;
  a.ReturnStr(exec.LastErrorParam);
  return true;
}

bool ExceptionProcRoutine(Executor& exec, RoutineArgs& a) {
  if (!a.HasResult()) return false;
  // Narrowed to the 32-bit integer ReturnInt takes; the script sees it through its Cardinal
  // declaration.
  a.ReturnInt(static_cast<std::int32_t>(exec.LastErrorProc));
  return true;
}

bool ExceptionPosRoutine(Executor& exec, RoutineArgs& a) {
  if (!a.HasResult()) return false;
  a.ReturnInt(static_cast<std::int32_t>(exec.LastErrorPos));
  return true;
}

bool ExceptionToStringRoutine(Executor&, RoutineArgs& a) {
  if (!a.Has(2)) return false;
  // Reads no executor state: the text comes only from the given code and parameter.
  a.ReturnStr(ErrorToText(static_cast<std::uint8_t>(a.Int(1)), a.Str(2)));
  return true;
}

}  // namespace qova
