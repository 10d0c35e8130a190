#include "engine/front/tokenizer.h"

#include "engine/front/names.h"

namespace qova {

namespace {

// Byte classes. Letters are ASCII only: CP1251 letters may appear in literals and comments, never in
// names.
bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool IsNameChar(unsigned char c) {
  return IsLetter(c) || IsDigit(c) || c == '_';
}
bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsLineBreak(unsigned char c) {
  return c == '\n' || c == '\r';
}

// Positions and lengths are 32-bit in every table that records them; a longer text is read up to
// this many bytes, as if a byte 0 stood there, so that no position or length can wrap.
constexpr std::size_t kMaxTextLength = 0x7FFFFFFF;

ScanInfo Token(TokenKind kind, const unsigned char* start, const unsigned char* end) {
  return {kind, static_cast<std::int32_t>(end - start), teNone};
}

ScanInfo Error(ScanResult result, const unsigned char* start, const unsigned char* end) {
  return {tkEOF, static_cast<std::int32_t>(end - start), result};
}

TokenKind SingleByteKind(unsigned char c) {
  switch (c) {
    case ';':
      return tkSemicolon;
    case ',':
      return tkComma;
    case '.':
      return tkPeriod;
    case ')':
      return tkCloseRound;
    case '[':
      return tkOpenBlock;
    case ']':
      return tkCloseBlock;
    case '@':
      return tkAddressOf;
    case '^':
      return tkDereference;
    case '+':
      return tkPlus;
    case '-':
      return tkMinus;
    case '*':
      return tkMultiply;
    case '=':
      return tkEqual;
    default:
      return tkEOF;  // starts no one-byte token
  }
}

ScanInfo ScanName(const unsigned char* start) {
  const unsigned char* p = start;
  while (IsNameChar(*p)) ++p;
  std::size_t length = static_cast<std::size_t>(p - start);
  TokenKind kind = tkIdentifier;
  if (length <= MaxKeywordLength) {
    char upper[MaxKeywordLength];
    for (std::size_t i = 0; i < length; ++i) upper[i] = FastUpcaseChar(static_cast<char>(start[i]));
    if (!Tokenizer::LookupKeyword(std::string_view(upper, length), kind)) kind = tkIdentifier;
  }
  return Token(kind, start, p);
}

ScanInfo ScanNumber(const unsigned char* start) {
  const unsigned char* p = start;
  while (IsDigit(*p)) ++p;
  // "1..5" is a range, so a point followed by a point is not the number's.
  if (*p != '.' || p[1] == '.') return Token(tkInteger, start, p);
  ++p;
  while (IsDigit(*p)) ++p;
  return Token(tkReal, start, p);
}

ScanInfo ScanString(const unsigned char* start) {
  const unsigned char* p = start + 1;
  while (*p != '\'') {
    if (*p == 0 || IsLineBreak(*p)) return Error(teStringError, start, p);
    ++p;
  }
  return Token(tkString, start, p + 1);
}

ScanInfo ScanCharCode(const unsigned char* start) {
  const unsigned char* p = start + 1;
  if (*p == '$') {
    ++p;
    while (IsHexDigit(*p)) ++p;
    return Token(tkChar, start, p);
  }
  while (IsDigit(*p)) ++p;
  if (IsLetter(*p) || *p == '_') return Error(teCharError, start, p);
  return Token(tkChar, start, p);
}

// `from` points at the `*` of the opening "(*": the search for "*)" starts there, so "(*)" is a
// whole comment.
ScanInfo ScanParenComment(const unsigned char* start, const unsigned char* from) {
  for (const unsigned char* p = from; *p; ++p)
    if (p[0] == '*' && p[1] == ')') return Token(tkComment, start, p + 2);
  return Error(teCommentError, start, start);
}

ScanInfo ScanBraceComment(const unsigned char* start) {
  for (const unsigned char* p = start + 1; *p; ++p)
    if (*p == '}') return Token(tkComment, start, p + 1);
  return Error(teCommentError, start, start);
}

// A line comment takes its line break with it (one or two bytes: CR LF, LF CR, LF LF, CR CR). One on
// the last line of a file ends with the text: that is how editors save files, and such a script must
// compile.
ScanInfo ScanLineComment(const unsigned char* start) {
  const unsigned char* p = start + 2;
  while (*p && !IsLineBreak(*p)) ++p;
  if (*p) {
    ++p;
    if (IsLineBreak(*p)) ++p;
  }
  return Token(tkComment, start, p);
}

}  // namespace

ScanInfo Tokenizer::ScanToken(std::uint32_t position) const {
  if (position >= text_.size()) return {};
  // c_str() guarantees the byte 0 after the last byte, which every scan below stops at.
  const auto* start = reinterpret_cast<const unsigned char*>(text_.c_str()) + position;
  const unsigned char c = *start;
  const unsigned char next = c ? start[1] : 0;

  if (c == 0) return {};
  if (IsBlank(c)) {
    const unsigned char* p = start;
    while (IsBlank(*p)) ++p;
    return Token(tkWhitespace, start, p);
  }
  if (IsLetter(c) || c == '_') return ScanName(start);
  if (IsDigit(c)) return ScanNumber(start);
  switch (c) {
    case '$': {
      const unsigned char* p = start + 1;
      while (IsHexDigit(*p)) ++p;
      return Token(tkHexInt, start, p);
    }
    case '\'':
      return ScanString(start);
    case '#':
      return ScanCharCode(start);
    case '(':
      if (next == '*') return ScanParenComment(start, start + 1);
      return Token(tkOpenRound, start, start + 1);
    case '{':
      return ScanBraceComment(start);
    case '/':
      if (next == '/') return ScanLineComment(start);
      return Token(tkDivide, start, start + 1);
    case ':':
      if (next == '=') return Token(tkAssignment, start, start + 2);
      return Token(tkColon, start, start + 1);
    case '<':
      if (next == '=') return Token(tkLessEqual, start, start + 2);
      if (next == '>') return Token(tkNotEqual, start, start + 2);
      return Token(tkLess, start, start + 1);
    case '>':
      if (next == '=') return Token(tkGreaterEqual, start, start + 2);
      return Token(tkGreater, start, start + 1);
    default:
      break;
  }
  TokenKind kind = SingleByteKind(c);
  if (kind != tkEOF) return Token(kind, start, start + 1);
  return Error(teSyntaxError, start, start + 1);
}

void Tokenizer::SetText(std::string_view text) {
  text_.assign(text.substr(0, kMaxTextLength));
  pos_ = 0;
  length_ = 0;
  token_ = tkEOF;
  tokenText_.clear();
  rawToken_.clear();
  Next();
}

void Tokenizer::Next() {
  if (text_.empty()) {
    pos_ = 0;
    length_ = 0;
    token_ = tkEOF;
    tokenText_.clear();
    rawToken_.clear();
    return;
  }
  ScanInfo scan;
  do {
    pos_ += static_cast<std::uint32_t>(length_);
    scan = ScanToken(pos_);
    token_ = scan.Kind;
    length_ = scan.Length;
    if (scan.Result != teNone) {
      // Looks like the end of the text from here on; the length 0 makes the next call report it again.
      length_ = 0;
      token_ = tkEOF;
      tokenText_.clear();
      rawToken_.clear();
      if (OnParserError) OnParserError(*this, scan.Result, pos_);
      return;
    }
  } while (token_ == tkComment || token_ == tkWhitespace);

  switch (token_) {
    case tkIdentifier:
      rawToken_.assign(text_, pos_, static_cast<std::size_t>(length_));
      tokenText_ = rawToken_;
      for (char& ch : tokenText_) ch = FastUpcaseChar(ch);
      break;
    case tkInteger:
    case tkReal:
    case tkString:
    case tkChar:
    case tkHexInt:
      rawToken_.assign(text_, pos_, static_cast<std::size_t>(length_));
      tokenText_ = rawToken_;
      break;
    default:
      tokenText_.clear();
      rawToken_.clear();
      break;
  }
}

}  // namespace qova
