/*
 * Tests for the tokenizer, driven through Reader, which loads a text, walks it with CurrentToken
 * and Next until tkEOF, and records each token's kind, position, length and upper-cased text while
 * checking its raw bytes. Errors sent to OnParserError are collected on the side, so each test can
 * check both the token stream and the reports. Table-driven cases check whole streams and the
 * state left at the end. Other cases check that a scan error stops the stream at the faulty token.
 * ScanToken is tested on its own, and must not move the parser.
 */
#include "engine/front/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qova {
namespace {

using namespace std::string_view_literals;

// One token as seen or expected; ExpectTokens compares all four fields, and the tables show text
// upper-cased for identifiers and kept with quotes, '#' or '$' for literals.
struct Tok {
  TokenKind kind;
  std::uint32_t pos;
  std::int32_t len;
  std::string text;  // expected TokenText
};

// One call of OnParserError; the defaulted == lets whole vectors of reports be compared with
// EXPECT_EQ.
struct ReportedError {
  ScanResult result;
  std::uint32_t pos;
  bool operator==(const ReportedError&) const = default;
};

// A parser whose errors are recorded, and a reader that collects tokens up to tkEOF.
class Reader {
 public:
  Reader() {
    // Every call is recorded, even a repeat at the same position, so a second identical report
    // shows up as a second entry; the check on p confirms the handler is called for this reader's
    // own parser.
    parser.OnParserError = [this](Tokenizer& p, ScanResult e, std::uint32_t pos) {
      EXPECT_EQ(&p, &parser);
      errors.push_back({e, pos});
    };
  }

  std::vector<Tok> ReadAll(std::string_view source) {
    parser.SetText(source);
    std::vector<Tok> tokens;
    // The guard stops after 1000 tokens, so a tokenizer that never reaches tkEOF fails the
    // expectations instead of hanging; no case here comes near that count.
    for (int guard = 0; parser.CurrentToken() != tkEOF && guard < 1000; ++guard) {
      tokens.push_back(
          {parser.CurrentToken(), parser.CurrentPos(), parser.TokenLength(), parser.TokenText()});
      // This must run before Next, because it reads the current token's position and length.
      CheckRawToken(source);
      parser.Next();
    }
    return tokens;
  }

  Tokenizer parser;
  std::vector<ReportedError> errors;

