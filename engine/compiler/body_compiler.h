// BodyCompiler: the half of the compiler that turns procedure bodies into code.
//
// The compiler (Compiler) reads the declarations and owns their tables; it hands each body,
// the main program's included, to its one BodyCompiler, which reads the statements and expressions with
// the compiler's parser, looks names and types up in the compiler's tables (entering the types and
// registered procedures it uses) and appends the code to the procedure record. All it keeps of its own
// is `Body`, the state of the body being compiled, described below.
//
// Who calls what: `CompileProcedure` (or, for the main program, `Block` directly) runs the block
// driver. `Block` (block.cpp) reads statements token by token. It handles BEGIN/END, ";", EXIT, BREAK,
// CONTINUE and label placement itself and calls CompileAssignmentOrCall for an identifier that is not a
// label, and CompileIf, CompileWhile, CompileRepeat, CompileFor, CompileCase, CompileTry and CompileGoto
// on their keyword, each entered with its first token current. A statement compiler leaves the token
// after the statement current and no temporary alive; its first error ends the compile (the compiler's
// CompileAbort). Loop statements install fresh `Body.breaks`/`Body.continues` vectors (saving and
// restoring the outer pair) and patch their entries with PatchJump; GOTO appends to
// `Body.proc->labelRefs`, which ResolveLabels patches after the body. The code grows through the Emit*
// primitives and NewTemp/FreeTemp. Written in block.cpp, operands.cpp, expressions.cpp, value_store.cpp,
// record_parts.cpp, calls.cpp, builtins.cpp and statements.cpp; its records are in operand.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/operand.h"
#include "engine/compiler/records.h"
#include "engine/compiler/signature.h"
#include "engine/front/tokenizer.h"

namespace qova {

enum BlockKind : uint8_t {
  bkMainBody = 0,     // BEGIN ... END.
  bkProcBody = 1,     // BEGIN ... END;
  bkCompound = 2,     // nested BEGIN ... END (END left for the caller)
  bkStatement = 3,    // one statement
  bkThenBranch = 4,   // one statement, or up to ELSE
  bkRepeatBody = 5,   // up to UNTIL
  bkTryBody = 6,      // up to EXCEPT or FINALLY
  bkHandlerBody = 7,  // up to END, EXCEPT or FINALLY
};

// The state of the body compiler: everything that belongs to the procedure body being compiled.
//   procNumber, proc      the procedure; set by `Block` and read by every body routine. `proc`
//                         holds the code buffer, the locals (the live temporaries at their end, mirroring
//                         the executor's stack) and the labels with the GOTOs that refer to them.
//   breaks, continues     jump fix-ups of the innermost loop: positions just after pending `Jump`
//                         placeholders. Null outside loops; each loop statement owns its vectors and puts
//                         the outer pair back when it ends.
//   blockNesting          blocks and statements entered (see NestingGuard).
//   signature             the procedure's declaration read into its parts (see BodySignature).
//   expressionDepth,      nesting of the expression being read, and the operations read for the whole
//   expressionOperations  of it: both are bounded, so that no script can build an operand tree deep
//                         enough to exhaust the stack of the recursive readers, code generators and
//                         destructors.
struct BodyContext {
  int32_t procNumber = -1;
  ProcDecl* proc = nullptr;
  std::vector<uint32_t>* breaks = nullptr;
  std::vector<uint32_t>* continues = nullptr;
  int blockNesting = 0;
  int expressionDepth = 0;
  uint32_t expressionOperations = 0;
  // The procedure's declaration read into its parts, and the text it was read from (BodySignature).
  mutable Signature signature;
  mutable std::string signatureText;
  mutable bool signatureRead = false;
};

// Variable numbers of the body's own frame.
inline constexpr uint32_t kResultVar = kFrameBaseVar - 1;
inline constexpr uint32_t kFirstLocalVar = kFrameBaseVar + 1;
// What a jump displacement holds until it is patched.
inline constexpr uint32_t kJumpPlaceholder = 0x12345678;

class Compiler;

class BodyCompiler {
 public:
  explicit BodyCompiler(Compiler& compiler);
  BodyCompiler(const BodyCompiler&) = delete;
  BodyCompiler& operator=(const BodyCompiler&) = delete;

  // The state of the body being compiled.
  BodyContext Body;

