// The standard library's table, and its two halves: the declarations the compiler is told and the
// host procedures a fresh executor is given, both written from the table.
#include <algorithm>
#include <new>
#include <string>

#include "engine/compiler/compiler.h"
#include "engine/front/int_text.h"
#include "engine/front/names.h"
#include "engine/stdlib/routines.h"
#include "engine/stdlib/standard_library.h"

namespace qova {
namespace {

// The compiler is told the routines in this order.
constexpr LibraryRoutine kRoutines[] = {
    {"INTTOSTR", "function inttostr(i: Longint): string;", IntToStrRoutine},
    {"STRTOINT", "function strtoint(s: string): Longint;", StrToIntRoutine},
    {"STRTOINTDEF", "function strtointdef(s: string; def: Longint): Longint;", StrToIntDefRoutine},
    {"COPY", "function copy(s: string; ifrom, icount: Longint): string;", CopyRoutine},
    {"POS", "function pos(substr, s: string): Longint;", PosRoutine},
    // The trailing ": string" is ignored for a procedure; both stay procedures.
    {"DELETE", "procedure delete(var s: string; ifrom, icount: Longint): string;", DeleteRoutine},
    {"INSERT", "procedure insert(s: string; var s2: string; ipos: Longint): string;", InsertRoutine},
    {"GETARRAYLENGTH", "function getarraylength: integer;", GetArrayLengthRoutine, true},
    {"SETARRAYLENGTH", "procedure setarraylength(length: integer);", SetArrayLengthRoutine, true},
    {"STRGET", "Function StrGet(var S : String; I : Integer) : Char;", StrGetRoutine},
    {"STRSET", "procedure StrSet(c : Char; I : Integer; var s : String);", StrSetRoutine},
    {"UPPERCASE", "Function Uppercase(s : string) : string;", UppercaseRoutine},
    {"LOWERCASE", "Function Lowercase(s : string) : string;", LowercaseRoutine},
    {"TRIM", "Function Trim(s : string) : string;", TrimRoutine},
    {"LENGTH", "Function Length(s : String) : Longint;", LengthRoutine},
    {"SETLENGTH", "procedure SetLength(var S: String; L: Longint);", SetLengthRoutine},
    {"SIN", "Function Sin(e : Extended) : Extended;", SinRoutine},
    {"COS", "Function Cos(e : Extended) : Extended;", CosRoutine},
    {"SQRT", "Function Sqrt(e : Extended) : Extended;", SqrtRoutine},
    {"ROUND", "Function Round(e : Extended) : Longint;", RoundRoutine},
    {"TRUNC", "Function Trunc(e : Extended) : Longint;", TruncRoutine},
    // Declared with a Longint result, so it gives the integral part as that integer, as TRUNC does.
    {"INT", "Function Int(e : Extended) : Longint;", TruncRoutine},
    {"PI", "Function Pi : Extended;", PiRoutine},
    {"ABS", "Function Abs(e : Extended) : Extended;", AbsRoutine},
    {"STRTOFLOAT", "function StrToFloat(s: string): Extended;", StrToFloatRoutine},
    {"FLOATTOSTR", "Function FloatToStr(e : Extended) : String;", FloatToStrRoutine},
    {"PADL", "Function Padl(s : string;I : longInt) : string;", PadlRoutine},
    {"PADR", "Function Padr(s : string;I : longInt) : string;", PadrRoutine},
    {"PADZ", "Function Padz(s : string;I : longInt) : string;", PadzRoutine},
    {"REPLICATE", "Function Replicate(c : char;I : longInt) : string;", ReplicateRoutine},
    {"STRINGOFCHAR", "Function StringOfChar(c : char;I : longInt) : string;", ReplicateRoutine},
    {"VARGETTYPE", "function VarGetType(x: Variant): TVarType;", VarGetTypeRoutine},
    {"NULL", "function Null: Variant;", NullRoutine},
    {"RAISELASTEXCEPTION", "procedure RaiseLastException;", RaiseLastExceptionRoutine},
    {"RAISEEXCEPTION", "procedure RaiseException(Ex: TZYException; Param: string);", RaiseExceptionRoutine},
    {"EXCEPTIONTYPE", "function ExceptionType: TZYException;", ExceptionTypeRoutine},
    {"EXCEPTIONPARAM", "function ExceptionParam: string;", ExceptionParamRoutine},
    {"EXCEPTIONPROC", "function ExceptionProc: Cardinal;", ExceptionProcRoutine},
    {"EXCEPTIONPOS", "function ExceptionPos: Cardinal;", ExceptionPosRoutine},
    {"EXCEPTIONTOSTRING", "function ExceptionToString(er: TZYException; Param: string): string;",
     ExceptionToStringRoutine},
    {"!ASSIGNED", "function Assigned(var x): Boolean;", AssignedRoutine},
};

// The types the declarations above use, declared before them.
bool DeclareLibraryTypes(Compiler& compiler) {
  // Both types are attempted even if the first is refused; the result is true only if both were
  // declared.
  bool ok = compiler.DeclareTypeFromText(
                "TVarType",
                "(vtNull, vtString, vtU64, vtS32, vtU32, vtS16, vtU16, vtS8, vtU8, "
                "vtSingle, vtDouble, vtExtended, vtResourcePointer, vtArray, vtRecord)") != nullptr;
  // The TZYException values come from ErrorEnumerationText, not from a list written here.
  return compiler.DeclareTypeFromText("TZYException", ErrorEnumerationText()) != nullptr && ok;
}

// Declares one table entry. An untypedFirst entry gets " !V -1" inserted after the first word of
// its compiled declaration string. For example, "A B" becomes "A !V -1 B". A string with no space
// makes find return npos, so min yields its size and the text is appended at the end.
bool DeclareRoutine(Compiler& compiler, const LibraryRoutine& routine) {
  ImportedProc* proc = compiler.DeclareFunction(routine.declaration);
  if (proc == nullptr) return false;
  if (routine.untypedFirst) {
    // The declaration string is the result type, then the parameters: the untyped one goes first.
    const std::size_t afterResult = std::min(proc->declaration.find(' '), proc->declaration.size());
    proc->declaration.insert(afterResult, " !V -1");
  }
  return true;
}

}  // namespace

// The whole table, in the order the compiler is told the routines.
std::span<const LibraryRoutine> LibraryRoutines() { return kRoutines; }

// Linear search on the exact, case-sensitive name, so "!ASSIGNED" needs its "!". The pointer
// refers to the static table, and null means no match.
const LibraryRoutine* FindLibraryRoutine(std::string_view name) {
  for (const LibraryRoutine& routine : kRoutines)
    if (routine.name == name) return &routine;
  return nullptr;
}

bool IsFunction(const LibraryRoutine& routine) {
  // "Function Sin" and "function inttostr" both count as functions; a "procedure" entry does not.
  return FastUppercase(FirstWord(routine.declaration)) == "FUNCTION";
}

// Ext1 carries the table entry's address and Ext2 the function flag, both given by
// RegisterStandardLibrary. The flag tells RoutineArgs whether a result slot sits on the stack.
bool CallLibraryRoutine(Executor& exec, RuntimeProc& proc, CellList& /*globals*/, CellList& stack) {
  const auto& routine = *reinterpret_cast<const LibraryRoutine*>(proc.Ext1);
  RoutineArgs args(stack, proc.Ext2 != 0);
  try {
    // The handler's own return value, false for a call it cannot serve, is passed on unchanged.
    return routine.handler(exec, args);
  } catch (const std::bad_alloc&) {
    // A result beyond the engine string limit: the script stops here, the host stays up.
    exec.ReportError(erOutOfMemory);
    // True because the reported error, not a failed call, stands for the outcome.
    return true;
  }
}

// Declares the types first, since the declarations use TVarType and TZYException, then every entry
// whose name does not start with "!". Such entries, like "!ASSIGNED", are only registered at run
// time.
bool DeclareStandardLibrary(Compiler& compiler) {
  bool ok = DeclareLibraryTypes(compiler);
  for (const LibraryRoutine& routine : kRoutines)
    if (routine.name.front() != '!') ok = DeclareRoutine(compiler, routine) && ok;
  return ok;
}

// Registers every entry, including "!" ones, with its address and a function flag of 1 or 0.
// CallLibraryRoutine reads these back as Ext1 and Ext2.
void RegisterStandardLibrary(ProcRegistry& procs) {
  for (const LibraryRoutine& routine : kRoutines)
    procs.RegisterProc(routine.name, CallLibraryRoutine, reinterpret_cast<std::uintptr_t>(&routine),
                       IsFunction(routine) ? 1 : 0);
}

}  // namespace qova
