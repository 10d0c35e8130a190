// qovals as an editor meets it: started as a program, spoken to in JSON-RPC over pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace {

using nlohmann::json;

class Client {
 public:
  Client() {
    int toServer[2], fromServer[2];
    if (pipe(toServer) != 0 || pipe(fromServer) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toServer[0], 0);
      dup2(fromServer[1], 1);
      close(toServer[1]);
      close(fromServer[0]);
      execl(QOVALS_PATH, QOVALS_PATH, "--stdio", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toServer[0]);
    close(fromServer[1]);
    in_ = toServer[1];
    out_ = fromServer[0];
  }
  ~Client() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void Send(const json& message) {
    const std::string body = message.dump();
    const std::string bytes = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_EQ(write(in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void SendRaw(const std::string& bytes) {
    ASSERT_EQ(write(in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Notify(const std::string& method, const json& params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // The answer to a request; notifications in between are kept for Next.
  json Request(const std::string& method, const json& params) {
    const int id = ++lastId_;
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    for (;;) {
      std::optional<json> message = Receive();
      if (!message) return json{{"error", "no answer"}};
      if (message->contains("id") && (*message)["id"] == id) return *message;
      pending_.push_back(*message);
    }
  }
  // The next notification of that method (published diagnostics), or null when none comes.
  json Next(const std::string& method) {
    for (;;) {
      if (!pending_.empty()) {
        json message = pending_.front();
        pending_.erase(pending_.begin());
        if (message.value("method", "") == method) return message["params"];
        continue;
      }
      std::optional<json> message = Receive();
      if (!message) return nullptr;
      pending_.push_back(*message);
    }
  }
  // The server's exit status, or -1 when it does not end within a few seconds.
  int Wait() {
    close(in_);
    in_ = -1;
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }

  std::optional<json> Receive() {
    std::string header;
    char c;
    while (header.size() < 4 || header.compare(header.size() - 4, 4, "\r\n\r\n") != 0) {
      if (!ReadByte(c)) return std::nullopt;
      header += c;
    }
    const std::size_t length = std::stoul(header.substr(header.find(':') + 1));
    std::string body(length, '\0');
    for (std::size_t got = 0; got < length; ++got)
      if (!ReadByte(body[got])) return std::nullopt;
    return json::parse(body);
  }

 private:
  bool ReadByte(char& c) {
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, 5000) <= 0) return false;
    return read(out_, &c, 1) == 1;
  }
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool waited_ = false;
  int lastId_ = 0;
  std::vector<json> pending_;
};

json At(const std::string& uri, int line, int character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

json Start(int line, int character) { return {{"line", line}, {"character", character}}; }

const char* const kUri = "file:///work/greet.pas";

// A script with one error: the missing semicolon after `n := 1` is reported at the next statement.
constexpr const char* kBroken =
    "program Greet;\n"
    "var\n"
    "  n: Integer;\n"
    "\n"
    "procedure Hello(who: string);\n"
    "begin\n"
    "  mes('main', 'hi ' + who);\n"
    "end;\n"
    "\n"
    "begin\n"
    "  n := 1\n"
    "  Hello(DataReceived);\n"
    "end.\n";

TEST(LanguageServer, AnEditorSession) {
  Client client;
  const json init = client.Request(
      "initialize",
      {{"processId", nullptr},
       {"rootUri", nullptr},
       {"capabilities", {{"textDocument", {{"completion", {{"completionItem", {{"snippetSupport", true}}}}}}}}}});
  ASSERT_TRUE(init.contains("result")) << init.dump();
  EXPECT_TRUE(init["result"]["capabilities"]["hoverProvider"].get<bool>());
  client.Notify("initialized", json::object());

  // The error the compiler reports, where qovac puts it (line 12, column 3), as a 0-based range.
  client.Notify("textDocument/didOpen",
                {{"textDocument", {{"uri", kUri}, {"languageId", "pascal"}, {"version", 1}, {"text", kBroken}}}});
  json published = client.Next("textDocument/publishDiagnostics");
  ASSERT_EQ(published["uri"], kUri);
  ASSERT_EQ(published["diagnostics"].size(), 1u) << published.dump();
  const json& diagnostic = published["diagnostics"][0];
  EXPECT_EQ(diagnostic["message"], "[Error] : Syntax error");
  EXPECT_EQ(diagnostic["severity"], 1);
  EXPECT_EQ(diagnostic["range"]["start"], Start(11, 2));
  EXPECT_EQ(diagnostic["range"]["end"], Start(11, 7));  // the token `Hello`

  // Fixed: the diagnostics are cleared; the unused-variable hint shows that warnings and hints come too.
  std::string fixed = kBroken;
  fixed.replace(fixed.find("n := 1\n"), 7, "n := 1;\n");
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", kUri}, {"version", 2}}}, {"contentChanges", {{{"text", fixed}}}}});
  published = client.Next("textDocument/publishDiagnostics");
  EXPECT_EQ(published["diagnostics"], json::array()) << published.dump();

  // Hover over `mes`: its declaration and what it does.
  json hover = client.Request("textDocument/hover", At(kUri, 6, 3));
  const std::string text = hover["result"]["contents"]["value"];
  EXPECT_NE(text.find("procedure mes(ch,text: string);"), std::string::npos) << text;
  EXPECT_NE(text.find("Host function"), std::string::npos) << text;
  EXPECT_EQ(hover["result"]["range"]["start"], Start(6, 2));

  // Over the script's own procedure: its heading.
  hover = client.Request("textDocument/hover", At(kUri, 11, 4));
  EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("procedure Hello(who: string);"),
            std::string::npos);

  // Completion after `Data`: DataReceived, with its declaration; nothing that does not start so.
  std::string typing = fixed;
  typing.replace(typing.find("  Hello(DataReceived);"), 22, "  Data");
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", kUri}, {"version", 3}}}, {"contentChanges", {{{"text", typing}}}}});
  client.Next("textDocument/publishDiagnostics");
  json items = client.Request("textDocument/completion", At(kUri, 11, 6))["result"];
  ASSERT_FALSE(items.empty());
  bool offered = false;
  for (const json& item : items) {
    EXPECT_EQ(item["label"].get<std::string>().substr(0, 4), "Data");
    if (item["label"] == "DataReceived") offered = item["detail"] == "function DataReceived: string";
  }
  EXPECT_TRUE(offered) << items.dump();

  // A host function with parameters comes as a snippet; names in scope inside a procedure include its own.
  items = client.Request("textDocument/completion", At(kUri, 6, 2))["result"];
  bool snippet = false, parameter = false, keyword = false;
  for (const json& item : items) {
    if (item["label"] == "mes") snippet = item.value("insertText", "") == "mes(${1:ch}, ${2:text})";
    if (item["label"] == "who") parameter = true;
    if (item["label"] == "begin") keyword = true;
  }
  EXPECT_TRUE(snippet && parameter && keyword) << items.dump();

  // Go to definition from the call of Hello (back on the fixed text) to its heading.
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", kUri}, {"version", 4}}}, {"contentChanges", {{{"text", fixed}}}}});
  client.Next("textDocument/publishDiagnostics");
  const json location = client.Request("textDocument/definition", At(kUri, 11, 3))["result"];
  EXPECT_EQ(location["uri"], kUri);
  EXPECT_EQ(location["range"]["start"], Start(4, 10));
  EXPECT_EQ(location["range"]["end"], Start(4, 15));

  // The outline: the global, and the procedure with its parameter.
  const json symbols = client.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}})["result"];
  ASSERT_EQ(symbols.size(), 2u) << symbols.dump();
  EXPECT_EQ(symbols[0]["name"], "n");
  EXPECT_EQ(symbols[1]["name"], "Hello");
  EXPECT_EQ(symbols[1]["children"][0]["name"], "who");

  // A request the server does not know gets an error; the server goes on.
  EXPECT_EQ(client.Request("textDocument/formatting", At(kUri, 0, 0))["error"]["code"], -32601);

  EXPECT_TRUE(client.Request("shutdown", nullptr).contains("result"));
  client.Notify("exit", nullptr);
  EXPECT_EQ(client.Wait(), 0);
}

// Cyrillic in UTF-8: two bytes in the file, one byte for the compiler, one UTF-16 unit for the editor.
// With a character outside the BMP the bot's reader keeps the file's bytes (it is no script text it
// expects): the compiler's columns count bytes, and the editor's columns still come out right.
TEST(LanguageServer, ColumnsOfAUtf8FileWithCyrillicText) {
  struct Case {
    const char* greeting;
    std::uint32_t column;  // of `n` on the line below, in UTF-16 units
  } cases[] = {{"Привет, мир", 30}, {"Привет, мир 😀", 33}};
  for (const Case& c : cases) {
    Client client;
    client.Request("initialize", {{"capabilities", json::object()}});
    const std::string uri = "file:///work/privet.pas";
    const std::string text = std::string("program P;\nvar n: Integer;\nbegin\n  mes('main', '") + c.greeting +
                             "'); n := 1; y := 2;\nend.\n";
    client.Notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"languageId", "pascal"}, {"version", 1}, {"text", text}}}});
    const json published = client.Next("textDocument/publishDiagnostics");
    ASSERT_EQ(published["diagnostics"].size(), 1u) << published.dump();
    EXPECT_EQ(published["diagnostics"][0]["message"], "[Error] : Unknown identifier 'y'");
    EXPECT_EQ(published["diagnostics"][0]["range"]["start"], Start(3, c.column + 8)) << c.greeting;
    EXPECT_EQ(published["diagnostics"][0]["range"]["end"], Start(3, c.column + 9)) << c.greeting;
    // And back: the editor's column of `n` finds the variable.
    const json hover = client.Request("textDocument/hover", At(uri, 3, static_cast<int>(c.column)))["result"];
    EXPECT_EQ(hover["range"]["start"], Start(3, c.column)) << hover.dump();
    EXPECT_NE(hover["contents"]["value"].get<std::string>().find("n: Integer;"), std::string::npos);
    client.Request("shutdown", nullptr);
    client.Notify("exit", nullptr);
    EXPECT_EQ(client.Wait(), 0);
  }
}

// Broken input: a body that is no JSON gets a parse error and the server goes on; exit without
// shutdown ends with status 1, as the protocol asks.
TEST(LanguageServer, UnreadableMessagesAndExitWithoutShutdown) {
  Client client;
  client.SendRaw("Content-Length: 5\r\n\r\n{oops");
  const std::optional<json> answer = client.Receive();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ((*answer)["error"]["code"], -32700);
  EXPECT_TRUE((*answer)["id"].is_null());
  client.Send(json("no method"));  // neither request nor notification: nothing to answer
  EXPECT_TRUE(client.Request("initialize", {{"capabilities", json::object()}}).contains("result"));
  client.Notify("exit", nullptr);
  EXPECT_EQ(client.Wait(), 1);
}

}  // namespace
