#include "tools/qovals/library_catalog.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "engine/compiler/compiler.h"
#include "engine/compiler/records.h"
#include "host/cp1251.h"
#include "host/host_function_table.h"
#include "host/run_cycle.h"
#include "tools/qovals/descriptions.h"

namespace qova::lsp {
namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// ---- The one place that knows where the declarations live ----
//
// The names are what a compiler set up as the bot's knows after its unit SYSTEM, so the list is the
// bot's by construction. A host function's declaration is its row of the host function table, as
// written there. The standard library's routines are declared to the compiler from text the compiler
// keeps only in its own coded form ("-1 @CH 12 @TEXT 12": result type, then parameters with their mode
// and type number), which is turned back into Pascal here until that text is at hand as well.

// The declared name of a declaration: "procedure mes(ch,text: string);" -> "mes".
std::string DeclaredName(std::string_view declaration) {
  std::size_t at = declaration.find(' ');
  if (at == std::string_view::npos) return {};
  while (at < declaration.size() && declaration[at] == ' ') ++at;
  std::size_t end = at;
  while (end < declaration.size() && (std::isalnum(static_cast<unsigned char>(declaration[end])) || declaration[end] == '_'))
    ++end;
  return std::string(declaration.substr(at, end - at));
}

// Upper-case name -> the host function table's declaration.
const std::map<std::string, std::string>& HostDeclarations() {
  static const std::map<std::string, std::string> declarations = [] {
    std::map<std::string, std::string> byName;
    for (const HostFunctionRow& row : HostFunctionTable()) byName.emplace(Upper(DeclaredName(row.declaration)), row.declaration);
    return byName;
  }();
  return declarations;
}

struct DeclaredProc {
  std::string name;         // upper case
  std::string declaration;  // Pascal, UTF-8
};

std::string TypeName(const Compiler& compiler, long typeNumber) {
  const TypeDecl* type = compiler.TypeAt(static_cast<int32_t>(typeNumber));
  if (type == nullptr || type->name.empty()) return "?";
  return Lower(type->name);
}

std::string PascalDeclaration(const Compiler& compiler, const ImportedProc& proc, const std::string& shownName) {
  std::istringstream coded(proc.declaration);
  long result = -1;
  coded >> result;
  std::string parameters;
  std::string word;
  while (coded >> word) {
    long type = -1;
    coded >> type;
    if (word.size() < 2) continue;
    if (!parameters.empty()) parameters += "; ";
    if (word[0] == '!') parameters += "var ";
    parameters += Lower(word.substr(1));
    if (type >= 0) parameters += ": " + TypeName(compiler, type);
  }
  std::string text = result < 0 ? "procedure " : "function ";
  text += shownName;
  if (!parameters.empty()) text += "(" + parameters + ")";
  if (result >= 0) text += ": " + TypeName(compiler, result);
  return text + ";";
}

std::string ShownName(std::string_view upperName) {
  const std::string_view spelled = DescribedSpelling(upperName);
  return spelled.empty() ? Lower(upperName) : std::string(spelled);
}

}  // namespace

std::vector<std::string> ParameterNames(std::string_view declaration) {
  std::vector<std::string> names;
  const std::size_t open = declaration.find('(');
  const std::size_t close = declaration.find(')', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return names;
  std::string_view list = declaration.substr(open + 1, close - open - 1);
  while (!list.empty()) {
    const std::size_t semicolon = std::min(list.find(';'), list.size());
    std::string_view group = list.substr(0, semicolon);
    list.remove_prefix(std::min(semicolon + 1, list.size()));
    group = group.substr(0, group.find(':'));
    std::string current;
    const auto flush = [&] {
      const std::string upper = Upper(current);
      if (!current.empty() && upper != "VAR" && upper != "CONST") names.push_back(current);
      current.clear();
    };
    for (char c : group) {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
        current += c;
      else
        flush();
    }
    flush();
  }
  return names;
}

namespace {

// The declarations exist only while a compile runs: they are read as soon as the unit SYSTEM (the bot's
// own declarations and the standard library) has been declared.
std::vector<LibraryEntry> ReadCatalog(const Compiler& compiler) {
  std::vector<LibraryEntry> entries;
  for (const auto& proc : compiler.RegProcs) {
    // Names the compiler's own built-ins reserve ("!ASSIGNED") are not for scripts to call.
    if (proc->name.empty() || !std::isalpha(static_cast<unsigned char>(proc->name[0]))) continue;
    LibraryEntry entry;
    const auto host = HostDeclarations().find(proc->name);
    if (host != HostDeclarations().end()) {
      entry.name = DeclaredName(host->second);
      entry.declaration = Cp1251ToUtf8(host->second);
      entry.origin = "host function";
    } else {
      entry.name = ShownName(proc->name);
      entry.declaration = Cp1251ToUtf8(PascalDeclaration(compiler, *proc, entry.name));
      entry.origin = "standard routine";
    }
    entry.description = std::string(DescriptionOf(entry.name));
    entry.parameters = ParameterNames(entry.declaration);
    entries.push_back(std::move(entry));
  }
  for (const auto& constant : compiler.Constants) {
    LibraryEntry entry;
    entry.name = ShownName(constant->name);
    entry.declaration = "const " + entry.name;
    entry.origin = "constant";
    entry.description = std::string(DescriptionOf(entry.name));
    entries.push_back(std::move(entry));
  }
  for (const auto& type : compiler.Types) {
    if (type->name.empty()) continue;
    LibraryEntry entry;
    entry.name = ShownName(type->name);
    entry.declaration = "type " + entry.name;
    entry.origin = "type";
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

const std::vector<LibraryEntry>& LibraryCatalog() {
  static const std::vector<LibraryEntry> catalog = [] {
    std::vector<LibraryEntry> entries;
    Compiler compiler;
    PrepareCompiler(compiler);
    const UseUnitHook botUnits = compiler.OnUseUnit;
    compiler.OnUseUnit = [&](Compiler& c, const std::string& unitName) {
      const bool declared = botUnits(c, unitName);
      if (declared && unitName == "SYSTEM") entries = ReadCatalog(c);
      return declared;
    };
    compiler.Compile("program p;\r\nbegin\r\nend.\r\n");
    return entries;
  }();
  return catalog;
}

const LibraryEntry* FindLibraryEntry(std::string_view name) {
  static const std::map<std::string, const LibraryEntry*> byName = [] {
    std::map<std::string, const LibraryEntry*> index;
    for (const LibraryEntry& entry : LibraryCatalog()) index.emplace(Upper(entry.name), &entry);
    return index;
  }();
  const auto found = byName.find(Upper(name));
  return found == byName.end() ? nullptr : found->second;
}

}  // namespace qova::lsp
