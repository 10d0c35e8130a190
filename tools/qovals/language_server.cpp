/*
 * Answers JSON-RPC messages from the editor for the bot's scripts. Handle dispatches by method
 * name: didOpen and didChange rebuild the Document stored under the URI and at once compile it to
 * publish diagnostics, and didClose drops it and clears them. Hover, completion, definition and
 * document symbols each find the stored Document, turn the request's position into an offset in
 * the compiler's text, read the script's outline afresh and turn the offsets they find back into
 * ranges. Initialize records whether the client takes snippets, which Completion reads, and
 * whether shutdown came before exit sets the exit status.
 */
#include "tools/qovals/language_server.h"

#include <cctype>
#include <set>

#include "engine/compiler/compiler.h"
#include "engine/front/tokens.h"
#include "host/command_line.h"
#include "host/cp1251.h"
#include "host/run_cycle.h"
#include "tools/qovals/library_catalog.h"
#include "tools/qovals/script_outline.h"

namespace qova::lsp {
namespace {

using nlohmann::json;

// JSON-RPC and protocol error codes.
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;

// Protocol enumerations used here.
constexpr int kSeverityError = 1, kSeverityWarning = 2, kSeverityHint = 4;
constexpr int kCompletionFunction = 3, kCompletionVariable = 6, kCompletionClass = 7, kCompletionKeyword = 14,
              kCompletionConstant = 21;
constexpr int kSymbolClass = 5, kSymbolFunction = 12, kSymbolVariable = 13, kSymbolConstant = 14;
constexpr int kPlainText = 1, kSnippet = 2;

// Bytes are tested one by one in the compiler's text, so a name is a run of these bytes with no
// regard to UTF-8.
bool IsNameByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Byte-wise upper case; names are compared in this form everywhere here, so lookups ignore case.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

json ToJson(Position position) { return {{"line", position.line}, {"character", position.character}}; }

json Range(const Document& document, std::uint32_t start, std::uint32_t end) {
  return {{"start", ToJson(document.ToPosition(start))}, {"end", ToJson(document.ToPosition(end))}};
}

// The offset in the compiler's text of the position a request names.
std::uint32_t CursorOffset(const Document& document, const json& params) {
  // Throws a json exception when the position is missing or not numbers; Handle turns that into an
  // invalid-parameters error.
  return document.ToOffset({params.at("position").at("line"), params.at("position").at("character")});
}

// The name the offset is in or just after: [start, end) in the compiler's text; empty when none.
std::pair<std::uint32_t, std::uint32_t> NameAround(const std::string& text, std::uint32_t offset) {
  std::uint32_t start = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(text.size()));
  std::uint32_t end = start;
  while (start > 0 && IsNameByte(text[start - 1])) --start;
  while (end < text.size() && IsNameByte(text[end])) ++end;
  // A run that starts with a digit is a number, not a name: in "x := 12" an offset inside 12 gives
  // an empty span.
  if (start < end && std::isdigit(static_cast<unsigned char>(text[start]))) return {start, start};
  return {start, end};
}

int SymbolKindOf(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::Procedure:
    case SymbolKind::Function: return kSymbolFunction;
    case SymbolKind::Type: return kSymbolClass;
    case SymbolKind::Constant: return kSymbolConstant;
    default: return kSymbolVariable;
  }
}

int CompletionKindOf(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::Procedure:
    case SymbolKind::Function: return kCompletionFunction;
    case SymbolKind::Type: return kCompletionClass;
    case SymbolKind::Constant: return kCompletionConstant;
    default: return kCompletionVariable;
  }
}

const char* KindWord(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::Procedure: return "procedure";
    case SymbolKind::Function: return "function";
    case SymbolKind::Type: return "type";
    case SymbolKind::Constant: return "constant";
    case SymbolKind::Parameter: return "parameter";
    default: return "variable";
  }
}

json Markdown(const std::string& declaration, const std::string& note) {
  // The declaration goes in a fenced pascal block; the note, when there is one, follows as a
  // paragraph.
  std::string value = "```pascal\n" + declaration + "\n```";
  if (!note.empty()) value += "\n\n" + note;
  return {{"contents", {{"kind", "markdown"}, {"value", value}}}};
}