  // A procedure's body, from its locals' `PushType` prologue to its labels; its locals and labels are
  // read already.
  void CompileProcedure(int32_t procNumber, ProcDecl& proc);
  // One block of `kind` in the procedure `procNumber`, entered on its first token.
  void Block(BlockKind kind, int32_t procNumber, ProcDecl* proc);
  // False after reporting a label that was never placed.
  bool ResolveLabels(ProcDecl& proc);
  // True when an invalid jump was found (and reported).
  bool CheckJumps(uint32_t blockStart, uint32_t blockEnd);

  void EmitByte(uint8_t value);
  void EmitU32(uint32_t value);
  // Emits `opcode` and a displacement placeholder; returns the position just after the placeholder.
  uint32_t EmitJumpPlaceholder(uint8_t opcode);
  // Patches the placeholder that ends at `placeholderEnd` so that the jump reaches `target`, counting
  // from the end of the complete instruction (JumpIfFalse carries a variable operand after it).
  void PatchJump(uint32_t placeholderEnd, uint32_t target);

  // A temporary of that `UsedTypes` number: appended to the locals, `PushType` emitted.
  OperandPtr NewTemp(int32_t usedType);
  // Like NewTemp, but emits nothing: it stands for what a `PushVar` pushes.
  OperandPtr NewRefSlot(int32_t usedType);
  // Drops the last local and emits `Pop`; frees the record. `temp` must be the temporary made last
  // (anything else is an internal error, which ends the compile).
  void FreeTemp(OperandPtr& temp);

 private:
  // The compiler that owns this body compiler and the declaration tables, and its parser. Errors leave
  // through the compiler's exit (c_.Fail and the rest), tokens are checked with its Expect and Accept.
  Compiler& c_;
  Tokenizer* const Parser;

  // The block driver and labels
  // Fails (CheckJumps has reported why) when a GOTO enters or leaves the block.
  void RequireJumpsStayOutside(uint32_t blockStart, uint32_t blockEnd);
  void PlaceLabel(ProcDecl& proc, uint32_t labelIndex);
  int32_t FindLabel(const ProcDecl& proc, std::string_view name) const;

  // The code buffer
  uint32_t CodePos() const;
  void EmitOpcode(uint8_t opcode);
  void EmitBytes(const void* bytes, size_t count);
  // FreeTemp for a temporary whose record the caller keeps or frees itself.
  void FreeTempSlot();

  // Operands and variable references. The readers return an operand, never null.
  OperandPtr ReadOperand(uint8_t mode);
  void ReadVariableName(const std::string& name, const std::string& raw, OperandPtr& op);
  void ReadPostfix(OperandPtr& op);
  void ReadSubscripts(OperandPtr& operand);
  OperandPtr ReadTypeCast(int32_t typeNumber);
  int32_t OperandType(const Operand& operand);
  int32_t ParamType(int32_t k);
  void PrepareOperand(Operand& operand, int32_t targetType);
  // A pointer temporary set to the element that the operand's first `entryCount` subscripts select.
  OperandPtr EmitPointerChain(Operand& operand, size_t entryCount);
  void ReleaseOperand(Operand& operand);
  // False when the operand is in a form the encoding has no place for; the caller names the site.
  bool WriteOperand(const Operand& operand, bool allowConstant);
  void WriteConstant(const ConstValue& value);
  bool SameVariable(const Operand& a, const Operand& b) const;
  bool UsesVariable(const Operand& expression, const Operand& variable) const;

  // Expressions and type rules
  OperandPtr ReadExpression(uint8_t terminator);
  // One operand of an expression with its NOT or minus prefix: a literal, a name, a built-in form or a
  // parenthesised expression.
  OperandPtr ReadExpressionOperand();
  void ReduceExpression(std::vector<ExprItem>& items);
  int32_t BinaryResultType(const Operand& left, const Operand& right, uint8_t operation);
  void FoldUnaryConstant(Operand& constant);
  bool IsCompatibleType(const TypeDecl* target, const TypeDecl* source) const;
  bool CheckAssignable(Operand& destination, Operand& source);

  // Value stores and calculation code
  void StoreValue(Operand& source, Operand& destination);
  // The two halves of storing a calculation left (operation) right into `d` of type `dType`.
  void StoreArithmetic(Operand& left, uint8_t operation, Operand& right, Operand& d, int32_t dType);
  void StoreComparison(Operand& left, uint8_t operation, Operand& right, Operand& d, int32_t dType);

