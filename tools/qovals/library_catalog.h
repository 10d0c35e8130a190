// What the bot declares to every script, for hover and completion: the host functions, the standard
// library's routines and the predeclared constants, each with its Pascal declaration and one line that
// says what it does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qova::lsp {

struct LibraryEntry {
  std::string name;         // as declared
  std::string declaration;  // "procedure mes(ch,text: string);" (UTF-8)
  std::string origin;       // "host function", "standard routine", "constant"
  std::string description;  // one line; empty when none is written
  std::vector<std::string> parameters;  // names in order, for snippets
};

// Built once, from a compiler set up as the bot sets one up.
const std::vector<LibraryEntry>& LibraryCatalog();
// By name, ignoring case; null when the bot declares no such name.
const LibraryEntry* FindLibraryEntry(std::string_view name);

// Parameter names of a declaration: "procedure ban(usr,ch: string; var n: integer)" -> usr, ch, n.
std::vector<std::string> ParameterNames(std::string_view declaration);

}  // namespace qova::lsp