// "mes(${1:ch}, ${2:text})" for a routine with parameters.
std::string Snippet(const LibraryEntry& entry) {
  std::string text = entry.name + "(";
  for (std::size_t i = 0; i < entry.parameters.size(); ++i) {
    if (i > 0) text += ", ";
    text += "${" + std::to_string(i + 1) + ":" + entry.parameters[i] + "}";
  }
  return text + ")";
}

bool StartsWithIgnoringCase(const std::string& upperPrefix, const std::string& name) {
  // A name shorter than the prefix keeps its whole length in substr and so never matches; an empty
  // prefix matches every name.
  return Upper(name.substr(0, upperPrefix.size())) == upperPrefix;
}

}  // namespace

void LanguageServer::HandleUnreadable(const std::string& reason) {
  send_({{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", kParseError}, {"message", reason}}}});
}

void LanguageServer::Handle(const json& message) {
  // Anything without a string method is not acted on.
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    // Answers to requests of ours (the server makes none) and garbage alike: a request gets told.
    if (message.is_object() && message.contains("id") && !message.contains("result") && !message.contains("error"))
      send_({{"jsonrpc", "2.0"}, {"id", message["id"]}, {"error", {{"code", kInvalidRequest}, {"message", "no method"}}}});
    return;
  }
  const std::string method = message["method"];
  const json params = message.value("params", json::object());
  // A message with an id is a request and gets an answer; without one it is a notification, and
  // reply and fail send nothing.
  const bool isRequest = message.contains("id");
  const auto reply = [&](const json& result) {
    if (isRequest) send_({{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", result}});
  };
  const auto fail = [&](int code, const std::string& text) {
    if (isRequest) send_({{"jsonrpc", "2.0"}, {"id", message["id"]}, {"error", {{"code", code}, {"message", text}}}});
  };
  try {
    // Each branch returns, so a method is handled by at most one branch.
    if (method == "initialize") return reply(Initialize(params));
    if (method == "shutdown") {
      shutdown_ = true;
      return reply(nullptr);
    }
    if (method == "exit") {
      // Exit status 0 only when shutdown came first, otherwise 1; the status being set is what
      // tells the caller to stop.
      exitStatus_ = shutdown_ ? 0 : 1;
      return;
    }
    if (method == "textDocument/didOpen")
      return Open(params.at("textDocument").at("uri"), params.at("textDocument").at("text"));
    if (method == "textDocument/didChange") {
      // The server asks for whole texts: the last change is the text.
      const json& changes = params.at("contentChanges");
      // Relies on Initialize asking for full sync (change 1); an empty change list leaves the
      // stored text as it was.
      if (!changes.empty()) Open(params.at("textDocument").at("uri"), changes.back().at("text"));
      return;
    }
    if (method == "textDocument/didClose") return Close(params.at("textDocument").at("uri"));
    if (method == "textDocument/hover") return reply(Hover(params));
    if (method == "textDocument/completion") return reply(Completion(params));
    if (method == "textDocument/definition") return reply(Definition(params));
    if (method == "textDocument/documentSymbol") return reply(DocumentSymbols(params));
    // Unknown notifications fall through and are dropped without an answer.
    if (isRequest) fail(kMethodNotFound, "unhandled method " + method);
  } catch (const json::exception& e) {
    // Missing fields or wrong types raised by at() and the conversions end here, so one bad
    // request does not stop the server.
    fail(kInvalidParams, std::string("invalid parameters: ") + e.what());
  }
}

json LanguageServer::Initialize(const json& params) {
  const json::json_pointer snippetSupport("/capabilities/textDocument/completion/completionItem/snippetSupport");
  // Set only when the flag is present and true; a missing or non-boolean value means no snippets.
  snippets_ = params.contains(snippetSupport) && params[snippetSupport].is_boolean() && params[snippetSupport].get<bool>();
  return {{"capabilities",
           {{"textDocumentSync", {{"openClose", true}, {"change", 1}}},
            {"hoverProvider", true},
            {"completionProvider", {{"triggerCharacters", json::array()}}},
            {"definitionProvider", true},
            {"documentSymbolProvider", true}}},
          {"serverInfo", {{"name", "qovals"}, {"version", ProjectVersion()}}}};
}

void LanguageServer::Open(const std::string& uri, const std::string& text) {
  // insert_or_assign replaces a document already open under the URI, so a change and an open take
  // the same path.
  const Document& document = documents_.insert_or_assign(uri, Document(text)).first->second;
  Publish(uri, document);
}

void LanguageServer::Close(const std::string& uri) {
  documents_.erase(uri);
  // An empty list clears the closed script's diagnostics in the editor.
  send_({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

// The compiler's messages, as the bot's compiler gives them and qovac prints them.
void LanguageServer::Publish(const std::string& uri, const Document& document) {
  const std::string& text = document.CompilerText();
  // A fresh compiler for each publish, so nothing from an earlier text carries over.
  Compiler compiler;
  PrepareCompiler(compiler);
  compiler.Compile(text);
  Tokenizer scanner;
  scanner.SetText(text);
  json diagnostics = json::array();
  for (std::uint32_t i = 0; i < compiler.MessageCount(); ++i) {
    const CompilerMessage& message = *compiler.GetMessage(i);
    // Clamped so a position past the text still gives a range at its end.
    const std::uint32_t start = std::min<std::uint32_t>(message.position, static_cast<std::uint32_t>(text.size()));
    // The token at the message's position; a string that runs to the line's end stops there.
    const ScanInfo token = scanner.ScanToken(start);
    // A negative token length counts as zero, giving an empty range at the message's position.
    std::uint32_t end = start + static_cast<std::uint32_t>(std::max(token.Length, 0));
    const std::size_t lineEnd = text.find('\r', start);
    // Cutting at the next CR keeps each range within one line.
    if (lineEnd != std::string::npos) end = std::min<std::uint32_t>(end, static_cast<std::uint32_t>(lineEnd));
    // Errors and warnings keep their severity; every other kind is shown as a hint.
    const int severity = message.kind == mkError ? kSeverityError : message.kind == mkWarning ? kSeverityWarning
                                                                                              : kSeverityHint;
    diagnostics.push_back({{"range", Range(document, start, end)},
                           {"severity", severity},
                           {"source", "qovac"},
                           {"message", Cp1251ToUtf8(MessageToString(message))}});
  }
  send_({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params", {{"uri", uri}, {"diagnostics", diagnostics}}}});
}

const Document* LanguageServer::Find(const json& params) const {
  const auto found = documents_.find(params.at("textDocument").at("uri").get<std::string>());
  return found == documents_.end() ? nullptr : &found->second;
}

json LanguageServer::Hover(const json& params) const {
  const Document* document = Find(params);
  if (document == nullptr) return nullptr;
  const std::string& text = document->CompilerText();
  const std::uint32_t offset = CursorOffset(*document, params);
  const auto [start, end] = NameAround(text, offset);
  if (start == end) return nullptr;
  // Upper-cased because script symbols and library entries are looked up in that form.
  const std::string name = Upper(std::string_view(text).substr(start, end - start));
  const ScriptOutline outline = ReadOutline(text);
  json hover;
  // The script's own names come first, so a script symbol hides a library entry of the same name;
  // the offset lets the lookup respect scope.
  if (const ScriptSymbol* symbol = FindSymbol(outline, name, offset)) {
    hover = Markdown(Cp1251ToUtf8(symbol->declaration), std::string("The script's own ") + KindWord(symbol->kind) + ".");
  } else if (const LibraryEntry* entry = FindLibraryEntry(name)) {
    std::string note = entry->origin;
    // Every catalog origin is a non-empty phrase, so the first letter is there to upper-case:
    // "host function" becomes "Host function: " and the description, or "Host function." without
    // one.
    note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    note += entry->description.empty() ? "." : ": " + entry->description;
    hover = Markdown(entry->declaration, note);
  } else {
    return nullptr;
  }
  // The range covers the whole name, not only the part before the cursor.
  hover["range"] = Range(*document, start, end);
  return hover;
}

json LanguageServer::Completion(const json& params) const {
  json items = json::array();
  const Document* document = Find(params);
  if (document == nullptr) return items;
  const std::string& text = document->CompilerText();
  const std::uint32_t offset = CursorOffset(*document, params);
  std::uint32_t start = offset;
  while (start > 0 && IsNameByte(text[start - 1])) --start;
  // Only the part of the name before the cursor is the prefix; the rest of the name is ignored.
  const std::string prefix = Upper(std::string_view(text).substr(start, offset - start));

  std::set<std::string> offered;
  const auto offer = [&](const std::string& name, json item) {
    // The first offer of a name wins and later ones of the same spelling in any case are dropped,
    // so the order of the loops below decides which item is shown.
    if (!StartsWithIgnoringCase(prefix, name) || !offered.insert(Upper(name)).second) return;
    item["label"] = name;
    items.push_back(std::move(item));
  };
  // Nearest first: the procedure's own names, the script's, then the bot's.
  const ScriptOutline outline = ReadOutline(text);
  const std::vector<const ScriptSymbol*> inScope = SymbolsInScope(outline, offset);
  // The in-scope list is walked from its end so that its last entries are offered, and win, first.
  for (auto it = inScope.rbegin(); it != inScope.rend(); ++it)
    offer(Cp1251ToUtf8((*it)->name),
          {{"kind", CompletionKindOf((*it)->kind)}, {"detail", Cp1251ToUtf8((*it)->declaration)}});
  for (const LibraryEntry& entry : LibraryCatalog()) {
    // The kind follows the catalog's origin; host functions and standard routines both show as
    // functions.
    json item = {{"kind", entry.origin == "constant" ? kCompletionConstant
                          : entry.origin == "type"   ? kCompletionClass
                                                     : kCompletionFunction},
                 {"detail", entry.declaration}};
    if (!entry.description.empty()) item["documentation"] = entry.description;
    // A snippet only when the client takes them and the routine has parameters, e.g. "mes(${1:ch},
    // ${2:text})"; otherwise the label is inserted as plain text.
    if (snippets_ && !entry.parameters.empty()) {
      item["insertText"] = Snippet(entry);
      item["insertTextFormat"] = kSnippet;
    } else {
      item["insertTextFormat"] = kPlainText;
    }
    offer(entry.name, std::move(item));
  }
  for (const KeywordEntry& keyword : KeywordTable) {
    std::string word(keyword.Name);
    // Keywords are offered in lower case.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    offer(word, {{"kind", kCompletionKeyword}});
  }
  return items;
}

json LanguageServer::Definition(const json& params) const {
  const Document* document = Find(params);
  if (document == nullptr) return nullptr;
  const std::string& text = document->CompilerText();
  const std::uint32_t offset = CursorOffset(*document, params);
  const auto [start, end] = NameAround(text, offset);
  if (start == end) return nullptr;
  const ScriptOutline outline = ReadOutline(text);
  // Only the script's own symbols have a place to go to; library names give no definition.
  const ScriptSymbol* symbol = FindSymbol(outline, Upper(std::string_view(text).substr(start, end - start)), offset);
  if (symbol == nullptr) return nullptr;
  return {{"uri", params.at("textDocument").at("uri")}, {"range", Range(*document, symbol->nameStart, symbol->nameEnd)}};
}

json LanguageServer::DocumentSymbols(const json& params) const {
  json symbols = json::array();
  const Document* document = Find(params);
  if (document == nullptr) return symbols;
  const auto describe = [&](const ScriptSymbol& symbol) {
    return json{{"name", Cp1251ToUtf8(symbol.name)},
                {"detail", Cp1251ToUtf8(symbol.declaration)},
                {"kind", SymbolKindOf(symbol.kind)},
                {"range", Range(*document, symbol.start, std::max(symbol.end, symbol.nameEnd))},
                {"selectionRange", Range(*document, symbol.nameStart, symbol.nameEnd)}};
  };
  for (const ScriptSymbol& symbol : ReadOutline(document->CompilerText()).symbols) {
    json entry = describe(symbol);
    json children = json::array();
    // Locals become one level of children; a symbol without locals gets no children field.
    for (const ScriptSymbol& local : symbol.locals) children.push_back(describe(local));
    if (!children.empty()) entry["children"] = children;
    symbols.push_back(entry);
  }
  return symbols;
}

}  // namespace qova::lsp
