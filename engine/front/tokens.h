// Token kinds, scan results and the keyword table of the script language.
//
// The codes are fixed: the compiler keeps token kinds in 8-bit fields and compares ranges of them, and
// the keyword kinds 30-92 come in table order of their introduction, not alphabetical order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qova {

enum TokenKind : std::uint8_t {
  tkEOF = 0,
  tkComment = 1,     // never returned by Next
  tkWhitespace = 2,  // never returned by Next
  tkIdentifier = 3,
  tkSemicolon = 4,
  tkComma = 5,
  tkPeriod = 6,
  tkColon = 7,
  tkOpenRound = 8,
  tkCloseRound = 9,
  tkOpenBlock = 10,
  tkCloseBlock = 11,
  tkAssignment = 12,
  tkEqual = 13,
  tkNotEqual = 14,
  tkGreater = 15,
  tkGreaterEqual = 16,
  tkLess = 17,
  tkLessEqual = 18,
  tkPlus = 19,
  tkMinus = 20,
  tkDivide = 21,
  tkMultiply = 22,
  tkInteger = 23,
  tkReal = 24,
  tkString = 25,
  tkChar = 26,  // #65 or #$41
  tkHexInt = 27,
  tkAddressOf = 28,
  tkDereference = 29,
  // Keywords. Every one is reserved, also where the compiler gives it no meaning.
  tkAnd = 30,
  tkArray = 31,
  tkBegin = 32,
  tkCase = 33,
  tkConst = 34,
  tkDiv = 35,
  tkDo = 36,
  tkDownto = 37,
  tkElse = 38,
  tkEnd = 39,
  tkFor = 40,
  tkFunction = 41,
  tkIf = 42,
  tkIn = 43,
  tkMod = 44,
  tkNot = 45,
  tkOf = 46,
  tkOr = 47,
  tkProcedure = 48,
  tkProgram = 49,
  tkRepeat = 50,
  tkRecord = 51,
  tkSet = 52,
  tkShl = 53,
  tkShr = 54,
  tkThen = 55,
  tkTo = 56,
  tkType = 57,
  tkUntil = 58,
  tkUses = 59,
  tkVar = 60,
  tkWhile = 61,
  tkWith = 62,
  tkXor = 63,
  tkExit = 64,
  tkBreak = 65,
  tkClass = 66,
  tkConstructor = 67,
  tkDestructor = 68,
  tkInherited = 69,
  tkPrivate = 70,
  tkPublic = 71,
  tkPublished = 72,
  tkProtected = 73,
  tkProperty = 74,
  tkVirtual = 75,
  tkOverride = 76,
  tkAs = 77,
  tkIs = 78,
  tkUnit = 79,
  tkContinue = 80,
  tkTry = 81,
  tkExcept = 82,
  tkFinally = 83,
  tkExternal = 84,
  tkForward = 85,
  tkExport = 86,
  tkLabel = 87,
  tkGoto = 88,
  tkChr = 89,
  tkOrd = 90,
  tkInterface = 91,
  tkImplementation = 92,
};

// What the raw scanner says about the bytes it read.
enum ScanResult : std::uint8_t {
  teNone = 0,
  teCommentError = 1,  // a block comment reaches the end of the text
  teStringError = 2,   // a string literal meets CR, LF or the end of the text before its closing quote
  teCharError = 3,     // #<digits> directly followed by a letter or `_`
  teSyntaxError = 4,   // a byte that starts no token
};

// One keyword: its upper-case spelling and its kind.
struct KeywordEntry {
  std::string_view Name;
  TokenKind Kind;
};

inline constexpr std::size_t KeywordCount = 63;
// Sorted in ascending byte order of Name, for the binary search in LookupKeyword.
extern const std::array<KeywordEntry, KeywordCount> KeywordTable;
// The longest keyword (IMPLEMENTATION); longer identifiers skip the lookup.
inline constexpr std::size_t MaxKeywordLength = 14;

}  // namespace qova
