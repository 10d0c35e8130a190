// Compiler: translates one script text into one compiled module.
//
// One object per compile (it may compile several texts in turn). `Compile` rebuilds every declaration
// table from scratch: the compiler's standard types, then whatever the host declares from its
// `OnUseUnit` hook, then the script's own sections and bodies. The tables exist only while `Compile`
// runs; declaration calls made at any other time do nothing and return null or -1. Nothing here throws
// for a faulty script: every problem becomes a message, and the first error stops the compile.
//
// The compiler reads the declarations and owns their tables; procedure bodies, the main program's
// included, go to its BodyCompiler (body_compiler.h), which keeps the state of the body it compiles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/body_compiler.h"
#include "engine/compiler/messages.h"
#include "engine/compiler/name_index.h"
#include "engine/compiler/operand.h"
#include "engine/compiler/records.h"
#include "engine/compiler/signature.h"
#include "engine/compiler/source_map.h"
#include "engine/front/tokenizer.h"

namespace qova {

// ---- Messages -------------------------------------------------------------------------------------------

inline constexpr uint8_t mkWarning = 0;
inline constexpr uint8_t mkError = 1;
inline constexpr uint8_t mkHint = 2;

struct CompilerMessage {
  std::string parameter;  // the name or text inserted into the message
  uint32_t position = 0;  // byte offset in the script
  uint8_t kind = mkError;
  uint8_t code = 0;
};

// "[Error] : Semicolon (';') expected" and the like; the position is not part of the line.
std::string MessageToString(const CompilerMessage& message);

// Numbering space of the type numbers carried by compile-time values.
enum class TypeSpace : uint8_t { Types, UsedTypes };

class Compiler;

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
using UseUnitHook = std::function<bool(Compiler& compiler, const std::string& unitName)>;
// Turns an EXTERNAL declaration into a registered procedure (the compiler takes ownership), or returns
// null after reporting why not.
using ExternalDeclarationHook = std::function<std::unique_ptr<ImportedProc>(
    Compiler& compiler, const std::string& name, const std::string& declaration,
    const std::string& externalText)>;

class Compiler {
 public:
  Compiler();
  ~Compiler();
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  // ---- Interface for the host ----

  // True when the module was written; the messages tell the rest.
  bool Compile(std::string_view text);
  // False when there is no module (no compile yet, or the last one failed).
  bool GetModule(std::string& module) const;
  uint32_t MessageCount() const { return static_cast<uint32_t>(Messages.size()); }
  // Null when out of range.
  const CompilerMessage* GetMessage(uint32_t index) const;
  // Where each statement's code begins in the source (see SourceMap), kept beside the module; valid
  // after a successful Compile until the next one.
  const SourceMap& GetSourceMap() const { return SourceMapOut; }
  SourceMap SourceMapOut;

  // Appends an error at the parser's current position and returns it, so that the caller can move it
  // elsewhere. For the hooks, which report why they refuse before they return.
  CompilerMessage* ReportError(uint8_t code, std::string_view parameter);

  // ---- Hooks and options ----

  UseUnitHook OnUseUnit;
  ExternalDeclarationHook OnExternalDeclaration;
  // A text may begin with UNIT instead of PROGRAM; it then needs no main body.
  bool AcceptUnitHeader = false;
  // The last compiled text was a unit.
  bool CompiledUnit() const { return IsUnit; }

  // ---- Declarations every compile starts with ----
  // Each compile first makes the standard declarations and takes the SYSTEM unit through OnUseUnit.
  // Both come out the same for every script as long as the hooks do not change, so a host that
  // compiles many scripts takes them once (MakePrelude) and gives them to each compiler it makes
  // (UsePrelude), whose compiles then start from a copy instead of declaring everything again.
  // MakePrelude gives null where that first part would report anything or leave more than
  // declarations behind; such a compiler goes on declaring for itself.
  struct Prelude;
  std::shared_ptr<const Prelude> MakePrelude();
  void UsePrelude(std::shared_ptr<const Prelude> prelude) { prelude_ = std::move(prelude); }

  // ---- Declaration interface (only while Compile runs, or after StartStage) ----

  // "procedure mes(ch, text: string);" -> a registered procedure, or null (silently) when malformed.
  ImportedProc* DeclareFunction(std::string_view text);
  TypeDecl* DeclareType(std::string_view name, uint8_t baseType);
  // The text in the script's own type syntax, as if written `name = text` in a TYPE section.
  TypeDecl* DeclareTypeFromText(std::string_view name, std::string_view text);
  int32_t LookupType(std::string_view name) const;
  // The caller fills the value bytes.
  ConstDecl* DeclareConstant(std::string_view name, int32_t typeNumber);
  ConstDecl* DeclareConstantOfType(std::string_view name, std::string_view typeName);

