// The compiler object and the compilation driver: the top level of a script, from the optional
// header to the final period, and the finishing checks before the module is written.
#include <exception>
#include <unordered_map>

#include "engine/compiler/compiler.h"
#include "engine/front/names.h"

namespace qova {

// Comment, string and character scan errors map to their own error codes and every other scan
// error to a syntax error. The message is placed at the position the tokenizer reports, which need
// not be the current token's.
Compiler::Compiler() : Parser(std::make_unique<Tokenizer>()) {
  Parser->OnParserError = [this](Tokenizer&, ScanResult error, uint32_t position) {
    uint8_t code = errSyntaxError;
    if (error == teCommentError) code = errCommentError;
    if (error == teStringError) code = errStringError;
    if (error == teCharError) code = errCharError;
    ReportError(code, "")->position = position;
  };
}

Compiler::~Compiler() = default;

// Returns false while Output is empty. Compile clears Output on failure, so a failed compile also
// gives false here.
bool Compiler::GetModule(std::string& module) const {
  if (Output.empty()) return false;
  module = Output;
  return true;
}

// Besides the tables, this resets the name indexes, the body context and the const and type
// nesting counters. The next compile or prelude run therefore starts from nothing.
void Compiler::ClearTables() {
  // Procedures refer to registered procedures and used types to types: drop the referrers first.
  Procedures.clear();
  UsedTypes.clear();
  Variables.clear();
  Constants.clear();
  Imports.clear();
  Types.clear();
  for (NameIndex* index : {&typeNames_, &procedureNames_, &variableNames_, &importNames_, &constantNames_})
    index->Reset();
  // Stays -1 until MakeStandardDeclarations or CopyPrelude sets it again.
  BooleanType = -1;
  bodies_.Body = BodyContext();
  constNesting_ = 0;
  typeNesting_ = 0;
}

// Does nothing when no OnUseUnit hook is set. A std::exception from the hook is reported through
// Fail as errCustom, carrying its what() text.
void Compiler::CallUseUnit(const std::string& unitName) {
  if (!OnUseUnit) return;
  bool accepted;
  try {
    accepted = OnUseUnit(*this, unitName);
  } catch (const std::exception& e) {
    Fail(errCustom, e.what());
  }
  // The hook reports its own reason for refusing a unit.
  if (!accepted) Abandon();
}

// The tables as the standard declarations and the SYSTEM unit leave them.
struct Compiler::Prelude {
  // Copied from BooleanType, so it is -1 only if the standard declarations did not set it.
  int32_t booleanType = -1;
  std::vector<std::unique_ptr<ImportedProc>> imports;
  std::vector<std::unique_ptr<ConstDecl>> constants;
  std::vector<std::unique_ptr<TypeDecl>> types;
};

// With a prelude, copies of its tables stand in for making the standard declarations and calling
// the SYSTEM hook again. Either way the compile starts from the same tables.
void Compiler::StartDeclarations() {
  if (prelude_) {
    CopyPrelude(*prelude_);
    return;
  }
  MakeStandardDeclarations();
  CallUseUnit("SYSTEM");
}

// Runs the standard declarations and the SYSTEM hook once, outside any compile, and keeps the
// resulting imports, constants and types. It returns null if called during a compile, if the run
// fails, or if any message at all was produced. It also returns null if SYSTEM declared used
// types, procedures or variables, which a prelude cannot carry, or if an exception escaped. Tables
// and Compiling are reset on every path.
std::shared_ptr<const Compiler::Prelude> Compiler::MakePrelude() {
  if (Compiling) return nullptr;
  Messages.clear();
  ClearTables();
  // The tokenizer holds empty text during the run rather than a previous compile's script.
  Parser->SetText({});
  // The Declare functions return null unless Compiling is true, so it must be set before the
  // declarations run.
  Compiling = true;
  std::shared_ptr<Prelude> prelude;
  try {
    const bool declared = RunToEnd([this] {
      MakeStandardDeclarations();
      CallUseUnit("SYSTEM");
    });
    if (declared && Messages.empty() && UsedTypes.empty() && Procedures.empty() && Variables.empty()) {
      prelude = std::make_shared<Prelude>();
      prelude->booleanType = BooleanType;
      // Moving the tables out leaves empty vectors for the ClearTables call below.
      prelude->imports = std::move(Imports);
      prelude->constants = std::move(Constants);
      prelude->types = std::move(Types);
    }
  } catch (...) {
    prelude.reset();
  }
  Messages.clear();
  ClearTables();
  Compiling = false;
  return prelude;
}

// Every entry is deep-copied, so a compile can change its own tables without touching a prelude
// that other compilers may share.
void Compiler::CopyPrelude(const Prelude& prelude) {
  BooleanType = prelude.booleanType;
  Imports.reserve(prelude.imports.size());
  for (const auto& proc : prelude.imports) Imports.push_back(std::make_unique<ImportedProc>(*proc));
  Constants.reserve(prelude.constants.size());
  for (const auto& constant : prelude.constants)
    Constants.push_back(std::make_unique<ConstDecl>(*constant));
  // Types point at types (an alias at its target): the copies point at the copies.
  std::unordered_map<const TypeDecl*, TypeDecl*> copyOf;
  Types.reserve(prelude.types.size());
  for (const auto& type : prelude.types) {
    Types.push_back(std::make_unique<TypeDecl>(*type));
    copyOf.emplace(type.get(), Types.back().get());
  }
  for (auto& type : Types) {
    // A null aliasTarget, or one that is not among the prelude's types, becomes null in the copy.
    const auto target = copyOf.find(type->aliasTarget);
    type->aliasTarget = target != copyOf.end() ? target->second : nullptr;
  }
}

bool Compiler::Compile(std::string_view text) {
  IsUnit = false;
  Messages.clear();
  Output.clear();
  SourceMapOut.Clear();
  ClearTables();
  // The tables live for this call only, also when a hook throws through it.
  struct EndOfCompile {
    Compiler& compiler;
    ~EndOfCompile() {
      compiler.ClearTables();
      compiler.Compiling = false;
    }
  } endOfCompile{*this};

  // The text is set before the lambda runs, so the main procedure's declPos below is a position in
  // this script.
  Parser->SetText(text);
  Compiling = true;
  const bool compiled = RunToEnd([this] {
    StartDeclarations();

    auto main = std::make_unique<ProcDecl>();
    // The leading '!' keeps scripts from naming the main body, as with !ASSIGNED. Its declaration
    // uses the string form DeclareFunction builds: the result-type text followed by the
    // parameters, here none.
    main->name = "!MAIN";
    main->nameHash = NameHash(main->name);
    main->declaration = "-1";
    main->declPos = Parser->CurrentPos();
    Procedures.push_back(std::move(main));

    CompileTopLevel();
    Finish();
  });
  // A failed compile leaves no partial module behind for GetModule.
  if (!compiled) Output.clear();
  return compiled;
}

void Compiler::CompileTopLevel() {
  Tokenizer& p = *Parser;
  // 0: a header may come; 1: after the header, USES may come; 2: after USES or any section.
  int state = 0;
  for (;;) {
    const TokenKind token = p.CurrentToken();
    if (token == tkEOF) Fail(errUnexpectedEndOfFile);
    // A UNIT header is taken only when AcceptUnitHeader is set. Otherwise UNIT reaches the
    // switch's default and fails with errBeginExpected.
    if (state == 0 && (token == tkProgram || (token == tkUnit && AcceptUnitHeader))) {
      if (token == tkUnit) IsUnit = true;
      p.Next();
      ExpectNext(tkIdentifier, errIdentifierExpected);
      ExpectNext(tkSemicolon, errSemicolonExpected);
      state = 1;
      continue;
    }
    // USES is accepted only before any section. After a section state is 2, so USES reaches the
    // default and fails.
    if (token == tkUses && state <= 1) {
      ReadUsesClause();
      state = 2;
      continue;
    }
    switch (token) {
      // The main BEGIN block is the last thing read at top level; Finish follows in Compile.
      case tkBegin:
        bodies_.Block(bkMainBody, 0, ScriptProcedure(0));
        return;
      case tkConst: ReadConstSection(); break;
      case tkType: TypeSection(); break;
      case tkVar: ReadVarSection(nullptr); break;
      case tkLabel: ReadLabelSection(ScriptProcedure(0)); break;
      case tkProcedure:
      case tkFunction: ReadProcedureDeclaration(); break;
      // A bare END followed by a period closes only a unit; a program must have a main block.
      case tkEnd:
        if (!IsUnit) Fail(errBeginExpected);
        p.Next();
        Expect(tkPeriod, errPeriodExpected);
        return;
      default:
        Fail(errBeginExpected);
    }
    // Any section moves to state 2, so a later header or USES clause is refused.
    state = 2;
  }
}

// The checks run in a fixed order: the main body's labels must resolve, then every
// forward-declared script procedure must have been given a body, with the error placed at its
// declaration. Unused variables get only a hint at their declaration and do not stop the module
// from being written.
void Compiler::Finish() {
  if (!bodies_.ResolveLabels(*ScriptProcedure(0))) Abandon();
  for (const auto& entry : Procedures) {
    if (entry->kind != kProcEntryScript) continue;
    const auto& proc = static_cast<const ProcDecl&>(*entry);
    if (proc.forward) FailAt(errUnsatisfiedForward, proc.declPos, proc.name);
  }
  for (const auto& var : Variables)
    if (!var->used) ReportHint(hintVariableNeverUsed, var->name)->position = var->declPos;
  WriteModule();
}

void Compiler::Expect(TokenKind kind, uint8_t error) {
  if (Parser->CurrentToken() != kind) Fail(error);
}

// Advances past the token only after Expect has checked it.
void Compiler::ExpectNext(TokenKind kind, uint8_t error) {
  Expect(kind, error);
  Parser->Next();
}

// Consumes the token only when it matches, and reports whether it did.
bool Compiler::Accept(TokenKind kind) {
  if (Parser->CurrentToken() != kind) return false;
  Parser->Next();
  return true;
}

// Prepares a compile with only the standard declarations: no prelude, no SYSTEM hook and no main
// procedure. Nothing here clears Compiling afterwards, as EndOfCompile does in Compile.
void Compiler::StartStage(std::string_view text) {
  Messages.clear();
  Output.clear();
  ClearTables();
  Parser->SetText(text);
  Compiling = true;
  MakeStandardDeclarations();
}

}  // namespace qova
