// Tokenizer: turns script text (or a declaration text from the host) into tokens.
//
// The parser skips whitespace and comments, tells keywords from identifiers, keeps the byte position
// of every token for messages, and reports lexical errors through OnParserError instead of failing:
// after an error the current token looks like the end of the text, so every reader of tokens stops
// on its own. The text is read as NUL-terminated; the first byte 0 ends it wherever it stands.
//
// Typical use:
//   Tokenizer p;
//   p.OnParserError = [&](Tokenizer&, ScanResult e, std::uint32_t pos) { ... };
//   p.SetText(source);
//   while (p.CurrentToken() != tkEOF) { ...; p.Next(); }
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/front/tokens.h"

namespace qova {

class Tokenizer;

// Called with the scan result and the position of the first byte of the faulty token. The handler
// object of the original method pointer is whatever the callable captures.
using TokenizerErrorHandler =
    std::function<void(Tokenizer& parser, ScanResult error, std::uint32_t position)>;

// The raw scanner's answer for one position.
struct ScanInfo {
  TokenKind Kind = tkEOF;
  std::int32_t Length = 0;
  ScanResult Result = teNone;
};

class Tokenizer {
 public:
  Tokenizer() = default;

  // Keeps a copy of `text`, rewinds to position 0 and makes the first significant token current.
  void SetText(std::string_view text);
  // Makes the next significant token current. After a scan error the current token is tkEOF with
  // length 0 at the faulty byte, so calling Next again reports the same error again.
  void Next();

  // Reads the token that starts at `position` without changing the parser. A position at or past
  // the end of the text gives tkEOF.
  ScanInfo ScanToken(std::uint32_t position) const;
  // Binary search of KeywordTable for an upper-case identifier.
  static bool LookupKeyword(std::string_view uppercased, TokenKind& kind);

  const std::string& Text() const { return text_; }
  // 0-based byte offset of the first byte of the current token.
  std::uint32_t CurrentPos() const { return pos_; }
  // 0 for tkEOF and after an error.
  std::int32_t TokenLength() const { return length_; }
  TokenKind CurrentToken() const { return token_; }
  // Identifiers: upper-cased; literals: as written (quotes, `#`, `$` included); otherwise empty.
  const std::string& TokenText() const { return tokenText_; }
  // Identifiers and literals as written; otherwise empty.
  const std::string& RawToken() const { return rawToken_; }

  // May be left unset: errors are then silent and simply end the token stream.
  TokenizerErrorHandler OnParserError;

 private:
  std::string text_;
  std::uint32_t pos_ = 0;
  std::int32_t length_ = 0;
  TokenKind token_ = tkEOF;
  std::string tokenText_;
  std::string rawToken_;
};

}  // namespace qova