  // What has been declared so far, read-only. Type numbers index `DeclaredTypes` (`Types` numbers)
  // and `UsedTypeList` (`UsedTypes` numbers, see records.h).
  const std::vector<std::unique_ptr<TypeDecl>>& DeclaredTypes() const { return Types; }
  const std::vector<TypeDecl*>& UsedTypeList() const { return UsedTypes; }
  const std::vector<std::unique_ptr<ConstDecl>>& DeclaredConstants() const { return Constants; }
  const std::vector<std::unique_ptr<ImportedProc>>& ImportedProcs() const { return Imports; }
  int32_t BooleanTypeNumber() const { return BooleanType; }
  // Null when out of range.
  TypeDecl* TypeAt(int32_t typeNumber) const;
  TypeDecl* UsedTypeAt(int32_t usedType) const;
  static TypeDecl* ResolveAlias(TypeDecl* type);
  // Index of a constant of that (uppercased) name, searched from the last declared; -1 if none.
  int32_t FindConstant(std::string_view name) const;
  // `Types` number -> `UsedTypes` number (-1 stays -1); components enter `UsedTypes` first.
  int32_t UseType(int32_t typeNumber);
  // `UsedTypes` number of a plain type with that base code.
  int32_t UseBaseType(uint8_t baseType);

  // ---- Stages that also run on their own ----
  // StartStage makes the tables as a compile of `text` has them after its standard declarations
  // (without the SYSTEM unit) and leaves the parser at the text's first token; each stage then runs
  // one reader over the text as `Compile` runs it and returns false (or null) after the error that
  // ends it instead of leaving the compile. The tables stay until the next compile or stage.

  void StartStage(std::string_view text);
  bool ReadTypeSection();
  // The value of a constant expression up to the terminator.
  std::unique_ptr<ConstValue> ReadConstExpression(uint8_t terminator);
  // Reads one type written in place and moves past it: its `Types` number, or -1 after the error.
  int32_t ReadTypeStage();
  // Moves the parser past its current token.
  void SkipToken() { Parser->Next(); }
  // The text being compiled, for placing messages.
  std::string_view Text() const { return Parser->Text(); }

 private:
  // The body compiler works on the declaration tables, and leaves through the error exit, as the
  // declaration readers do.
  friend class BodyCompiler;
  std::shared_ptr<const Prelude> prelude_;
  void StartDeclarations();
  void CopyPrelude(const Prelude& prelude);
  void MakeStandardDeclarations();

  CompilerMessage* ReportWarning(uint8_t code, std::string_view parameter);
  CompilerMessage* ReportHint(uint8_t code, std::string_view parameter);

  // ---- State ----

  int32_t BooleanType = -1;  // `Types` number of BOOLEAN
  std::vector<std::unique_ptr<ImportedProc>> Imports;
  std::vector<std::unique_ptr<ConstDecl>> Constants;
  std::vector<std::unique_ptr<TypeDecl>> Types;
  std::vector<TypeDecl*> UsedTypes;  // references into Types
  std::unique_ptr<Tokenizer> Parser;
  std::vector<std::unique_ptr<CompilerMessage>> Messages;
  bool IsUnit = false;
  // True while Compile runs (or after StartStage): the declaration tables exist only then.
  bool Compiling = false;
  // After Parser, which it reads from.
  BodyCompiler bodies_{*this};

  // ---- Types ----

  // Reads one type from `parser` (the compiler's own, or a private one that stays silent). With a
  // name every form creates a new type of that name. Returns a `Types` number, or -1 from a private
  // parser; an error in the compiler's own text ends the compile.
  int32_t ReadType(const std::string* name, Tokenizer& parser);

  // ---- The error exit ----

  // The first error ends the compile: it is reported, then the compiler leaves by throwing this, and
  // `Compile` (or one of the stages above, when run on its own) catches it. What the compile had built
  // is never used after that, so no reader cleans up on its way out. Not a std::exception, so that the
  // handlers for what hooks and the host's routines throw do not take it for one of theirs.
  struct CompileAbort {};
  // Runs `read` up to its end or up to the error exit; false for the exit.
  template <class Read>
  bool RunToEnd(Read read) {
    try {
      read();
      return true;
    } catch (const CompileAbort&) {
      return false;
    }
  }

  // Reports the error at the current token (Fail) or at `position` (FailAt) and leaves.
  [[noreturn]] void Fail(uint8_t code, std::string_view parameter = {});
  [[noreturn]] void FailAt(uint8_t code, uint32_t position, std::string_view parameter = {});
  // Leaves without a message of its own: a hook, or a check that reports and returns, has said why.
  [[noreturn]] void Abandon();
  // "Internal error (code)": an operand reached the writer in a kind it cannot encode.
  [[noreturn]] void InternalError(const char* code);

