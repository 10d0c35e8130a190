/*
 * Holds the script language's reserved words in a table sorted by byte order and finds a word's
 * token kind by binary search over it. The tokenizer folds a candidate name to upper case and only
 * asks about names no longer than the longest keyword; a miss leaves the name an identifier.
 */
#include "engine/front/tokenizer.h"
#include "engine/front/tokens.h"

namespace qova {

// Entries must stay in ascending byte order, with a prefix before its longer words (CONST before
// CONSTRUCTOR), and their number must equal KeywordCount; an entry out of order can make the
// search miss it.
const std::array<KeywordEntry, KeywordCount> KeywordTable = {{
    {"AND", tkAnd},
    {"ARRAY", tkArray},
    {"AS", tkAs},
    {"BEGIN", tkBegin},
    {"BREAK", tkBreak},
    {"CASE", tkCase},
    {"CHR", tkChr},
    {"CLASS", tkClass},
    {"CONST", tkConst},
    {"CONSTRUCTOR", tkConstructor},
    {"CONTINUE", tkContinue},
    {"DESTRUCTOR", tkDestructor},
    {"DIV", tkDiv},
    {"DO", tkDo},
    {"DOWNTO", tkDownto},
    {"ELSE", tkElse},
    {"END", tkEnd},
    {"EXCEPT", tkExcept},
    {"EXIT", tkExit},
    {"EXPORT", tkExport},
    {"EXTERNAL", tkExternal},
    {"FINALLY", tkFinally},
    {"FOR", tkFor},
    {"FORWARD", tkForward},
    {"FUNCTION", tkFunction},
    {"GOTO", tkGoto},
    {"IF", tkIf},
    {"IMPLEMENTATION", tkImplementation},
    {"IN", tkIn},
    {"INHERITED", tkInherited},
    {"INTERFACE", tkInterface},
    {"IS", tkIs},
    {"LABEL", tkLabel},
    {"MOD", tkMod},
    {"NOT", tkNot},
    {"OF", tkOf},
    {"OR", tkOr},
    {"ORD", tkOrd},
    {"OVERRIDE", tkOverride},
    {"PRIVATE", tkPrivate},
    {"PROCEDURE", tkProcedure},
    {"PROGRAM", tkProgram},
    {"PROPERTY", tkProperty},
    {"PROTECTED", tkProtected},
    {"PUBLIC", tkPublic},
    {"PUBLISHED", tkPublished},
    {"RECORD", tkRecord},
    {"REPEAT", tkRepeat},
    {"SET", tkSet},
    {"SHL", tkShl},
    {"SHR", tkShr},
    {"THEN", tkThen},
    {"TO", tkTo},
    {"TRY", tkTry},
    {"TYPE", tkType},
    {"UNIT", tkUnit},
    {"UNTIL", tkUntil},
    {"USES", tkUses},
    {"VAR", tkVar},
    {"VIRTUAL", tkVirtual},
    {"WHILE", tkWhile},
    {"WITH", tkWith},
    {"XOR", tkXor},
}};

bool Tokenizer::LookupKeyword(std::string_view uppercased, TokenKind& kind) {
  // string_view compares bytes as unsigned, and a proper prefix sorts first: the table's order.
  int low = 0;
  int high = static_cast<int>(KeywordTable.size()) - 1;
  while (low <= high) {
    // Looking up DO: middle 31 (IS) sets high to 30, 15 (ELSE) sets high to 14, 7 (CLASS) sets low
    // to 8, 11 (DESTRUCTOR) sets low to 12, and 13 is DO.
    int middle = (low + high) / 2;
    int order = uppercased.compare(KeywordTable[middle].Name);
    if (order == 0) {
      kind = KeywordTable[middle].Kind;
      return true;
    }
    if (order > 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return false;
}

}  // namespace qova
