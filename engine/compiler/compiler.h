// TQOVAPascalCompiler: translates one script text into one compiled module.
//
// One object per compile (it may compile several texts in turn). `Compile` rebuilds every declaration
// table from scratch: the compiler's standard types, then whatever the host declares from its
// `OnUseUnit` hook, then the script's own sections and bodies. The tables exist only while `Compile`
// runs; declaration calls made at any other time do nothing and return null or -1. Nothing here throws
// for a faulty script: every problem becomes a message, and the first error stops the compile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/name_index.h"
#include "engine/compiler/operand.h"
#include "engine/compiler/records.h"
#include "engine/compiler/signature.h"
#include "engine/front/tokenizer.h"

namespace qova {

// ---- Messages -------------------------------------------------------------------------------------------

inline constexpr uint8_t mkWarning = 0;
inline constexpr uint8_t mkError = 1;
inline constexpr uint8_t mkHint = 2;

enum TQOVAErrorCode : uint8_t {
  errUnknownIdentifier = 0,
  errIdentifierExpected = 1,
  errCommentError = 2,
  errStringError = 3,
  errCharError = 4,
  errSyntaxError = 5,
  errUnexpectedEndOfFile = 6,
  errSemicolonExpected = 7,
  errBeginExpected = 8,
  errPeriodExpected = 9,
  errDuplicateIdentifier = 10,
  errColonExpected = 11,
  errUnknownType = 12,
  errCloseRoundExpected = 13,
  errTypeMismatch = 14,
  errInternalError = 15,
  errAssignmentExpected = 16,
  errThenExpected = 17,
  errDoExpected = 18,
  errNoResult = 19,
  errOpenRoundExpected = 20,
  errCommaExpected = 21,
  errToExpected = 22,
  errIsExpected = 23,
  errOfExpected = 24,
  errCloseBlockExpected = 25,
  errVariableExpected = 26,
  errStringExpected = 27,
  errEndExpected = 28,
  errLabelNotSet = 29,
  errNotInLoop = 30,
  errInvalidJump = 31,
  errOpenBlockExpected = 32,
  errWriteOnlyProperty = 33,
  errReadOnlyProperty = 34,
  errClassTypeExpected = 35,
  errCustom = 36,
  errDivideByZero = 37,
  errMathError = 38,
  errUnsatisfiedForward = 39,
};

enum TQOVAWarningCode : uint8_t {
  warnAlwaysEvaluatesTo = 0,
  warnNotNeeded = 1,
};

enum TQOVAHintCode : uint8_t {
  hintVariableNeverUsed = 0,
};

struct TQOVAPascalCompilerMessage {
  std::string parameter;  // the name or text inserted into the message
  uint32_t position = 0;  // byte offset in the script
  uint8_t kind = mkError;
  uint8_t code = 0;
};

// "[Error] : Semicolon (';') expected" and the like; the position is not part of the line.
std::string MessageToString(const TQOVAPascalCompilerMessage& message);

// ---- Body compilation ------------------------------------------------------------------------------------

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
//   procNumber, proc      the procedure; set by `CompileBlock` and read by every body routine. `proc`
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
  TQOVAProcedure* proc = nullptr;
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

// Numbering space of the type numbers carried by compile-time values.
enum class TypeSpace : uint8_t { Types, UsedTypes };

// Variable numbers of the body's own frame.
inline constexpr uint32_t kResultVar = kFrameBaseVar - 1;
inline constexpr uint32_t kFirstLocalVar = kFrameBaseVar + 1;
// What a jump displacement holds until it is patched.
inline constexpr uint32_t kJumpPlaceholder = 0x12345678;

class TQOVAPascalCompiler;

// One level of a recursive reader, counted in `depth` for as long as the guard lives. Real scripts stay
// far below the limits; the limits keep a hostile text from exhausting the stack.
class NestingGuard {
 public:
  NestingGuard(int& depth, int limit) : depth_(depth), entered_(depth < limit) {
    if (entered_) ++depth_;
  }
  ~NestingGuard() {
    if (entered_) --depth_;
  }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  // False past the limit: the reader reports that and gives up.
  bool Entered() const { return entered_; }

 private:
  int& depth_;
  bool entered_;
};

// Called for the unit SYSTEM and every unit named in USES, with the uppercased name. False fails the
// compile; the hook reports its own message first.
using TQOVAUseUnitHook = std::function<bool(TQOVAPascalCompiler& compiler, const std::string& unitName)>;
// Turns an EXTERNAL declaration into a registered procedure (the compiler takes ownership), or returns
// null after reporting why not.
using TQOVAExternalDeclarationHook = std::function<std::unique_ptr<TQOVARegProc>(
    TQOVAPascalCompiler& compiler, const std::string& name, const std::string& declaration,
    const std::string& externalText)>;

class TQOVAPascalCompiler {
 public:
  TQOVAPascalCompiler();
  ~TQOVAPascalCompiler();
  TQOVAPascalCompiler(const TQOVAPascalCompiler&) = delete;
  TQOVAPascalCompiler& operator=(const TQOVAPascalCompiler&) = delete;

