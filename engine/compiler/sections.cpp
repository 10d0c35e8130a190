// The declaration sections of a script: USES, CONST, VAR, LABEL and procedure declarations with their
// parameter lists, directives, locals and bodies. (TYPE sections live with the type reader.)
#include <algorithm>

#include "engine/compiler/compiler.h"
#include "engine/front/int_text.h"
#include "engine/front/names.h"

namespace qova {

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Parameter names of a declaration string, in order.
std::vector<std::string> ParameterNames(std::string_view declaration) {
  std::vector<std::string> names;
  std::string rest(declaration);
  // The first word is the result type, which is "-1" when there is no result.
  TakeFirstWord(rest);  // result type
  while (!rest.empty()) {
    const std::string modeAndName = TakeFirstWord(rest);
    TakeFirstWord(rest);  // type
    // substr(1) drops the mode character, so "-1 @X 3 !Y 4" yields X and Y.
    if (!modeAndName.empty()) names.push_back(modeAndName.substr(1));
  }
  return names;
}

bool HasLocal(const ProcDecl& proc, const std::string& name) {
  const uint32_t hash = NameHash(name);
  // The hash is compared first, so the string comparison runs only for entries with a matching
  // hash.
  return std::any_of(proc.locals.begin(), proc.locals.end(),
                     [&](const LocalVar& v) { return v.nameHash == hash && v.name == name; });
}

bool HasLabel(const ProcDecl& proc, const std::string& name) {
  const uint32_t hash = NameHash(name);
  return std::any_of(proc.labels.begin(), proc.labels.end(),
                     [&](const Label& l) { return l.nameHash == hash && l.name == name; });
}

}  // namespace

// Each unit name may appear once per clause and is handed to CallUseUnit as soon as it is read.
// The clause ends at the first semicolon.
void Compiler::ReadUsesClause() {
  Tokenizer& p = *Parser;
  std::vector<std::string> named;
  p.Next();
  for (;;) {
    Expect(tkIdentifier, errIdentifierExpected);
    const std::string name = p.TokenText();
    if (Contains(named, name)) Fail(errDuplicateIdentifier, name);
    named.push_back(name);
    CallUseUnit(name);
    p.Next();
    if (p.CurrentToken() == tkSemicolon) {
      p.Next();
      return;
    }
    // After a name only a comma or a semicolon may follow. When neither comes, the missing
    // semicolon is the error reported.
    ExpectNext(tkComma, errSemicolonExpected);
  }
}

// Reads "name = expression;" entries for as long as each entry is followed by an identifier.
// ConstExpression evaluates the value up to the semicolon, and the result keeps its Types number.
void Compiler::ReadConstSection() {
  Tokenizer& p = *Parser;
  p.Next();
  do {
    Expect(tkIdentifier, errIdentifierExpected);
    if (IsDuplicateName(p.TokenText())) Fail(errDuplicateIdentifier);
    const std::string name = p.TokenText();
    p.Next();
    ExpectNext(tkEqual, errIsExpected);
    ConstValue value = ConstExpression(tkSemicolon);
    Expect(tkSemicolon, errSemicolonExpected);
    auto constant = std::make_unique<ConstDecl>();
    constant->name = name;
    constant->nameHash = NameHash(name);
    constant->value = std::move(value);
    Constants.push_back(std::move(constant));
    p.Next();
  } while (p.CurrentToken() == tkIdentifier);
}

