// The compiler object and the compilation driver: the top level of a script, from the optional
// header to the final period, and the finishing checks before the module is written.
#include <exception>

#include "engine/compiler/compiler.h"
#include "engine/front/names.h"

namespace qova {

TQOVAPascalCompiler::TQOVAPascalCompiler() : Parser(std::make_unique<TZyPascalParser>()) {
  Parser->OnParserError = [this](TZyPascalParser&, TZyScanResult error, uint32_t position) {
    uint8_t code = errSyntaxError;
    if (error == teCommentError) code = errCommentError;
    if (error == teStringError) code = errStringError;
    if (error == teCharError) code = errCharError;
    ReportError(code, "")->position = position;
  };
}

TQOVAPascalCompiler::~TQOVAPascalCompiler() = default;

bool TQOVAPascalCompiler::GetModule(std::string& module) const {
  if (Output.empty()) return false;
  module = Output;
  return true;
}

void TQOVAPascalCompiler::ClearTables() {
  // Procedures refer to registered procedures and used types to types: drop the referrers first.
  Procedures.clear();
  UsedTypes.clear();
  Variables.clear();
  Constants.clear();
  RegProcs.clear();
  Types.clear();
  for (NameIndex* index : {&typeNames_, &procedureNames_, &variableNames_, &regProcNames_, &constantNames_})
    index->Reset();
  BooleanType = -1;
  Body = BodyContext();
  constNesting_ = 0;
  typeNesting_ = 0;
}

bool TQOVAPascalCompiler::CallUseUnit(const std::string& unitName) {
  if (!OnUseUnit) return true;
  try {
    return OnUseUnit(*this, unitName);
  } catch (const std::exception& e) {
    ReportError(errCustom, e.what());
    return false;
  }
}

bool TQOVAPascalCompiler::Compile(std::string_view text) {
  IsUnit = false;
  Messages.clear();
  Output.clear();
  ClearTables();
  // The tables live for this call only, also when a hook throws through it.
  struct EndOfCompile {
    TQOVAPascalCompiler& compiler;
    ~EndOfCompile() {
      compiler.ClearTables();
      compiler.Compiling = false;
    }
  } endOfCompile{*this};

  Parser->SetText(text);
  Compiling = true;
  MakeStandardDeclarations();
  if (!CallUseUnit("SYSTEM")) return false;

  auto main = std::make_unique<TQOVAProcedure>();
  main->name = "!MAIN";
  main->nameHash = NameHash(main->name);
  main->declaration = "-1";
  main->declPos = Parser->CurrentPos();
  Procedures.push_back(std::move(main));

  if (!CompileTopLevel() || !Finish()) {
    Output.clear();
    return false;
  }
  return true;
}

bool TQOVAPascalCompiler::CompileTopLevel() {
  TZyPascalParser& p = *Parser;
  // 0: a header may come; 1: after the header, USES may come; 2: after USES or any section.
  int state = 0;
  for (;;) {
    const TZyTokenKind token = p.CurrentToken();
    if (token == tkEOF) {
      ReportError(errUnexpectedEndOfFile, "");
      return false;
    }
    if (state == 0 && (token == tkProgram || (token == tkUnit && AcceptUnitHeader))) {
      if (token == tkUnit) IsUnit = true;
      p.Next();
      if (!ExpectNext(tkIdentifier, errIdentifierExpected)) return false;
      if (!ExpectNext(tkSemicolon, errSemicolonExpected)) return false;
      state = 1;
      continue;
    }
    if (token == tkUses && state <= 1) {
      if (!ReadUsesClause()) return false;
      state = 2;
      continue;
    }
    if (token == tkBegin) return CompileBlock(bkMainBody, 0, ScriptProcedure(0));
    bool ok;
    switch (token) {
      case tkConst: ok = ReadConstSection(); break;
      case tkType: ok = ReadTypeSection(); break;
      case tkVar: ok = ReadVarSection(nullptr); break;
      case tkLabel: ok = ReadLabelSection(ScriptProcedure(0)); break;
      case tkProcedure:
      case tkFunction: ok = ReadProcedureDeclaration(); break;
      case tkEnd:
        if (!IsUnit) {
          ReportError(errBeginExpected, "");
          return false;
        }
        p.Next();
        if (!Expect(tkPeriod, errPeriodExpected)) return false;
        return true;
      default:
        ReportError(errBeginExpected, "");
        return false;
    }
    if (!ok) return false;
    state = 2;
  }
}

bool TQOVAPascalCompiler::Finish() {
  if (!ResolveLabels(*ScriptProcedure(0))) return false;
  for (const auto& entry : Procedures) {
    if (entry->kind != kProcEntryScript) continue;
    const auto& proc = static_cast<const TQOVAProcedure&>(*entry);
    if (proc.forward) {
      ReportError(errUnsatisfiedForward, proc.name)->position = proc.declPos;
      return false;
    }
  }
  for (const auto& var : Variables)
    if (!var->used) ReportHint(hintVariableNeverUsed, var->name)->position = var->declPos;
  WriteModule();
  return true;
}

}  // namespace qova