  // ---- Interface for the host ----

  // True when the module was written; the messages tell the rest.
  bool Compile(std::string_view text);
  // False when there is no module (no compile yet, or the last one failed).
  bool GetModule(std::string& module) const;
  uint32_t MessageCount() const { return static_cast<uint32_t>(Messages.size()); }
  // Null when out of range.
  const TQOVAPascalCompilerMessage* GetMessage(uint32_t index) const;

  // Each appends a message at the parser's current position and returns it, so that the caller can
  // move it elsewhere.
  TQOVAPascalCompilerMessage* ReportError(uint8_t code, std::string_view parameter);
  TQOVAPascalCompilerMessage* ReportWarning(uint8_t code, std::string_view parameter);
  TQOVAPascalCompilerMessage* ReportHint(uint8_t code, std::string_view parameter);

  // ---- Declaration interface (only while Compile runs) ----

  // "procedure mes(ch, text: string);" -> a registered procedure, or null (silently) when malformed.
  TQOVARegProc* DeclareFunction(std::string_view text);
  TQOVAType* DeclareType(std::string_view name, uint8_t baseType);
  // The text in the script's own type syntax, as if written `name = text` in a TYPE section.
  TQOVAType* DeclareTypeFromText(std::string_view name, std::string_view text);
  int32_t LookupType(std::string_view name) const;
  // The caller fills the value bytes.
  TQOVAConstant* DeclareConstant(std::string_view name, int32_t typeNumber);
  TQOVAConstant* DeclareConstantOfType(std::string_view name, std::string_view typeName);

  // ---- Types ----

  // `Types` number -> `UsedTypes` number (-1 stays -1); components enter `UsedTypes` first.
  int32_t UseType(int32_t typeNumber);
  // `UsedTypes` number of a plain type with that base code.
  int32_t UseBaseType(uint8_t baseType);
  static TQOVAType* ResolveAlias(TQOVAType* type);
  // Null when out of range.
  TQOVAType* TypeAt(int32_t typeNumber) const;
  TQOVAType* UsedTypeAt(int32_t usedType) const;
  // Index of a constant of that (uppercased) name, searched from the last declared; -1 if none.
  int32_t FindConstant(std::string_view name) const;

  // ---- Compilation driver and declaration sections ----

  void MakeStandardDeclarations();

  // ---- Type declarations ----

  // Reads one type from `parser` (the compiler's own, or a private one that stays silent). With a
  // name every form creates a new type of that name. Returns a `Types` number, or -1 from a private
  // parser; an error in the compiler's own text ends the compile.
  int32_t ReadType(const std::string* name, TZyPascalParser& parser);

  // ---- Stages that also run on their own ----
  // Each runs one reader over the compiler's parser while the tables exist, as `Compile` runs it, and
  // returns false (or null) after the error that ends it instead of leaving the compile.

  bool ReadTypeSection();
  // The value of a constant expression up to the terminator.
  std::unique_ptr<TZyRVariant> ReadConstExpression(uint8_t terminator);
  bool CompileBlock(BlockKind kind, int32_t procNumber, TQOVAProcedure* proc);

  // ---- Body compilation: jumps, labels and temporaries ----

  // False after reporting a label that was never placed.
  bool ResolveLabels(TQOVAProcedure& proc);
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

  // ---- State ----

  int32_t BooleanType = -1;  // `Types` number of BOOLEAN
  std::vector<std::unique_ptr<TQOVARegProc>> RegProcs;
  std::vector<std::unique_ptr<TQOVAConstant>> Constants;
  std::vector<std::unique_ptr<TQOVAType>> Types;
  std::vector<TQOVAType*> UsedTypes;  // references into Types
  std::unique_ptr<TZyPascalParser> Parser;
  std::vector<std::unique_ptr<TQOVAPascalCompilerMessage>> Messages;
  TQOVAUseUnitHook OnUseUnit;
  bool IsUnit = false;
  bool AcceptUnitHeader = false;
  TQOVAExternalDeclarationHook OnExternalDeclaration;
  // The body compiler's state (see BodyContext).
  BodyContext Body;
  // True while Compile runs: the declaration tables exist only then.
  bool Compiling = false;

 private:
  // ---- The error exit ----

