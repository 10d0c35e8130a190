// qovals: the language server for the bot's scripts. An editor starts it and talks the Language Server
// Protocol with it over standard input and output: the bot's own compiler messages as the author types,
// hover, completion, go to definition and the outline of a script.
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "host/command_line.h"
#include "tools/qovals/language_server.h"
#include "tools/qovals/message_stream.h"

namespace {

constexpr const char* kDescription =
    "The language server for the bot's scripts: an editor starts it and talks the Language Server\n"
    "Protocol (JSON-RPC with Content-Length headers) over standard input and output. It offers the\n"
    "compiler's messages exactly as qovac prints them (checked against everything the bot declares), hover,\n"
    "completion, go to definition and document symbols. Texts are taken as the bot reads script files:\n"
    "UTF-8 becomes CP1251; positions are counted in UTF-16 code units, as the protocol counts them.\n";

constexpr const char* kExitStatus =
    "Exit status: 0 after shutdown and exit, 1 when the input ends or exit comes without shutdown,\n"
    "2 for a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
  qova::CommandLine commandLine("qovals", {"[--stdio]"}, kDescription);
  // Editors' clients add --stdio by habit; it is the only transport.
  commandLine.Flag("--stdio", "talk over standard input and output (the default and the only way)", [] {})
      .Epilogue(kExitStatus);
  if (const auto status = commandLine.Parse(argc, argv)) return *status;

  qova::lsp::LanguageServer server([](const nlohmann::json& message) {
    // Invalid UTF-8 in a script's text is replaced, never a reason to fail.
    qova::lsp::WriteMessage(stdout, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  });
  std::string body;
  std::string error;
  for (;;) {
    const qova::lsp::ReadStatus status = qova::lsp::ReadMessage(stdin, body, error);
    if (status == qova::lsp::ReadStatus::kEnd) return 1;
    if (status == qova::lsp::ReadStatus::kBroken) {
      std::cerr << "qovals: " << error << "\n";
      return 1;
    }
    nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    if (message.is_discarded())
      server.HandleUnreadable("the message is no JSON");
    else
      server.Handle(message);
    if (const auto exitStatus = server.ExitStatus()) return *exitStatus;
  }
}
