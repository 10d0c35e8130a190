#include "tools/qovals/library_catalog.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "engine/compiler/compiler.h"
#include "engine/compiler/records.h"
#include "host/cp1251.h"
#include "host/host_function_table.h"
#include "host/run_cycle.h"
#include "engine/stdlib/routines.h"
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
// bot's by construction. Each declaration is the row of the host function table or of the standard
// library's table, as written there; the compiler's own built-ins (ASSIGNED and the like), which are in
// neither, are keywords to the author and are left out.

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

// A routine whose first parameter is an untyped VAR, which its row cannot write: shown as `var arr`.
std::string WithUntypedFirst(std::string_view declaration) {
  const std::string name = DeclaredName(declaration);
  const std::size_t afterName = declaration.find(name) + name.size();
  std::string text(declaration.substr(0, afterName));
  if (afterName < declaration.size() && declaration[afterName] == '(')
    return text + "(var arr; " + std::string(declaration.substr(afterName + 1));
  return text + "(var arr)" + std::string(declaration.substr(afterName));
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
  for (const auto& proc : compiler.ImportedProcs()) {
    LibraryEntry entry;
    const auto host = HostDeclarations().find(proc->name);
    if (host != HostDeclarations().end()) {
      entry.name = DeclaredName(host->second);
      entry.declaration = Cp1251ToUtf8(host->second);
      entry.origin = "host function";
    } else if (const LibraryRoutine* routine = FindLibraryRoutine(proc->name); routine && routine->name[0] != '!') {
      entry.name = DeclaredName(routine->declaration);
      entry.declaration = routine->untypedFirst ? WithUntypedFirst(routine->declaration) : std::string(routine->declaration);
      entry.origin = "standard routine";
    } else {
      continue;
    }
    entry.description = std::string(DescriptionOf(entry.name));
    entry.parameters = ParameterNames(entry.declaration);
    entries.push_back(std::move(entry));
  }
  for (const auto& constant : compiler.DeclaredConstants()) {
    LibraryEntry entry;
    entry.name = ShownName(constant->name);
    entry.declaration = "const " + entry.name;
    entry.origin = "constant";
    entry.description = std::string(DescriptionOf(entry.name));
    entries.push_back(std::move(entry));
  }
  for (const auto& type : compiler.DeclaredTypes()) {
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
