/*
 * Holds one-line descriptions of host functions, standard routines and constants, keyed by name,
 * and looks them up ignoring ASCII letter case. Both lookups scan the table from the top and stop
 * at the first key that matches. DescriptionOf returns the text, and DescribedSpelling returns the
 * key's own spelling, so a name typed as "WRITELN" can be shown as "Writeln". An unknown name
 * gives an empty view. Every view returned points into the static constant table, so it stays
 * valid for the life of the program.
 */
#include "tools/qovals/descriptions.h"

#include <utility>

namespace qova::lsp {
namespace {

// Only ASCII A to Z are folded, by adding 32 ('A', 65, becomes 'a', 97); other bytes, CP1251
// Cyrillic included, must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Names of different lengths are rejected before any character is compared.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The names keep the spelling scripts and the reference page use.
constexpr std::pair<std::string_view, std::string_view> kDescriptions[] = {
    // Host functions
    {"DataReceived", "The event text: a datagram's payload, or onStart, onClose, onSecond, onMinute, onHour."},
    {"Writeln", "Adds a line to the bot's log."},
    {"Readln", "Asks the operator; the answer, or '' when cancelled or without a terminal."},
    {"mes", "Sends a message to channel ch."},
    {"mes2", "Sends a message to channel ch with the second message command (after a 200 ms pause)."},
    {"tema", "Sends the topic text for channel ch (after a 100 ms pause)."},
    {"priv", "Sends the private-message command with ch and text (after a 100 ms pause)."},
    {"privat", "Sends the private-conversation command for usr at ip with text."},
    {"exitpriv", "Sends the command that ends the private conversation of usr at ip (after a 300 ms pause)."},
    {"ban", "Sends the ban command for usr in channel ch with the text text_; the four numbers go as given."},
    {"Creatchanel", "Sends the create-channel command with the type tipe and the text usr."},
    {"newChanal", "Creatchanel(1, text): the create-channel command of type 1."},
    {"ChanalList", "Sends the channel-list command."},
    {"sql", "Runs an SQL statement that returns no rows."},
    {"getsql", "Runs an SQL query; the first field of the first row as text, '' when there is none."},
    {"LCase", "Lower case for Latin and Cyrillic letters (not Ё)."},
    {"tohex", "Two hex digits per byte, from the last byte to the first: tohex('AB') is '4241'."},
    {"todec", "A hexadecimal text as a number; -1 when it is not one."},
    {"intohexinv", "The four bytes of a 32-bit number, least significant first."},
    {"rnd", "A pseudo-random number from 0 to xxxx - 1; the sequence starts anew with the bot."},
    {"ImportTest", "S1 + ' ' + s2 + ' ' + s3 + ' - OK!': a check that calls into the bot work."},
    // Standard routines
    {"inttostr", "The decimal text of a number."},
    {"strtoint", "A decimal text as a number; -1 when it is not an integer."},
    {"strtointdef", "A decimal text as a number; def when it is not one."},
    {"copy", "icount characters of s from position ifrom (counting from 1)."},
    {"pos", "The position of substr in s (from 1); 0 when it is not there."},
    {"delete", "Removes icount characters of s from position ifrom."},
    {"insert", "Inserts s into s2 before position ipos (appends past the end)."},
    {"getarraylength", "The number of elements of a dynamic array."},
    {"setarraylength", "Sets the number of elements of a dynamic array."},
    {"StrGet", "The character of S at position I."},
    {"StrSet", "Sets the character of s at position I to c."},
    {"Uppercase", "Upper case of the ASCII letters of s (for Cyrillic see LCase)."},
    {"Lowercase", "Lower case of the ASCII letters of s (for Cyrillic use LCase)."},
    {"Trim", "s without leading and trailing spaces (tabs and line breaks stay)."},
    {"Length", "The number of bytes of s."},
    {"SetLength", "Cuts or lengthens S to L characters."},
    {"Sin", "The sine of e (radians)."},
    {"Cos", "The cosine of e (radians)."},
    {"Sqrt", "The square root of e."},
    {"Round", "e to the nearest integer, halves to even: Round(2.5) is 2."},
    {"Trunc", "e towards zero."},
    {"Int", "The integral part of e, towards zero."},
    {"Pi", "3.14159..."},
    {"Abs", "The absolute value of e."},
    {"StrToFloat", "A decimal text as a real number (. as the decimal point, exponent allowed)."},
    {"FloatToStr", "Fixed notation with 12 decimals: 1.500000000000."},
    {"Padl", "s padded with spaces on the left to I characters."},
    {"Padr", "s padded with spaces on the right to I characters."},
    {"Padz", "s padded with zeros on the left to I characters."},
    {"Replicate", "c repeated I times."},
    {"StringOfChar", "c repeated I times."},
    {"VarGetType", "The kind of value a variant holds."},
    {"Null", "An empty variant."},
    {"RaiseLastException", "Raises again the exception being handled."},
    {"RaiseException", "Raises an exception of kind Ex with the text Param."},
    {"ExceptionType", "In a handler: the kind of the exception."},
    {"ExceptionParam", "In a handler: the text of the exception."},
    {"ExceptionProc", "In a handler: the number of the procedure where it happened."},
    {"ExceptionPos", "In a handler: the code position where it happened."},
    {"ExceptionToString", "The message text of an exception of kind er with the text Param."},
    // Constants
    {"NaN", "Not a number (extended)."},
    {"Infinity", "Positive infinity (extended)."},
    {"NegInfinity", "Negative infinity (extended)."},
    {"True", "The Boolean true."},
    {"False", "The Boolean false."},
    {"Nil", "The empty pointer."},
};

}  // namespace

// A linear scan: the first entry whose key equals the name, ignoring case, supplies the text, so
// an earlier key shadows any later one that differs only in case.
std::string_view DescriptionOf(std::string_view name) {
  for (const auto& [key, text] : kDescriptions)
    if (SameIgnoringCase(key, name)) return text;
  // An empty view means the name has no description; callers can test it with empty().
  return {};
}

// Scans the same way as DescriptionOf, so the spelling returned always belongs to the same entry
// whose text DescriptionOf gives for that name.
std::string_view DescribedSpelling(std::string_view name) {
  for (const auto& [key, text] : kDescriptions)
    if (SameIgnoringCase(key, name)) return key;
  // An empty view when no key matches, just as DescriptionOf gives none.
  return {};
}

}  // namespace qova::lsp
