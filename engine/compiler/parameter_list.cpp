// The parameter list of a procedure heading, read the same way for the script's procedures, its
// procedure types and the host's declarations.
#include "engine/compiler/compiler.h"
#include "engine/front/int_text.h"

namespace qova {

// Reads an optional parenthesized list and appends to params one entry " <mode><name> <type>" per
// name. The mode is '!' for VAR and '@' otherwise; a CONST prefix, which is accepted only when
// rules.constAllowed is set, also gives '@'. For example, "(var a, b: T)" with T numbered 3
// appends " !a 3 !b 3". With no "(" nothing is read and the result is true.
bool Compiler::ReadParameterList(Tokenizer& p, const ParameterRules& rules, std::string& params) {
  if (p.CurrentToken() != tkOpenRound) return true;
  p.Next();
  if (p.CurrentToken() != tkCloseRound) {
    for (;;) {
      char mode = '@';
      if (p.CurrentToken() == tkVar) {
        mode = '!';
        p.Next();
      } else if (rules.constAllowed && p.CurrentToken() == tkConst) {
        p.Next();
      }
      std::vector<std::string> group;
      for (;;) {
        // Errors go through rules.fail, and its answer becomes the result, so the caller's hook
        // decides whether reading stops or is abandoned.
        if (p.CurrentToken() != tkIdentifier) return rules.fail(errIdentifierExpected, {});
        const std::string name = p.TokenText();
        if (rules.checkName && !rules.checkName(name, group)) return false;
        group.push_back(name);
        p.Next();
        if (p.CurrentToken() != tkComma) break;
        p.Next();
      }
      if (p.CurrentToken() != tkColon) return rules.fail(errColonExpected, {});
      p.Next();
      // The type is read once per group and shared by every name in it. A negative number means
      // readType has already reported the problem.
      const int32_t type = rules.readType(p);
      if (type < 0) return false;
      for (const auto& name : group) params += ' ' + std::string(1, mode) + name + ' ' + IntToText(type);
      if (p.CurrentToken() == tkCloseRound) break;
      if (p.CurrentToken() != tkSemicolon) return rules.fail(errSemicolonExpected, {});
      p.Next();
    }
  }
  // Consumes the ")" both for an empty "()" and after the last group.
  p.Next();
  return true;
}

// Reads one type identifier and returns its Types number from LookupType. A missing or unknown
// identifier is reported through rules.fail and gives kNoType without advancing the tokenizer.
int32_t Compiler::ReadTypeName(Tokenizer& p, const ParameterRules& rules) {
  if (p.CurrentToken() != tkIdentifier) {
    rules.fail(errIdentifierExpected, {});
    return kNoType;
  }
  const int32_t type = LookupType(p.TokenText());
  if (type < 0) {
    rules.fail(errUnknownIdentifier, p.RawToken());
    return kNoType;
  }
  p.Next();
  return type;
}

}  // namespace qova
