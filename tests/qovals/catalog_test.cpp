// What hover and completion know of the bot's declarations: every host function and routine the compiler
// is given, each with its line of description, and the editor package's highlighting naming every host
// function. A new host function without them fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/stdlib/routines.h"
#include "tools/qovals/library_catalog.h"

namespace qova::lsp {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}

TEST(LibraryCatalog, EveryRoutineHasItsDeclarationAndADescription) {
  const auto& catalog = LibraryCatalog();
  std::size_t hostFunctions = 0, routines = 0;
  for (const LibraryEntry& entry : catalog) {
    if (entry.origin == "host function") ++hostFunctions;
    if (entry.origin == "standard routine") ++routines;
    // Each declaration is its table's row: none is rebuilt from what the compiler keeps.
    if (entry.origin == "standard routine") {
      EXPECT_NE(FindLibraryRoutine(Upper(entry.name)), nullptr) << entry.name;
    }
    if (entry.origin == "host function" || entry.origin == "standard routine") {
      EXPECT_FALSE(entry.description.empty()) << entry.name << " has no line in tools/qovals/descriptions.cpp";
    }
  }
  EXPECT_GE(hostFunctions, 19u);
  EXPECT_GE(routines, 30u);

  const LibraryEntry* ban = FindLibraryEntry("BAN");
  ASSERT_NE(ban, nullptr);
  EXPECT_EQ(ban->declaration,
"procedure ban(usr,ch,text_: string; ogran,identif,anonim,min:integer);");
  EXPECT_EQ(ban->parameters, (std::vector<std::string>{"usr", "ch", "text_", "ogran", "identif", "anonim", "min"}));
  const LibraryEntry* del = FindLibraryEntry("delete");
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->declaration, "procedure delete(var s: string; ifrom, icount: Longint): string;");
  const LibraryEntry* length = FindLibraryEntry("GetArrayLength");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length->declaration, "function getarraylength(var arr): integer;");
  EXPECT_EQ(FindLibraryEntry("nosuchroutine"), nullptr);
}

TEST(LibraryCatalog, TheEditorGrammarNamesEveryHostFunction) {
  std::ifstream in(QOVA_SOURCE_DIR "/editor/vscode/syntaxes/qova-pascal.tmLanguage.json");
  ASSERT_TRUE(in);
  std::ostringstream grammar;
  grammar << in.rdbuf();
  // The names stand in one alternation: "(DataReceived|Writeln|...|ImportTest)".
  std::string names = grammar.str();
  for (char& c : names)
    if (c == '(' || c == ')') c = '|';
  for (const LibraryEntry& entry : LibraryCatalog()) {
    if (entry.origin == "host function") {
      EXPECT_NE(names.find("|" + entry.name + "|"), std::string::npos) << entry.name;
    }
  }
}

}  // namespace
}  // namespace qova::lsp