  // ---- Token checks on the compiler's own parser ----

  // The current token must be `kind`; otherwise fails with `error` at the current token.
  void Expect(TokenKind kind, uint8_t error);
  // Expect, then moves past the token.
  void ExpectNext(TokenKind kind, uint8_t error);
  // Moves past the current token when it is `kind`; tells whether it was.
  bool Accept(TokenKind kind);

  // ---- Parameter lists ----

  // How a parameter list is read where it stands: the script's procedure headings, its procedure
  // types and the host's declarations differ only in these.
  struct ParameterRules {
    bool constAllowed = true;  // CONST before a group, read as a value parameter
    // Reads the type after the colon, moving past it: its number, or -1 once `fail` has returned.
    std::function<int32_t(Tokenizer& p)> readType;
    // Optional: false refuses a parameter name (once `fail` has returned); `group` holds the names
    // before it that share its type.
    std::function<bool(const std::string& name, const std::vector<std::string>& group)> checkName;
    // Reports a fault: leaves the compile for the script's own text, stays silent for a host's text;
    // returns false.
    std::function<bool(uint8_t code, std::string_view parameter)> fail;
  };
  // The list from its "(" (there may be none) to past its ")": appends " @NAME type" for a value or
  // CONST parameter, " !NAME type" for a VAR one. False after a fault that `fail` returned from.
  bool ReadParameterList(Tokenizer& p, const ParameterRules& rules, std::string& params);
  // A type named by one identifier, as the host's declarations and procedure types give it: its
  // `Types` number, or -1 once `rules.fail` has returned.
  int32_t ReadTypeName(Tokenizer& p, const ParameterRules& rules);

  // ---- Types ----

  // Rewrites every type number of a declaration string from `Types` to `UsedTypes`.
  void UseDeclTypes(std::string& declaration);
  bool ProcMatchesProcType(int32_t usedType, int32_t procNumber);
  // The declaration without parameter names: "-1 @CH 12 @TEXT 12" -> "-1 @12 @12".
  static std::string ParamSignature(std::string_view declaration);
  // The global name-clash check (name uppercased).
  bool IsDuplicateName(std::string_view name) const;
  bool IsIntegerOrBoolean(int32_t usedType) const;
  // The procedure entry of a name: a script procedure, or a registered one, which enters the module's
  // procedure table (and its types `UsedTypes`) on first use; -1 if none.
  int32_t UseProcedure(std::string_view name);

  // The script procedure at that index, or null for a reference entry or out of range.
  ProcDecl* ScriptProcedure(int32_t procNumber) const;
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
  void ReadVarSection(ProcDecl* proc);
  void ReadLabelSection(ProcDecl* proc);
  void ReadProcedureDeclaration();

  // ---- Constant evaluation ----

  ConstValue ConstExpression(uint8_t terminator);
  // One operand of a constant expression, with its NOT or minus applied.
  void ReadConstOperand(ConstValue& value, uint32_t& position);
  // left := left (operation) right. `rightPos` places a type mismatch.
  void EvalConstOperation(TypeSpace space, ConstValue& left, uint8_t operation, const ConstValue& right,
                          uint32_t rightPos);

  // ---- Module emission ----

  void WriteModule();

  // ---- Tables only the compiler and its body compiler read ----

  std::vector<std::unique_ptr<ProcEntry>> Procedures;  // the module's procedure table
  std::vector<std::unique_ptr<GlobalVar>> Variables;
  std::string Output;

  // ---- Driver internals ----

  CompilerMessage* Report(uint8_t kind, uint8_t code, std::string_view parameter);
  void ClearTables();
  void CompileTopLevel();
  void Finish();

  // Name lookups in the tables (name_index.h), emptied with them. A name that several entries share
  // stands for the first, as a forward scan found it; for constants the last, as a backward one did.
  mutable NameIndex typeNames_, procedureNames_, variableNames_, importNames_;
  mutable NameIndex constantNames_{NameIndex::Keep::Last};
  // Index in `Types`, `Procedures` (script procedures and references by their names), `Variables` and
  // `Imports` of the entry a name stands for, or -1.
  int32_t IndexOfType(std::string_view name) const;
  int32_t IndexOfProcedure(std::string_view name) const;
  int32_t IndexOfVariable(std::string_view name) const;
  int32_t IndexOfImportedProc(std::string_view name) const;

  // Nesting depths of what the readers recurse into (see NestingGuard).
  int constNesting_ = 0;  // parenthesised CONST expressions
  int typeNesting_ = 0;   // types written inside types
};

}  // namespace qova
