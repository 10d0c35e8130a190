// The language server's protocol side: takes each JSON-RPC message from the editor and answers it, and
// publishes the compiler's messages for every open script whenever its text changes.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/qovals/document.h"

namespace qova::lsp {

class LanguageServer {
 public:
  using Sender = std::function<void(const nlohmann::json& message)>;
  explicit LanguageServer(Sender send) : send_(std::move(send)) {}

  // Handles one message (request or notification). After `exit` the exit status is set.
  void Handle(const nlohmann::json& message);
  // A message body that is no JSON: answered with a parse error, as the protocol asks.
  void HandleUnreadable(const std::string& reason);

  std::optional<int> ExitStatus() const { return exitStatus_; }

 private:
  nlohmann::json Initialize(const nlohmann::json& params);
  nlohmann::json Hover(const nlohmann::json& params) const;
  nlohmann::json Completion(const nlohmann::json& params) const;
  nlohmann::json Definition(const nlohmann::json& params) const;
  nlohmann::json DocumentSymbols(const nlohmann::json& params) const;

  void Open(const std::string& uri, const std::string& text);
  void Close(const std::string& uri);
  void Publish(const std::string& uri, const Document& document);
  const Document* Find(const nlohmann::json& params) const;

  Sender send_;
  std::map<std::string, Document> documents_;
  bool snippets_ = false;  // the client takes snippet placeholders in completions
  bool shutdown_ = false;
  std::optional<int> exitStatus_;
};

}  // namespace qova::lsp