 private:
  // Identifiers and literals carry their bytes as written; everything else carries no text.
  void CheckRawToken(std::string_view source) {
    // For these six kinds RawToken must equal the source slice at CurrentPos of TokenLength bytes;
    // for example "myVar" at 0 gives RawToken "myVar" while TokenText is "MYVAR".
    switch (parser.CurrentToken()) {
      case tkIdentifier:
      case tkInteger:
      case tkReal:
      case tkString:
      case tkChar:
      case tkHexInt:
        EXPECT_EQ(parser.RawToken(), source.substr(parser.CurrentPos(), parser.TokenLength()));
        break;
      default:
        EXPECT_EQ(parser.RawToken(), "");
    }
  }
};

// Kinds are printed as their numbers; the string is used only in failure messages.
std::string Describe(const std::vector<Tok>& tokens) {
  std::string out;
  for (const Tok& t : tokens)
    out += "{" + std::to_string(t.kind) + "," + std::to_string(t.pos) + "," + std::to_string(t.len) + ",\"" +
           t.text + "\"} ";
  return out;
}

// The whole vectors are compared and both are printed on a mismatch, so one failure shows the
// complete streams; a size mismatch skips the per-token loop.
void ExpectTokens(const std::vector<Tok>& actual, const std::vector<Tok>& expected) {
  bool same = actual.size() == expected.size();
  for (std::size_t i = 0; same && i < actual.size(); ++i)
    same = actual[i].kind == expected[i].kind && actual[i].pos == expected[i].pos &&
           actual[i].len == expected[i].len && actual[i].text == expected[i].text;
  EXPECT_TRUE(same) << "actual:   " << Describe(actual) << "\nexpected: " << Describe(expected);
}

// eofPos is CurrentPos once tkEOF is reached: the text length, or the offset of a byte 0, as in
// "a\0b!", which ends at 1.
struct TokenCase {
  std::string_view source;
  std::vector<Tok> tokens;
  std::uint32_t eofPos;
};

TEST(TokenizerTest, TokenStreams) {
  const TokenCase cases[] = {
      {"", {}, 0},
      {" \t\r\n ", {}, 5},
      // Keywords in any case; they carry no text.
      {"BeGiN bEgIn", {{tkBegin, 0, 5, ""}, {tkBegin, 6, 5, ""}}, 11},
      {"class property virtual chr ord",
       {{tkClass, 0, 5, ""},
        {tkProperty, 6, 8, ""},
        {tkVirtual, 15, 7, ""},
        {tkChr, 23, 3, ""},
        {tkOrd, 27, 3, ""}},
       30},
      // Identifiers: upper-cased text, raw bytes as written.
      {"myVar _x1 a_",
       {{tkIdentifier, 0, 5, "MYVAR"}, {tkIdentifier, 6, 3, "_X1"}, {tkIdentifier, 10, 2, "A_"}},
       12},
      {"beginx IMPLEMENTATIONS",
       {{tkIdentifier, 0, 6, "BEGINX"}, {tkIdentifier, 7, 15, "IMPLEMENTATIONS"}},
       22},
      // Comments of all three kinds vanish.
      {"x := 1; // done\r\ny",
       {{tkIdentifier, 0, 1, "X"},
        {tkAssignment, 2, 2, ""},
        {tkInteger, 5, 1, "1"},
        {tkSemicolon, 6, 1, ""},
        {tkIdentifier, 17, 1, "Y"}},
       18},
      // A line comment on the last line ends with the text.
      {"x := 1; // done",
       {{tkIdentifier, 0, 1, "X"}, {tkAssignment, 2, 2, ""}, {tkInteger, 5, 1, "1"}, {tkSemicolon, 6, 1, ""}},
       15},
      {"// only", {}, 7},
      {"(*)x", {{tkIdentifier, 3, 1, "X"}}, 4},
      {"(* a *) b (**)c", {{tkIdentifier, 8, 1, "B"}, {tkIdentifier, 14, 1, "C"}}, 15},
      {"{ c\xcf }z{}", {{tkIdentifier, 6, 1, "Z"}}, 9},
      // Numbers: ranges, one point at most, no exponent.
      {"1..5",
       {{tkInteger, 0, 1, "1"}, {tkPeriod, 1, 1, ""}, {tkPeriod, 2, 1, ""}, {tkInteger, 3, 1, "5"}},
       4},
      {"1.5.3", {{tkReal, 0, 3, "1.5"}, {tkPeriod, 3, 1, ""}, {tkInteger, 4, 1, "3"}}, 5},
      {"3.", {{tkReal, 0, 2, "3."}}, 2},
      {"1e5", {{tkInteger, 0, 1, "1"}, {tkIdentifier, 1, 2, "E5"}}, 3},
      {"42 007 3.14", {{tkInteger, 0, 2, "42"}, {tkInteger, 3, 3, "007"}, {tkReal, 7, 4, "3.14"}}, 11},
      {"$1aF $ $g",
       {{tkHexInt, 0, 4, "$1aF"}, {tkHexInt, 5, 1, "$"}, {tkHexInt, 7, 1, "$"}, {tkIdentifier, 8, 1, "G"}},
       9},
      // Character codes; the hexadecimal form is never checked for a following letter.
      {"#65#$41 #$4Fg #",
       {{tkChar, 0, 3, "#65"},
        {tkChar, 3, 4, "#$41"},
        {tkChar, 8, 4, "#$4F"},
        {tkIdentifier, 12, 1, "G"},
        {tkChar, 14, 1, "#"}},
       15},
      // Strings: no escapes, a doubled quote starts a second literal; CP1251 bytes are fine inside.
      {"'abc''d' ''", {{tkString, 0, 5, "'abc'"}, {tkString, 5, 3, "'d'"}, {tkString, 9, 2, "''"}}, 11},
      {"'\xcf\xf0\xe8'", {{tkString, 0, 5, "'\xcf\xf0\xe8'"}}, 5},
      // Operators: pairs are single tokens, "=<" is not.
      {"<><=>=:==<",
       {{tkNotEqual, 0, 2, ""},
        {tkLessEqual, 2, 2, ""},
        {tkGreaterEqual, 4, 2, ""},
        {tkAssignment, 6, 2, ""},
        {tkEqual, 8, 1, ""},
        {tkLess, 9, 1, ""}},
       10},
      {"< > : = / ( ",
       {{tkLess, 0, 1, ""},
        {tkGreater, 2, 1, ""},
        {tkColon, 4, 1, ""},
        {tkEqual, 6, 1, ""},
        {tkDivide, 8, 1, ""},
        {tkOpenRound, 10, 1, ""}},
       12},
      {";,.)[]@^+-*",
       {{tkSemicolon, 0, 1, ""},
        {tkComma, 1, 1, ""},
        {tkPeriod, 2, 1, ""},
        {tkCloseRound, 3, 1, ""},
        {tkOpenBlock, 4, 1, ""},
        {tkCloseBlock, 5, 1, ""},
        {tkAddressOf, 6, 1, ""},
        {tkDereference, 7, 1, ""},
        {tkPlus, 8, 1, ""},
        {tkMinus, 9, 1, ""},
        {tkMultiply, 10, 1, ""}},
       11},
      // A byte 0 ends the text; what follows is never read.
      {"a\0b!"sv, {{tkIdentifier, 0, 1, "A"}}, 1},
      {"program P;\nbegin\n  WriteLn('Hi', #13);\nend.",
       {{tkProgram, 0, 7, ""},
        {tkIdentifier, 8, 1, "P"},
        {tkSemicolon, 9, 1, ""},
        {tkBegin, 11, 5, ""},
        {tkIdentifier, 19, 7, "WRITELN"},
        {tkOpenRound, 26, 1, ""},
        {tkString, 27, 4, "'Hi'"},
        {tkComma, 31, 1, ""},
        {tkChar, 33, 3, "#13"},
        {tkCloseRound, 36, 1, ""},
        {tkSemicolon, 37, 1, ""},
        {tkEnd, 39, 3, ""},
        {tkPeriod, 42, 1, ""}},
       43},
  };
  for (const TokenCase& c : cases) {
    // A fresh Reader per case keeps errors and parser state from one source out of the next.
    SCOPED_TRACE(testing::Message() << "source: \"" << c.source << '"');
    Reader reader;
    ExpectTokens(reader.ReadAll(c.source), c.tokens);
    // At the end the parser sits at eofPos with length 0 and empty text, and a clean case has
    // reported nothing.
    EXPECT_EQ(reader.parser.CurrentPos(), c.eofPos);
    EXPECT_EQ(reader.parser.TokenLength(), 0);
    EXPECT_EQ(reader.parser.TokenText(), "");
    EXPECT_TRUE(reader.errors.empty());
    // The end stays the end.
    reader.parser.Next();
    EXPECT_EQ(reader.parser.CurrentToken(), tkEOF);
    EXPECT_EQ(reader.parser.CurrentPos(), c.eofPos);
  }
}

// before lists the kinds read ahead of the faulty token; error is the only report expected on the
// first pass.
struct ErrorCase {
  std::string_view source;
  std::vector<TokenKind> before;
  ReportedError error;
};

TEST(TokenizerTest, ScanErrorsStopTheStreamAtTheFaultyToken) {
  const ErrorCase cases[] = {
      {"x := 'abc\r\n';", {tkIdentifier, tkAssignment}, {teStringError, 5}},
      {"s:='a\nb'", {tkIdentifier, tkAssignment}, {teStringError, 3}},
      {"'abc", {}, {teStringError, 0}},
      {"'a\0'"sv, {}, {teStringError, 0}},
      {"#65a", {}, {teCharError, 0}},
      {"c := #1_", {tkIdentifier, tkAssignment}, {teCharError, 5}},
      {"x {never", {tkIdentifier}, {teCommentError, 2}},
      {"{ a\0 }"sv, {}, {teCommentError, 0}},
      {"(* never *", {}, {teCommentError, 0}},
      {"(*", {}, {teCommentError, 0}},
      {"a \xcf\xf0", {tkIdentifier}, {teSyntaxError, 2}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "source: \"" << c.source << '"');
    Reader reader;
    // ReadAll ends at the fault because the parser then reports tkEOF at the faulty token's
    // position, as the checks below confirm.
    std::vector<Tok> tokens = reader.ReadAll(c.source);
    std::vector<TokenKind> kinds;
    for (const Tok& t : tokens) kinds.push_back(t.kind);
    EXPECT_EQ(kinds, c.before);
    // ASSERT, not EXPECT, so the checks on position and the repeated report are skipped when the
    // report list is already wrong.
    ASSERT_EQ(reader.errors, std::vector<ReportedError>{c.error});
    // The position is the start of the faulty token, not where the fault is found; "x :=
    // 'abc\r\n';" stops at 5, the opening quote.
    EXPECT_EQ(reader.parser.CurrentPos(), c.error.pos);
    EXPECT_EQ(reader.parser.TokenLength(), 0);
    EXPECT_EQ(reader.parser.TokenText(), "");
    EXPECT_EQ(reader.parser.RawToken(), "");
    // Length 0 means the same bytes are scanned again, and the same error is reported again.
    reader.parser.Next();
    EXPECT_EQ(reader.parser.CurrentToken(), tkEOF);
    EXPECT_EQ(reader.errors, (std::vector<ReportedError>{c.error, c.error}));
  }
}

TEST(TokenizerTest, BytesThatStartNoTokenAreSyntaxErrors) {
  // The sv literal leaves out the terminating byte 0, which would end the text rather than be
  // reported as an error.
  for (char c : "!\"%&?\\`|}~\x7f\x01\x1f\x80\xc0\xff"sv) {
    SCOPED_TRACE(testing::Message() << "byte " << static_cast<int>(static_cast<unsigned char>(c)));
    Reader reader;
    // Each byte sits between "x " and "y", so the error position is always 2.
    reader.ReadAll(std::string("x ") + c + "y");
    EXPECT_EQ(reader.errors, (std::vector<ReportedError>{{teSyntaxError, 2}}));
    // The raw scanner still gives the bad byte a length of 1, while the stream itself stays on it
    // with length 0.
    EXPECT_EQ(reader.parser.ScanToken(2).Length, 1);
  }
}

// No OnParserError is set, so the error is reported nowhere and the stream simply ends.
TEST(TokenizerTest, WithoutHandlerAnErrorJustEndsTheText) {
  Tokenizer parser;
  parser.SetText("a 'open");
  EXPECT_EQ(parser.CurrentToken(), tkIdentifier);
  parser.Next();
  EXPECT_EQ(parser.CurrentToken(), tkEOF);
  // 2 is the opening quote of the unterminated string.
  EXPECT_EQ(parser.CurrentPos(), 2u);
  parser.Next();
  EXPECT_EQ(parser.CurrentToken(), tkEOF);
  // A new text starts afresh.
  parser.SetText("ok");
  EXPECT_EQ(parser.CurrentToken(), tkIdentifier);
  EXPECT_EQ(parser.TokenText(), "OK");
}

// ScanCase gives a source, a position to call ScanToken at, and the ScanInfo expected.
struct ScanCase {
  std::string_view source;
  std::uint32_t position;
  ScanInfo expected;
};

TEST(TokenizerTest, ScanTokenReadsOneRawToken) {
  const ScanCase cases[] = {
      // A line comment takes one line break, or a pair of them.
      {"// a\r\nb", 0, {tkComment, 6, teNone}},
      {"// a\n\rb", 0, {tkComment, 6, teNone}},
      {"// a\n\nb", 0, {tkComment, 6, teNone}},
      {"// a\r\rb", 0, {tkComment, 6, teNone}},
      {"// a\n\n\nb", 0, {tkComment, 6, teNone}},
      {"// a\nb", 0, {tkComment, 5, teNone}},
      {"//", 0, {tkComment, 2, teNone}},
      {"(*)", 0, {tkComment, 3, teNone}},
      {"{x}", 0, {tkComment, 3, teNone}},
      {"\t \r\n x", 0, {tkWhitespace, 5, teNone}},
      {"x := 1", 2, {tkAssignment, 2, teNone}},
      {"x := 1", 1, {tkWhitespace, 1, teNone}},
      {"abc", 3, {tkEOF, 0, teNone}},
      {"abc", 100, {tkEOF, 0, teNone}},
      {"!", 0, {tkEOF, 1, teSyntaxError}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "source: \"" << c.source << "\" at " << c.position);
    Tokenizer parser;
    parser.SetText(c.source);
    // Position and token are saved before ScanToken so the test can show it leaves both unchanged.
    const std::uint32_t pos = parser.CurrentPos();
    const TokenKind token = parser.CurrentToken();
    // For example, "// a\r\nb" at 0 is the 4-byte comment plus the CRLF pair, 6; "// a\n\n\nb"
    // also gives 6, because only one pair of breaks is taken.
    ScanInfo scan = parser.ScanToken(c.position);
    EXPECT_EQ(scan.Kind, c.expected.Kind);
    EXPECT_EQ(scan.Length, c.expected.Length);
    EXPECT_EQ(scan.Result, c.expected.Result);
    // The raw scanner leaves the parser where it was.
    EXPECT_EQ(parser.CurrentPos(), pos);
    EXPECT_EQ(parser.CurrentToken(), token);
  }
}

TEST(TokenizerTest, KeepsItsOwnCopyOfTheText) {
  std::string source = "abc def";
  Tokenizer parser;
  parser.SetText(source);
  // Overwriting the caller's string after SetText must not change what the parser reads.
  source.assign("zzz zzz zzz");
  parser.Next();
  EXPECT_EQ(parser.TokenText(), "DEF");
  EXPECT_EQ(parser.RawToken(), "def");
  EXPECT_EQ(parser.Text(), "abc def");
}

// A Tokenizer given no text behaves as an empty one: tkEOF at 0, and Next keeps it there.
TEST(TokenizerTest, FreshParserIsAtTheEnd) {
  Tokenizer parser;
  EXPECT_EQ(parser.CurrentToken(), tkEOF);
  EXPECT_EQ(parser.CurrentPos(), 0u);
  EXPECT_EQ(parser.TokenLength(), 0);
  parser.Next();
  EXPECT_EQ(parser.CurrentToken(), tkEOF);
}

}  // namespace
}  // namespace qova
