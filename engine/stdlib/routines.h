// The standard library's routines: the table (library.cpp) and the handlers behind its rows.
//
// One row a routine: the name the compiler writes into modules, the Pascal declaration the compiler
// is given, and the handler the executor calls. A handler reads its arguments by position from the
// first (routine_args.h) and returns false to fail the call ("Could not call proc"), or reports a
// precise error with exec.ReportError and returns true; after a report it leaves the arguments alone.
#pragma once

#include <span>
#include <string_view>

#include "engine/exec/exec.h"
#include "engine/stdlib/routine_args.h"

namespace qova {

using RoutineHandler = bool (*)(Executor& exec, RoutineArgs& args);

struct LibraryRoutine {
  // Upper case, as the compiler writes it into modules. A name that begins with "!" belongs to a
  // built-in of the compiler (such as ASSIGNED), which declares it itself: scripts cannot name it, and
  // its declaration here only says how it is called.
  std::string_view name;
  // "function inttostr(i: Longint): string;". A function finds its result variable beside its
  // arguments; a procedure has none, whatever its declaration says after the parameters.
  std::string_view declaration;
  RoutineHandler handler;
  // The first parameter is an untyped VAR (any array, or a variant holding one), which the
  // declaration syntax cannot say: the declaration lists the parameters after it.
  bool untypedFirst = false;
};

// Every row, in the order the compiler is told them.
std::span<const LibraryRoutine> LibraryRoutines();
// The row of that name; null when there is none.
const LibraryRoutine* FindLibraryRoutine(std::string_view name);
bool IsFunction(const LibraryRoutine& routine);
// The host procedure every row is registered with: Ext1 points to the row, Ext2 is 1 for a function.
bool CallLibraryRoutine(Executor& exec, RuntimeProc& proc, CellList& globals, CellList& stack);

// ---- Handlers, by the file that holds them ----

// string_routines.cpp
bool IntToStrRoutine(Executor& exec, RoutineArgs& a);
bool StrToIntRoutine(Executor& exec, RoutineArgs& a);
bool StrToIntDefRoutine(Executor& exec, RoutineArgs& a);
bool CopyRoutine(Executor& exec, RoutineArgs& a);
bool PosRoutine(Executor& exec, RoutineArgs& a);
bool DeleteRoutine(Executor& exec, RoutineArgs& a);
bool InsertRoutine(Executor& exec, RoutineArgs& a);
bool StrGetRoutine(Executor& exec, RoutineArgs& a);
bool StrSetRoutine(Executor& exec, RoutineArgs& a);
bool UppercaseRoutine(Executor& exec, RoutineArgs& a);
bool LowercaseRoutine(Executor& exec, RoutineArgs& a);
bool TrimRoutine(Executor& exec, RoutineArgs& a);
bool LengthRoutine(Executor& exec, RoutineArgs& a);
bool SetLengthRoutine(Executor& exec, RoutineArgs& a);
bool PadlRoutine(Executor& exec, RoutineArgs& a);
bool PadrRoutine(Executor& exec, RoutineArgs& a);
bool PadzRoutine(Executor& exec, RoutineArgs& a);
bool ReplicateRoutine(Executor& exec, RoutineArgs& a);
bool AssignedRoutine(Executor& exec, RoutineArgs& a);

// real_routines.cpp
bool SinRoutine(Executor& exec, RoutineArgs& a);
bool CosRoutine(Executor& exec, RoutineArgs& a);
bool SqrtRoutine(Executor& exec, RoutineArgs& a);
bool RoundRoutine(Executor& exec, RoutineArgs& a);
bool TruncRoutine(Executor& exec, RoutineArgs& a);
bool PiRoutine(Executor& exec, RoutineArgs& a);
bool AbsRoutine(Executor& exec, RoutineArgs& a);
bool StrToFloatRoutine(Executor& exec, RoutineArgs& a);
bool FloatToStrRoutine(Executor& exec, RoutineArgs& a);

// variant_array_routines.cpp
bool GetArrayLengthRoutine(Executor& exec, RoutineArgs& a);
bool SetArrayLengthRoutine(Executor& exec, RoutineArgs& a);
bool VarGetTypeRoutine(Executor& exec, RoutineArgs& a);
bool NullRoutine(Executor& exec, RoutineArgs& a);

// exception_routines.cpp
bool RaiseLastExceptionRoutine(Executor& exec, RoutineArgs& a);
bool RaiseExceptionRoutine(Executor& exec, RoutineArgs& a);
bool ExceptionTypeRoutine(Executor& exec, RoutineArgs& a);
bool ExceptionParamRoutine(Executor& exec, RoutineArgs& a);
bool ExceptionProcRoutine(Executor& exec, RoutineArgs& a);
bool ExceptionPosRoutine(Executor& exec, RoutineArgs& a);
bool ExceptionToStringRoutine(Executor& exec, RoutineArgs& a);

}  // namespace qova