// Reads a VAR section into globals when proc is null and into proc's locals otherwise. All names
// of a group share one type, read by ReadUsedType as a UsedTypes number. They also share one
// declPos, the tokenizer position just after that type.
void Compiler::ReadVarSection(ProcDecl* proc) {
  Tokenizer& p = *Parser;
  // A global may not take any declared name; a local may hide globals (and, as it is found after
  // them, is then shadowed by a parameter of the same name).
  auto clashes = [&](const std::string& name, const std::vector<std::string>& earlier) {
    if (Contains(earlier, name)) return true;
    // Globals go through IsDuplicateName. Locals are not checked against globals, so a local may
    // hide a global.
    if (!proc) return IsDuplicateName(name);
    // Names already in the same group are caught by the check on earlier, just above.
    return name == "RESULT" || LookupType(name) >= 0 || FindConstant(name) >= 0 || HasLocal(*proc, name) ||
           IndexOfProcedure(name) >= 0;
  };

  p.Next();
  do {
    Expect(tkIdentifier, errIdentifierExpected);
    std::vector<std::string> names;
    for (;;) {
      if (clashes(p.TokenText(), names)) Fail(errDuplicateIdentifier, p.RawToken());
      names.push_back(p.TokenText());
      p.Next();
      if (p.CurrentToken() != tkComma) break;
      p.Next();
      Expect(tkIdentifier, errIdentifierExpected);
    }
    ExpectNext(tkColon, errColonExpected);
    const int32_t type = ReadUsedType();
    const uint32_t position = p.CurrentPos();
    for (const auto& name : names) {
      if (proc) {
        LocalVar local;
        local.name = name;
        local.nameHash = NameHash(name);
        local.type = type;
        local.declPos = position;
        proc->locals.push_back(std::move(local));
      } else {
        auto var = std::make_unique<GlobalVar>();
        var->name = name;
        var->nameHash = NameHash(name);
        var->type = type;
        var->declPos = position;
        Variables.push_back(std::move(var));
      }
    }
    ExpectNext(tkSemicolon, errSemicolonExpected);
  } while (p.CurrentToken() == tkIdentifier);
}

// Reads the labels of proc, which must not be null. A label name may not match a declared name,
// the procedure's own name, one of its parameters or locals, or an earlier label. Each new label
// starts at kLabelNotPlaced.
void Compiler::ReadLabelSection(ProcDecl* proc) {
  Tokenizer& p = *Parser;
  p.Next();
  for (;;) {
    Expect(tkIdentifier, errIdentifierExpected);
    const std::string name = p.TokenText();
    // Parameter names are not stored separately, so they are taken from the declaration string
    // again for each label.
    const std::vector<std::string> params = ParameterNames(proc->declaration);
    if (IsDuplicateName(name) || name == proc->name || Contains(params, name) || HasLocal(*proc, name) ||
        HasLabel(*proc, name))
      Fail(errDuplicateIdentifier);
    p.Next();
    Label label;
    label.name = name;
    label.nameHash = NameHash(name);
    proc->labels.push_back(std::move(label));
    if (p.CurrentToken() == tkSemicolon) {
      p.Next();
      return;
    }
    ExpectNext(tkComma, errCommaExpected);
  }
}

