// The script's own declarations, found by reading its tokens: procedures and functions with their
// parameters and locals, types, constants, globals and labels, each with where its name is written.
//
// It reads scripts that do not compile too (the editor asks while the author types), so it never
// stops at an error: it takes what it can recognise and goes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qova::lsp {

enum class SymbolKind { Procedure, Function, Type, Constant, Variable, Parameter };

struct ScriptSymbol {
  SymbolKind kind = SymbolKind::Variable;
  std::string name;         // as written (CP1251)
  std::string declaration;  // the declaring text, one line (CP1251): "function Add(a, b: Integer): Integer;"
  std::uint32_t nameStart = 0, nameEnd = 0;  // byte offsets in the compiler's text
  std::uint32_t start = 0, end = 0;          // the whole declaration; for a procedure up to its body's end
  bool forward = false;                      // a FORWARD heading: the body comes later
  std::vector<ScriptSymbol> locals;          // parameters, then locals (procedures only)
};

struct ScriptOutline {
  std::vector<ScriptSymbol> symbols;  // top level, in order
};

ScriptOutline ReadOutline(const std::string& compilerText);

// The symbol a name stands for at `offset`: a parameter or local of the procedure around it first,
// then a top-level declaration (for a procedure, its body rather than a FORWARD heading). Null if none.
const ScriptSymbol* FindSymbol(const ScriptOutline& outline, const std::string& upperName, std::uint32_t offset);

// Everything a name may refer to at `offset`: the top level and the enclosing procedure's own.
std::vector<const ScriptSymbol*> SymbolsInScope(const ScriptOutline& outline, std::uint32_t offset);

}  // namespace qova::lsp