  // The first error ends the compile: it is reported, then the compiler leaves by throwing this, and
  // `Compile` (or one of the stages above, when run on its own) catches it. What the compile had built
  // is never used after that, so no reader cleans up on its way out. Not a std::exception, so that the
  // handlers for what hooks and the host's routines throw do not take it for one of theirs.
  struct CompileAbort {};

  // Reports the error at the current token (Fail) or at `position` (FailAt) and leaves.
  [[noreturn]] void Fail(uint8_t code, std::string_view parameter = {});
  [[noreturn]] void FailAt(uint8_t code, uint32_t position, std::string_view parameter = {});
  // Leaves without a message of its own: a hook, or a check that reports and returns, has said why.
  [[noreturn]] void Abandon();
  // "Internal error (code)": an operand reached the writer in a kind it cannot encode.
  [[noreturn]] void InternalError(const char* code);

  // ---- Token checks on the compiler's own parser ----

  // The current token must be `kind`; otherwise fails with `error` at the current token.
  void Expect(TZyTokenKind kind, uint8_t error);
  // Expect, then moves past the token.
  void ExpectNext(TZyTokenKind kind, uint8_t error);
  // Moves past the current token when it is `kind`; tells whether it was.
  bool Accept(TZyTokenKind kind);

  // ---- Types ----

  // Rewrites every type number of a declaration string from `Types` to `UsedTypes`.
  void UseDeclTypes(std::string& declaration);
  bool ProcMatchesProcType(int32_t usedType, int32_t procNumber);
  // The declaration without parameter names: "-1 @CH 12 @TEXT 12" -> "-1 @12 @12".
  static std::string ParamSignature(std::string_view declaration);
  // The global name-clash check (name uppercased).
  bool IsDuplicateName(std::string_view name) const;
  bool IsIntegerOrBoolean(int32_t usedType) const;

  // The script procedure at that index, or null for a reference entry or out of range.
  TQOVAProcedure* ScriptProcedure(int32_t procNumber) const;
  // The declaration string of a procedure entry, script or registered; null when out of range.
  const std::string* ProcDeclaration(int32_t procNumber) const;

  // ---- Compilation driver and declaration sections ----

  // Calls OnUseUnit inside the exception trap; a unit it refuses ends the compile.
  void CallUseUnit(const std::string& unitName);
  void ReadUsesClause();
  void ReadConstSection();
  void TypeSection();
  // A type written in place, as a `UsedTypes` number.
  int32_t ReadUsedType();
  // Globals when `proc` is null, else the procedure's locals.
  void ReadVarSection(TQOVAProcedure* proc);
  void ReadLabelSection(TQOVAProcedure* proc);
  void ReadProcedureDeclaration();

  // ---- Constant evaluation ----

  TZyRVariant ConstExpression(uint8_t terminator);
  // One operand of a constant expression, with its NOT or minus applied.
  void ReadConstOperand(TZyRVariant& value, uint32_t& position);
  // left := left (operation) right. `rightPos` places a type mismatch.
  void EvalConstOperation(TypeSpace space, TZyRVariant& left, uint8_t operation, const TZyRVariant& right,
                          uint32_t rightPos);

  // ---- Module emission ----

  void WriteModule();

  // ---- Body compilation: code buffer and temporaries ----

  uint32_t CodePos() const;
  void EmitOpcode(uint8_t opcode);
  void EmitBytes(const void* bytes, size_t count);
  // FreeTemp for a temporary whose record the caller keeps or frees itself.
  void FreeTempSlot();

  // ======================================================================================================
  // Procedure-body compiler: the block driver, operands, expressions, value stores, calls and statements.
  // Written in operands.cpp, expressions.cpp, value_store.cpp, calls.cpp, builtins.cpp and
  // statements.cpp; its records are in operand.h and its state is `Body` (BodyContext).
  //
  // Who calls what: `Block` (block.cpp) reads statements token by token with `Body` set to the
  // procedure being compiled. It handles BEGIN/END, ";", EXIT, BREAK, CONTINUE and label placement
  // itself and calls CompileAssignmentOrCall for an identifier that is not a label, and CompileIf,
  // CompileWhile, CompileRepeat, CompileFor, CompileCase, CompileTry and CompileGoto on their keyword,
  // each entered with its first token current. A statement compiler leaves the token after the statement
  // current and no temporary alive; its first error ends the compile (see CompileAbort). Loop
  // statements install fresh `Body.breaks`/`Body.continues` vectors (saving and restoring the outer pair)
  // and patch their entries with PatchJump; GOTO appends to `Body.proc->labelRefs`, which ResolveLabels
  // patches after the body. The code grows through the Emit* primitives and NewTemp/FreeTemp above.
  // The driver (driver.cpp) writes the locals' `PushType` prologue before it calls Block.
  // ======================================================================================================