// Reads a PROCEDURE or FUNCTION heading and then one of three tails: EXTERNAL for an import
// through the hook, FORWARD for a header stored without a body, or local sections followed by the
// compiled body.
void Compiler::ReadProcedureDeclaration() {
  Tokenizer& p = *Parser;
  const bool isFunction = p.CurrentToken() == tkFunction;
  p.Next();
  Expect(tkIdentifier, errIdentifierExpected);
  const uint32_t declPos = p.CurrentPos();
  const std::string name = p.TokenText();
  const uint32_t nameHash = NameHash(name);

  // Names in the procedure table are unique (this check sees to it), so the entry of the name is the
  // forward declaration if there is one.
  int32_t forwardNumber = IndexOfProcedure(name);
  ProcDecl* forwardProc = ScriptProcedure(forwardNumber);
  // Only an entry still marked forward may take this name again. Any other existing entry makes
  // the name a duplicate.
  if (forwardProc && !forwardProc->forward) forwardProc = nullptr;
  if (!forwardProc && IsDuplicateName(name)) Fail(errDuplicateIdentifier, name);
  p.Next();

  std::vector<std::string> paramNames;
  ParameterRules rules;
  rules.constAllowed = false;
  rules.readType = [this](Tokenizer&) { return ReadUsedType(); };
  // When a forward header is being completed, a parameter name may not match that procedure's
  // locals or labels. Only the first name of a group passes the raw token to Fail.
  rules.checkName = [&](const std::string& param, const std::vector<std::string>& group) {
    // paramNames holds every parameter before this one, its own group's included.
    const bool clash = param == "RESULT" || param == name || IsDuplicateName(param) ||
                       Contains(paramNames, param) ||
                       (forwardProc && (HasLocal(*forwardProc, param) || HasLabel(*forwardProc, param)));
    if (clash) Fail(errDuplicateIdentifier, group.empty() ? p.RawToken() : std::string());
    paramNames.push_back(param);
    return true;
  };
  rules.fail = [this](uint8_t code, std::string_view parameter) -> bool { Fail(code, parameter); };
  std::string params;
  ReadParameterList(p, rules, params);

  // The result type is read after the parameter list but placed first. A function F(A: T): U with
  // T as 2 and U as 5 gives "5 @A 2".
  std::string declaration = "-1";
  if (isFunction) {
    ExpectNext(tkColon, errColonExpected);
    declaration = IntToText(ReadUsedType());
  }
  declaration += params;
  ExpectNext(tkSemicolon, errSemicolonExpected);

  // EXTERNAL is only allowed on a name that has no forward header. The string literal loses its
  // first and last characters, and a literal shorter than two characters gives empty text.
  if (!forwardProc && p.CurrentToken() == tkExternal) {
    p.Next();
    Expect(tkString, errStringExpected);
    const std::string& literal = p.TokenText();
    const std::string externalText = literal.size() >= 2 ? literal.substr(1, literal.size() - 2) : std::string();
    p.Next();
    ExpectNext(tkSemicolon, errSemicolonExpected);
    if (!OnExternalDeclaration) Fail(errCustom, "External declarations are not available here");
    std::unique_ptr<ImportedProc> reg = OnExternalDeclaration(*this, name, declaration, externalText);
    // The hook has reported why; an empty error follows its message, as it always has.
    if (!reg) Fail(errCustom);
    // The ImportedProc is owned by Imports, and Procedures holds a ProcRef that points to it.
    Imports.push_back(std::move(reg));
    Procedures.push_back(std::make_unique<ProcRef>(Imports.back().get()));
    return;
  }

  // Appends a new script procedure and returns its index in the procedure table.
  auto newProc = [&] {
    auto proc = std::make_unique<ProcDecl>();
    proc->name = name;
    proc->nameHash = nameHash;
    proc->declaration = declaration;
    proc->declPos = declPos;
    Procedures.push_back(std::move(proc));
    return static_cast<int32_t>(Procedures.size() - 1);
  };

  if (!forwardProc && p.CurrentToken() == tkForward) {
    p.Next();
    ExpectNext(tkSemicolon, errSemicolonExpected);
    // The body comes later under the same name; the forward flag lets the later declaration be
    // matched to this entry.
    ScriptProcedure(newProc())->forward = true;
    return;
  }

  // A body. After FORWARD the first header stands: this one was checked but is not stored.
  int32_t number = forwardNumber;
  // Completing a forward declaration reuses its number and keeps its stored declaration.
  if (forwardProc)
    forwardProc->forward = false;
  else
    number = newProc();
  ProcDecl& proc = *ScriptProcedure(number);

  // An EXPORT directive may only come directly after the heading, before any VAR or LABEL section.
  if (p.CurrentToken() == tkExport) {
    p.Next();
    ExpectNext(tkSemicolon, errSemicolonExpected);
    proc.exportMode = kExportByName;
  }
  // VAR and LABEL sections may repeat in any order. Any other token before BEGIN fails.
  while (p.CurrentToken() != tkBegin) {
    if (p.CurrentToken() == tkVar)
      ReadVarSection(&proc);
    else if (p.CurrentToken() == tkLabel)
      ReadLabelSection(&proc);
    else
      Fail(errBeginExpected);
  }
  bodies_.CompileProcedure(number, proc);
}

}  // namespace qova
