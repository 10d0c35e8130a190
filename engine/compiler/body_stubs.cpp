// Temporary stand-ins for the procedure-body routines that are not written yet, so that the rest of
// the compiler links and runs. Each reports an internal error naming the routine; the body compiler's
// own files replace them one by one.
#include "engine/compiler/compiler.h"

namespace qova {

namespace {
// Reports errInternalError with the routine's name as its text. Each routine below that calls it
// then returns null or false, so its caller gets both the reported error and an empty result.
void NotYet(TQOVAPascalCompiler& c, const char* what) { c.ReportError(errInternalError, what); }
}  // namespace

// The operand readers report an internal error naming themselves. They then return null, or false
// for ReadSubscripts, which here answers a bool.
TQOVAOperandPtr TQOVAPascalCompiler::ReadOperand(uint8_t) { NotYet(*this, "ReadOperand"); return nullptr; }
bool TQOVAPascalCompiler::ReadSubscripts(TQOVAOperandPtr&) { NotYet(*this, "ReadSubscripts"); return false; }
TQOVAOperandPtr TQOVAPascalCompiler::ReadTypeCast(int32_t) { NotYet(*this, "ReadTypeCast"); return nullptr; }
// OperandType and ParamType answer kNoType for every operand and parameter and report nothing, so
// any type check made on their answer sees no type.
int32_t TQOVAPascalCompiler::OperandType(const TQOVAOperand&) { return kNoType; }
int32_t TQOVAPascalCompiler::ParamType(int32_t) { return kNoType; }
bool TQOVAPascalCompiler::PrepareOperand(TQOVAOperand&, int32_t) { NotYet(*this, "PrepareOperand"); return false; }
// ReleaseOperand and WriteConstant emit nothing. WriteOperand always answers false, the answer
// that means the operand has no place in the encoding. SameVariable and UsesVariable answer false
// for every pair.
void TQOVAPascalCompiler::ReleaseOperand(TQOVAOperand&) {}
bool TQOVAPascalCompiler::WriteOperand(const TQOVAOperand&, bool) { return false; }
void TQOVAPascalCompiler::WriteConstant(const TZyRVariant&) {}
bool TQOVAPascalCompiler::SameVariable(const TQOVAOperand&, const TQOVAOperand&) const { return false; }
bool TQOVAPascalCompiler::UsesVariable(const TQOVAOperand&, const TQOVAOperand&) const { return false; }

// ReadExpression and ReduceExpression report an internal error naming themselves and return null
// or false.
TQOVAOperandPtr TQOVAPascalCompiler::ReadExpression(uint8_t) { NotYet(*this, "ReadExpression"); return nullptr; }
bool TQOVAPascalCompiler::ReduceExpression(std::vector<TQOVAExprItem>&) { NotYet(*this, "ReduceExpression"); return false; }
// These four report nothing. BinaryResultType gives kNoType, FoldUnaryConstant leaves the constant
// as it is, and IsCompatibleType and CheckAssignable answer false for every pair.
int32_t TQOVAPascalCompiler::BinaryResultType(const TQOVAOperand&, const TQOVAOperand&, uint8_t) { return kNoType; }
void TQOVAPascalCompiler::FoldUnaryConstant(TQOVAOperand&) {}
bool TQOVAPascalCompiler::IsCompatibleType(const TQOVAType*, const TQOVAType*) const { return false; }
bool TQOVAPascalCompiler::CheckAssignable(TQOVAOperand&, TQOVAOperand&) { return false; }

// StoreValue reports an internal error and answers false.
bool TQOVAPascalCompiler::StoreValue(TQOVAOperand&, TQOVAOperand&) { NotYet(*this, "StoreValue"); return false; }

// Answers -1 for every name, the negative number that callers take to mean an unknown procedure.
int32_t TQOVAPascalCompiler::UseProcedure(std::string_view) { return -1; }
// The call readers and emitters report an internal error naming themselves and return null or
// false. The EmitCall pair here takes a leading uint8_t.
TQOVAOperandPtr TQOVAPascalCompiler::ReadCallParameters(int32_t) { NotYet(*this, "ReadCallParameters"); return nullptr; }
TQOVAOperandPtr TQOVAPascalCompiler::ReadProcVarCall(TQOVAOperandPtr) { NotYet(*this, "ReadProcVarCall"); return nullptr; }
bool TQOVAPascalCompiler::EmitCall(uint8_t, int32_t, std::vector<TQOVAArgument>&, TQOVAOperand*) { NotYet(*this, "EmitCall"); return false; }
bool TQOVAPascalCompiler::EmitProcVarCall(uint8_t, TQOVAOperand&, std::vector<TQOVAArgument>&, TQOVAOperand*) { NotYet(*this, "EmitProcVarCall"); return false; }
TQOVAOperandPtr TQOVAPascalCompiler::ReadStringIndex(TQOVAOperandPtr) { NotYet(*this, "ReadStringIndex"); return nullptr; }
TQOVAOperandPtr TQOVAPascalCompiler::ReadArrayConstructor(uint8_t) { NotYet(*this, "ReadArrayConstructor"); return nullptr; }
TQOVAOperandPtr TQOVAPascalCompiler::ReadLowHigh(bool, uint8_t) { NotYet(*this, "ReadLowHigh"); return nullptr; }
TQOVAOperandPtr TQOVAPascalCompiler::ReadAssigned(uint8_t) { NotYet(*this, "ReadAssigned"); return nullptr; }
TQOVAOperandPtr TQOVAPascalCompiler::ReadChr(uint8_t) { NotYet(*this, "ReadChr"); return nullptr; }
TQOVAOperandPtr TQOVAPascalCompiler::ReadOrd(uint8_t) { NotYet(*this, "ReadOrd"); return nullptr; }
TQOVAOperandPtr TQOVAPascalCompiler::ReadProcAddress(uint8_t) { NotYet(*this, "ReadProcAddress"); return nullptr; }

// Each statement compiler reports an internal error naming itself and answers false.
bool TQOVAPascalCompiler::CompileAssignmentOrCall() { NotYet(*this, "CompileAssignmentOrCall"); return false; }
bool TQOVAPascalCompiler::CompileIf() { NotYet(*this, "CompileIf"); return false; }
bool TQOVAPascalCompiler::CompileWhile() { NotYet(*this, "CompileWhile"); return false; }
bool TQOVAPascalCompiler::CompileRepeat() { NotYet(*this, "CompileRepeat"); return false; }
bool TQOVAPascalCompiler::CompileFor() { NotYet(*this, "CompileFor"); return false; }
bool TQOVAPascalCompiler::CompileCase() { NotYet(*this, "CompileCase"); return false; }
bool TQOVAPascalCompiler::CompileTry() { NotYet(*this, "CompileTry"); return false; }
bool TQOVAPascalCompiler::CompileGoto() { NotYet(*this, "CompileGoto"); return false; }

}  // namespace qova
