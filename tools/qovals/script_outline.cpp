/*
 * Finds a script's declarations without compiling it. Tokens runs the engine's tokenizer over the
 * whole text and keeps only the significant, error-free tokens, and OutlineReader walks that list
 * once. Its main loop tracks the current declaration section and the BEGIN/END nesting of a body.
 * A procedure or function heading is pushed as a top-level symbol and left open, so later
 * declarations go into its locals until its body's closing END. FindSymbol and SymbolsInScope then
 * answer by byte offset, looking in the procedure that holds the offset before the top level.
 */
#include "tools/qovals/script_outline.h"

#include <cctype>

#include "engine/front/tokenizer.h"
#include "engine/front/tokens.h"

namespace qova::lsp {
namespace {

// Start and end are byte offsets into the text, end one past the last byte; Symbol copies them
// into a ScriptSymbol.
struct Token {
  TokenKind kind = tkEOF;
  std::uint32_t start = 0, end = 0;
  std::string upper;  // identifiers only
};

// Every significant token; a byte that starts none is stepped over, so that one typing error does not
// hide the declarations after it.
std::vector<Token> Tokens(const std::string& text) {
  Tokenizer scanner;
  scanner.SetText(text);
  std::vector<Token> tokens;
  for (std::uint32_t at = 0; at < text.size();) {
    const ScanInfo info = scanner.ScanToken(at);
    // A zero or negative length would never move `at`, so stepping one byte keeps the loop going
    // and lets scanning resume after an unrecognised byte.
    if (info.Length <= 0) {
      ++at;
      continue;
    }
    const auto end = at + static_cast<std::uint32_t>(info.Length);
    // Comments, white space and tokens the tokenizer marks with an error result are dropped, but
    // `at` still moves past them below.
    if (info.Kind != tkComment && info.Kind != tkWhitespace && info.Result == teNone) {
      Token token{info.Kind, at, end, {}};
      if (info.Kind == tkIdentifier)
        for (std::uint32_t i = at; i < end; ++i)
          token.upper += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
      tokens.push_back(std::move(token));
    }
    at = end;
  }
  return tokens;
}

// The text from..to on one line, runs of white space as one space.
std::string OneLine(const std::string& text, std::uint32_t from, std::uint32_t to) {
  std::string out;
  bool space = false;
  for (std::uint32_t i = from; i < to && i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // A space is remembered only after visible text and written only before the next visible
      // character, so leading and trailing white space vanish: "  a,\r\n  b: Integer;  " gives "a,
      // b: Integer;".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Used once per text: the constructor tokenizes, and Read walks the tokens with i_ as a cursor
// shared by every helper, each leaving i_ on the first token it did not consume. It holds a
// reference to the text, which must outlive Read.
class OutlineReader {
 public:
  OutlineReader(const std::string& text) : text_(text), tokens_(Tokens(text)) {}

  ScriptOutline Read() {
    // The section decides what an identifier at the top of the loop declares; LABEL sets a
    // section, but its identifiers fall through to the plain skip, so labels add no symbols.
    enum class Section { None, Const, Type, Var, Label } section = Section::None;
    int bodyDepth = 0;
    for (i_ = 0; i_ < tokens_.size();) {
      const Token& token = tokens_[i_];
      // Inside a body only nesting counts: BEGIN, CASE, TRY and RECORD open a level that END
      // closes, e.g. `begin case x of 1: ; end; end` goes 1, 2, 1, 0, and reaching 0 ends the open
      // procedure at that END's last byte.
      if (bodyDepth > 0) {
        if (token.kind == tkBegin || token.kind == tkCase || token.kind == tkTry || token.kind == tkRecord)
          ++bodyDepth;
        else if (token.kind == tkEnd && --bodyDepth == 0)
          CloseProcedure(token.end);
        ++i_;
        continue;
      }
      switch (token.kind) {
        case tkBegin:
          // The main program's BEGIN counts too; when it closes, CloseProcedure does nothing
          // because no procedure is open.
          bodyDepth = 1;
          section = Section::None;
          ++i_;
          break;
        case tkProcedure:
        case tkFunction:
          // Reset so that identifiers after the heading, before the procedure's own CONST, TYPE or
          // VAR, are not taken as declarations of the section before it.
          section = Section::None;
          ReadHeading();
          break;
        case tkConst: section = Section::Const, ++i_; break;
        case tkType: section = Section::Type, ++i_; break;
        case tkVar: section = Section::Var, ++i_; break;
        case tkLabel: section = Section::Label, ++i_; break;
        case tkProgram:
        case tkUses:
          // PROGRAM and USES clauses declare nothing here; they are passed through their
          // semicolon.
          SkipPast(tkSemicolon);
          break;
        case tkIdentifier:
          if (section == Section::Var)
            ReadNames(SymbolKind::Variable);
          else if (section == Section::Const)
            ReadNames(SymbolKind::Constant);
          else if (section == Section::Type)
            ReadNames(SymbolKind::Type);
          else
            ++i_;
          break;
        default:
          ++i_;
      }
    }
    // A procedure whose body never reached its END, as while the author types, runs to the end of
    // the text.
    CloseProcedure(static_cast<std::uint32_t>(text_.size()));
    return std::move(outline_);
  }

 private:
  // Past the last token it answers tkEOF, so look-ahead needs no bounds check.
  TokenKind KindAt(std::size_t i) const { return i < tokens_.size() ? tokens_[i].kind : tkEOF; }

  // Moves past the next `kind` at nesting level 0 (round brackets, RECORD ... END); returns the end
  // offset of what was passed.
  std::uint32_t SkipPast(TokenKind kind) {
    int depth = 0;
    std::uint32_t end = i_ < tokens_.size() ? tokens_[i_].end : static_cast<std::uint32_t>(text_.size());
    for (; i_ < tokens_.size(); ++i_) {
      const Token& token = tokens_[i_];
      end = token.end;
      // Example: in `T = record a: Integer; end;` the inner semicolon is at depth 1 and passed;
      // END brings depth back to 0 and the last semicolon ends the declaration.
      if (token.kind == tkOpenRound || token.kind == tkRecord) ++depth;
      if ((token.kind == tkCloseRound || token.kind == tkEnd) && depth > 0) --depth;
      // An early stop at BEGIN, PROCEDURE or FUNCTION returns that keyword's start and leaves i_
      // on it for the main loop; after `=` or `:` such a keyword begins a procedural type, so it
      // does not stop there.
      if (depth == 0 && token.kind == kind) {
        ++i_;
        return end;
      }
      // A declaration that runs into the next section or body ends there.
      if (depth == 0 && (token.kind == tkBegin || token.kind == tkProcedure || token.kind == tkFunction) &&
          kind == tkSemicolon && i_ > 0 && tokens_[i_ - 1].kind != tkEqual && tokens_[i_ - 1].kind != tkColon)
        return token.start;
    }
    // Running out of tokens returns the end of the last one, so a half-typed declaration at the
    // end of the text still gets a range.
    return end;
  }

  // `a, b: Integer;` or `N = 5;` or `T = record ... end;`: a symbol for each name before the separator.
  void ReadNames(SymbolKind kind) {
    // All names of one list share a range that starts at the first name, so `a, b: Integer;` gives
    // a and b both the declaration "a, b: Integer;".
    const std::uint32_t start = tokens_[i_].start;
    std::vector<std::size_t> names;
    while (KindAt(i_) == tkIdentifier) {
      names.push_back(i_++);
      if (KindAt(i_) != tkComma) break;
      ++i_;
    }
    const std::uint32_t end = SkipPast(tkSemicolon);
    // Inside an open procedure these become its locals, through Add.
    for (std::size_t n : names) Add(Symbol(kind, n, start, end));
  }

  // The name is cut from the text as written; the declaration is the whole start..end range
  // flattened by OneLine.
  ScriptSymbol Symbol(SymbolKind kind, std::size_t nameToken, std::uint32_t start, std::uint32_t end) const {
    ScriptSymbol symbol;
    symbol.kind = kind;
    symbol.nameStart = tokens_[nameToken].start;
    symbol.nameEnd = tokens_[nameToken].end;
    symbol.name = text_.substr(symbol.nameStart, symbol.nameEnd - symbol.nameStart);
    symbol.start = start;
    symbol.end = end;
    symbol.declaration = OneLine(text_, start, end);
    return symbol;
  }

  void Add(ScriptSymbol symbol) {
    // While open_ is set, the last top-level symbol is the procedure ReadHeading pushed, so locals
    // attach to it.
    if (open_) outline_.symbols.back().locals.push_back(std::move(symbol));
    else outline_.symbols.push_back(std::move(symbol));
  }

  // `procedure P(a, b: Integer; var s: string);` with FORWARD or EXTERNAL after it, or a body to come.
  void ReadHeading() {
    // A new heading ends any procedure still open, so a nested procedure lands at the top level
    // and the outer one's range stops at the nested heading.
    CloseProcedure(tokens_[i_].start);
    const bool isFunction = tokens_[i_].kind == tkFunction;
    const std::uint32_t start = tokens_[i_].start;
    ++i_;
    // A keyword with no name after it adds nothing; i_ has already moved past the keyword, so the
    // main loop cannot stall.
    if (KindAt(i_) != tkIdentifier) return;
    const std::size_t nameToken = i_++;
    std::vector<ScriptSymbol> parameters;
    if (KindAt(i_) == tkOpenRound) {
      ++i_;
      while (i_ < tokens_.size() && KindAt(i_) != tkCloseRound) {
        // VAR or CONST before a group is passed over, so a parameter's range covers names and type
        // only: `var s: string` gives "s: string".
        if (KindAt(i_) == tkVar || KindAt(i_) == tkConst) ++i_;
        const std::uint32_t groupStart = i_ < tokens_.size() ? tokens_[i_].start : 0;
        std::vector<std::size_t> names;
        while (KindAt(i_) == tkIdentifier) {
          names.push_back(i_++);
          if (KindAt(i_) != tkComma) break;
          ++i_;
        }
        std::uint32_t groupEnd = groupStart;
        // The group's type runs to the next semicolon or closing bracket; a group with no type
        // keeps groupEnd at groupStart, so its declaration is empty.
        while (i_ < tokens_.size() && KindAt(i_) != tkSemicolon && KindAt(i_) != tkCloseRound &&
               KindAt(i_) != tkBegin)
          groupEnd = tokens_[i_++].end;
        for (std::size_t n : names) parameters.push_back(Symbol(SymbolKind::Parameter, n, groupStart, groupEnd));
        // Anything other than a semicolon or closing bracket, such as BEGIN, ends the parameter
        // list and leaves the rest of a half-typed heading to SkipPast.
        if (KindAt(i_) == tkSemicolon) ++i_;
        else if (KindAt(i_) != tkCloseRound) break;
      }
    }
    // The loop leaves i_ on the closing bracket; SkipPast goes from there over a function's result
    // type to the heading's semicolon.
    const std::uint32_t headingEnd = SkipPast(tkSemicolon);
    ScriptSymbol symbol = Symbol(isFunction ? SymbolKind::Function : SymbolKind::Procedure, nameToken, start, headingEnd);
    symbol.locals = std::move(parameters);
    // FORWARD and EXTERNAL headings take their directive and its semicolon into their range and
    // are never opened, so declarations after them stay at the top level.
    const bool hasNoBody = KindAt(i_) == tkForward || KindAt(i_) == tkExternal;
    if (hasNoBody) {
      symbol.forward = true;
      symbol.end = SkipPast(tkSemicolon);
      outline_.symbols.push_back(std::move(symbol));
      return;
    }
    outline_.symbols.push_back(std::move(symbol));
    // From here, declarations go to this procedure's locals, after its parameters, until its
    // body's END or the next heading.
    open_ = true;
  }

  // The open procedure's body ended at `end`.
  void CloseProcedure(std::uint32_t end) {
    if (!open_) return;
    outline_.symbols.back().end = end;
    open_ = false;
  }

  const std::string& text_;
  std::vector<Token> tokens_;
  std::size_t i_ = 0;
  bool open_ = false;  // the last top-level symbol is a procedure whose declarations or body are being read
  ScriptOutline outline_;
};

std::string Upper(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The first procedure with a body whose range holds the offset, both ends included; FORWARD
// headings are passed over.
const ScriptSymbol* EnclosingProcedure(const ScriptOutline& outline, std::uint32_t offset) {
  for (const ScriptSymbol& symbol : outline.symbols)
    if ((symbol.kind == SymbolKind::Procedure || symbol.kind == SymbolKind::Function) && !symbol.forward &&
        symbol.start <= offset && offset <= symbol.end)
      return &symbol;
  return nullptr;
}

}  // namespace

// The reader is a temporary holding a reference to compilerText, which lives through the whole
// call.
ScriptOutline ReadOutline(const std::string& compilerText) { return OutlineReader(compilerText).Read(); }

// Parameters and locals shadow top-level names. upperName must already be upper case, since each
// stored name is upper-cased for the comparison.
const ScriptSymbol* FindSymbol(const ScriptOutline& outline, const std::string& upperName, std::uint32_t offset) {
  if (const ScriptSymbol* procedure = EnclosingProcedure(outline, offset))
    for (const ScriptSymbol& local : procedure->locals)
      if (Upper(local.name) == upperName) return &local;
  const ScriptSymbol* found = nullptr;
  for (const ScriptSymbol& symbol : outline.symbols) {
    if (Upper(symbol.name) != upperName) continue;
    // The first declaration of a name wins, except that a later body replaces a FORWARD heading:
    // heading P, then body P, gives the body.
    if (found == nullptr || (found->forward && !symbol.forward)) found = &symbol;
  }
  return found;
}

std::vector<const ScriptSymbol*> SymbolsInScope(const ScriptOutline& outline, std::uint32_t offset) {
  std::vector<const ScriptSymbol*> symbols;
  // Top level first, then the enclosing procedure's locals; a name declared in both appears twice.
  for (const ScriptSymbol& symbol : outline.symbols) symbols.push_back(&symbol);
  if (const ScriptSymbol* procedure = EnclosingProcedure(outline, offset))
    for (const ScriptSymbol& local : procedure->locals) symbols.push_back(&local);
  return symbols;
}

}  // namespace qova::lsp
