// Compile-time half of the standard library: the routines as Pascal declarations.
#include "engine/compiler/compiler.h"
#include "engine/front/int_text.h"
#include "engine/stdlib/standard_library.h"

namespace qova {
namespace {

// Declared in this order; the run-time half registers the same names.
constexpr const char* kConversionsAndStrings[] = {
    "function inttostr(i: Longint): string;",
    "function strtoint(s: string): Longint;",
    "function strtointdef(s: string; def: Longint): Longint;",
    "function copy(s: string; ifrom, icount: Longint): string;",
    "function pos(substr, s: string): Longint;",
    // The trailing ": string" is ignored for a procedure; both stay procedures.
    "procedure delete(var s: string; ifrom, icount: Longint): string;",
    "procedure insert(s: string; var s2: string; ipos: Longint): string;",
};

// Declared after the array routines and before TVarType, as DeclareStandardLibrary calls them.
constexpr const char* kStringsMathAndPadding[] = {
    "Function StrGet(var S : String; I : Integer) : Char;",
    "procedure StrSet(c : Char; I : Integer; var s : String);",
    "Function Uppercase(s : string) : string;",
    "Function Lowercase(s : string) : string;",
    "Function Trim(s : string) : string;",
    "Function Length(s : String) : Longint;",
    "procedure SetLength(var S: String; L: Longint);",
    "Function Sin(e : Extended) : Extended;",
    "Function Cos(e : Extended) : Extended;",
    "Function Sqrt(e : Extended) : Extended;",
    "Function Round(e : Extended) : Longint;",
    "Function Trunc(e : Extended) : Longint;",
    "Function Int(e : Extended) : Longint;",
    "Function Pi : Extended;",
    "Function Abs(e : Extended) : Extended;",
    "function StrToFloat(s: string): Extended;",
    "Function FloatToStr(e : Extended) : String;",
    "Function Padl(s : string;I : longInt) : string;",
    "Function Padr(s : string;I : longInt) : string;",
    "Function Padz(s : string;I : longInt) : string;",
    "Function Replicate(c : char;I : longInt) : string;",
    "Function StringOfChar(c : char;I : longInt) : string;",
};

// These use TZYException, so DeclareStandardLibrary declares them only after that type.
constexpr const char* kExceptionFunctions[] = {
    "procedure RaiseLastException;",
    "procedure RaiseException(Ex: TZYException; Param: string);",
    "function ExceptionType: TZYException;",
    "function ExceptionParam: string;",
    "function ExceptionProc: Cardinal;",
    "function ExceptionPos: Cardinal;",
    "function ExceptionToString(er: TZYException; Param: string): string;",
};

// Declares every text in order and returns false if any one was refused.
template <std::size_t N>
bool DeclareAll(Compiler& compiler, const char* const (&texts)[N]) {
  bool ok = true;
  // The call stands left of "&& ok", so a failure earlier does not skip the remaining
  // declarations.
  for (const char* text : texts) ok = compiler.DeclareFunction(text) != nullptr && ok;
  return ok;
}

// The array-length routines take an untyped VAR parameter, which the declaration syntax cannot say,
// so it is appended to their declaration strings.
bool DeclareArrayRoutines(Compiler& compiler) {
  // A routine the compiler refused is left as it is, and the result below turns false.
  ImportedProc* getLength = compiler.DeclareFunction("function getarraylength: integer;");
  if (getLength != nullptr) getLength->declaration += " !V -1";
  ImportedProc* setLength = compiler.DeclareFunction("procedure setarraylength;");
  if (setLength != nullptr)
    setLength->declaration += " !V -1 @LENGTH " + IntToText(compiler.LookupType("INTEGER"));
  // True only when both routines were declared; each is tried even if the first failed.
  return getLength != nullptr && setLength != nullptr;
}

}  // namespace

// Returns false if any step failed, yet every step runs. Each type comes before the functions that
// use it: TVarType before VarGetType, and TZYException before the exception functions.
bool DeclareStandardLibrary(Compiler& compiler) {
  bool ok = DeclareAll(compiler, kConversionsAndStrings);
  // Each result is joined with the call on the left, so no later step is skipped after a failure.
  ok = DeclareArrayRoutines(compiler) && ok;
  ok = DeclareAll(compiler, kStringsMathAndPadding) && ok;
  // Must come before VarGetType, whose declaration returns TVarType.
  ok = compiler.DeclareTypeFromText(
           "TVarType",
           "(vtNull, vtString, vtU64, vtS32, vtU32, vtS16, vtU16, vtS8, vtU8, "
           "vtSingle, vtDouble, vtExtended, vtResourcePointer, vtArray, vtRecord)") != nullptr &&
       ok;
  ok = compiler.DeclareFunction("function VarGetType(x: Variant): TVarType;") != nullptr && ok;
  ok = compiler.DeclareFunction("function Null: Variant;") != nullptr && ok;
  // Must come before kExceptionFunctions, whose declarations take and return TZYException.
  ok = compiler.DeclareTypeFromText(
           "TZYException",
           "(ErNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader, erInvalidOpcode, "
           "erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, erOutOfProcRange, ErOutOfRange, "
           "erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, erVersionError, ErDivideByZero, "
           "ErMathError,erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException, "
           "erNullPointerException, erNullVariantError, erCustomError)") != nullptr &&
       ok;
  return DeclareAll(compiler, kExceptionFunctions) && ok;
}

}  // namespace qova