  // Record-typed fields used as a whole (record_parts.cpp)
  // A variable whose subscripts end at a field of record type.
  bool IsRecordPart(const Operand& operand);
  // The leaf cells of a record place: a record part, or a whole record (a variable, or an element
  // reached through a pointer temporary). CloseRecordPart frees that temporary.
  void OpenRecordPart(Operand& place, RecordPartCells& cells);
  void CloseRecordPart(RecordPartCells& cells);
  // Assigns fields srcFirst.. of the record in `src` to fields dstFirst.. of the record in `dst`.
  void CopyLeaves(uint32_t dst, uint32_t dstFirst, uint32_t src, uint32_t srcFirst, uint32_t count);
  void StoreIntoRecordPart(Operand& source, Operand& part);
  // Copies leaf by leaf between two places of the same record type, at least one of them a record part;
  // false (and nothing emitted) for any other pair.
  bool CopyRecordCells(Operand& source, Operand& destination);

  // Calls and built-in routines
  OperandPtr ReadCallParameters(int32_t procNumber);
  OperandPtr ReadProcVarCall(OperandPtr procValue);
  // Calls a procedure (or a procedure value) with its arguments; the result, if any, goes to
  // `resultPlace`. NOT or minus on the call is left to the caller.
  void EmitCall(int32_t procNumber, std::vector<CallArgument>& arguments, Operand* resultPlace);
  void EmitProcVarCall(Operand& procValue, std::vector<CallArgument>& arguments, Operand* resultPlace);
  // The two ends of both kinds of call: where the result goes, and what follows the call.
  Operand* PrepareResultPlace(int32_t resultType, Operand* resultPlace, OperandPtr& resultTemp);
  void FinishCall(Operand* result, Operand* resultPlace, OperandPtr& resultTemp);
  // s[i] and s[i] := v on a String variable (entered on "[").
  OperandPtr ReadStringIndex(OperandPtr stringVar);
  // The built-in forms of expressions, entered on their first token with the prefix read before it.
  OperandPtr ReadArrayConstructor(uint8_t prefix);
  OperandPtr ReadLowHigh(bool high, uint8_t prefix);
  OperandPtr ReadAssigned(uint8_t prefix);
  OperandPtr ReadChr(uint8_t prefix);
  // Skips a built-in's name and reads "(" expression ")", leaving the ")" current.
  OperandPtr ReadBuiltinArgument();
  OperandPtr ReadOrd(uint8_t prefix);
  OperandPtr ReadProcAddress(uint8_t prefix);

  // Statements
  void CompileAssignmentOrCall();
  void CompileIf();
  void CompileWhile();
  void CompileRepeat();
  void CompileFor();
  void CompileCase();
  void CompileTry();
  void CompileGoto();

  // Helpers shared by the body compiler's files
  // The alias-resolved type record of an operand, or null when it has no type.
  TypeDecl* OperandTypeRecord(const Operand& operand);
  bool IsBooleanType(int32_t usedType);
  // A subscripted variable whose element the operand encoding cannot reach directly.
  bool NeedsPointer(const Operand& operand) const;
  // A VAR parameter of the procedure being compiled: it may hold a pointer to the caller's element.
  bool IsVarParameter(uint32_t varNumber) const;
  // Emits `Not` or `Negate` on a place for the unary part of `modifiers` (nothing for none).
  void ApplyUnary(Operand& place, uint8_t modifiers, const char* internalCode);
  // Reads the argument list of a call against the parameter words of `declaration`.
  void ReadArguments(Operand& call, const std::string& declaration, bool strictVarArrays);
  // Pushes a call's arguments from the last to the first; `slots` receives their stack slots.
  void PushArguments(std::vector<CallArgument>& arguments, std::vector<OperandPtr>& slots);
  // Before the arguments are pushed: reaches the places of the VAR arguments that must stay put through
  // the call (see CallArgument). `followsPointers` tells whether the callee reaches an element through
  // the pointer temporary left in its argument's place (script procedures do, library routines do not).
  void PinArguments(std::vector<CallArgument>& arguments, bool followsPointers);
  // After the call, while the argument slots are still on the stack: record parts get their slots back.
  void CopyPartsBack(std::vector<CallArgument>& arguments, std::vector<OperandPtr>& slots);
  // After the slots are popped: frees what PinArguments made, in the reverse order.
  void UnpinArguments(std::vector<CallArgument>& arguments);
  OperandPtr NewVariableOperand(OpKind kind, uint32_t number, uint32_t position);
  OperandPtr NewConstantOperand(int32_t usedType, std::string value, uint32_t position);
  void EmitVariable(uint32_t number);
  // The signature of the procedure being compiled, read again only when its declaration changes.
  const Signature& BodySignature() const;
  void FreeTemps(std::vector<OperandPtr>& temps);

};

}  // namespace qova