  // The block driver
  void Block(BlockKind kind, int32_t procNumber, TQOVAProcedure* proc);
  // Fails (CheckJumps has reported why) when a GOTO enters or leaves the block.
  void RequireJumpsStayOutside(uint32_t blockStart, uint32_t blockEnd);

  // Operands and variable references. The readers return an operand, never null.
  OperandPtr ReadOperand(uint8_t mode);
  void ReadVariableName(const std::string& name, const std::string& raw, OperandPtr& op);
  void ReadPostfix(OperandPtr& op);
  void ReadSubscripts(OperandPtr& operand);
  OperandPtr ReadTypeCast(int32_t typeNumber);
  int32_t OperandType(const Operand& operand);
  int32_t ParamType(int32_t k);
  void PrepareOperand(Operand& operand, int32_t targetType);
  void ReleaseOperand(Operand& operand);
  // False when the operand is in a form the encoding has no place for; the caller names the site.
  bool WriteOperand(const Operand& operand, bool allowConstant);
  void WriteConstant(const TZyRVariant& value);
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
  bool IsCompatibleType(const TQOVAType* target, const TQOVAType* source) const;
  bool CheckAssignable(Operand& destination, Operand& source);

  // Value stores and calculation code
  void StoreValue(Operand& source, Operand& destination);
  // The two halves of storing a calculation left (operation) right into `d` of type `dType`.
  void StoreArithmetic(Operand& left, uint8_t operation, Operand& right, Operand& d, int32_t dType);
  void StoreComparison(Operand& left, uint8_t operation, Operand& right, Operand& d, int32_t dType);

  // Calls and built-in routines
  int32_t UseProcedure(std::string_view name);
  OperandPtr ReadCallParameters(int32_t procNumber);
  OperandPtr ReadProcVarCall(OperandPtr procValue);
  // Calls a procedure (or a procedure value) with its arguments; the result, if any, goes to
  // `resultPlace`. NOT or minus on the call is left to the caller.
  void EmitCall(int32_t procNumber, std::vector<CallArgument>& arguments, Operand* resultPlace);
  void EmitProcVarCall(Operand& procValue, std::vector<CallArgument>& arguments, Operand* resultPlace);
  // The two ends of both kinds of call: where the result goes, and what follows the call.
  Operand* PrepareResultPlace(int32_t resultType, Operand* resultPlace, OperandPtr& resultTemp);
  void FinishCall(std::vector<OperandPtr>& slots, Operand* result, Operand* resultPlace, OperandPtr& resultTemp);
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
  TQOVAType* OperandTypeRecord(const Operand& operand);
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
  OperandPtr NewVariableOperand(OpKind kind, uint32_t number, uint32_t position);
  OperandPtr NewConstantOperand(int32_t usedType, std::string value, uint32_t position);
  void EmitVariable(uint32_t number);
  // The signature of the procedure being compiled, read again only when its declaration changes.
  const Signature& BodySignature() const;
  void FreeTemps(std::vector<OperandPtr>& temps);

  // ======================================================================================================
  // End of the procedure-body compiler's section.
  // ======================================================================================================

  // ---- Tables only the compiler itself reads ----

  std::vector<std::unique_ptr<ProcEntry>> Procedures;  // the module's procedure table
  std::vector<std::unique_ptr<TQOVAVar>> Variables;
  std::string Output;

  // ---- Driver internals ----

  TQOVAPascalCompilerMessage* Report(uint8_t kind, uint8_t code, std::string_view parameter);
  void ClearTables();
  void CompileTopLevel();
  void Finish();
  void CompileProcedureBody(int32_t procNumber, TQOVAProcedure& proc);
  void PlaceLabel(TQOVAProcedure& proc, uint32_t labelIndex);
  int32_t FindLabel(const TQOVAProcedure& proc, std::string_view name) const;

  // Name lookups in the tables (name_index.h), emptied with them. A name that several entries share
  // stands for the first, as a forward scan found it; for constants the last, as a backward one did.
  mutable NameIndex typeNames_, procedureNames_, variableNames_, regProcNames_;
  mutable NameIndex constantNames_{NameIndex::Keep::Last};
  // Index in `Types`, `Procedures` (script procedures and references by their names), `Variables` and
  // `RegProcs` of the entry a name stands for, or -1.
  int32_t IndexOfType(std::string_view name) const;
  int32_t IndexOfProcedure(std::string_view name) const;
  int32_t IndexOfVariable(std::string_view name) const;
  int32_t IndexOfRegProc(std::string_view name) const;

  // Nesting depths of what the readers recurse into (see NestingGuard).
  int constNesting_ = 0;  // parenthesised CONST expressions
  int typeNesting_ = 0;   // types written inside types
};

}  // namespace qova
