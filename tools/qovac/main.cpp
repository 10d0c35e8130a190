// qovac: checks and compiles scripts as the bot does, prints the compiler's messages with their
// positions, and writes or lists the compiled module.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/compiler/compiler.h"
#include "host/cp1251.h"
#include "host/command_line.h"
#include "host/script_file.h"
#include "tools/qovac/module_dump.h"
#include "tools/qovac/script_declarations.h"

namespace {

// The exit codes rise with severity, because main keeps the largest status over all scripts.
constexpr int kExitOk = 0;
constexpr int kExitCompileFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kDescription =
    "Compiles each script the way the bot compiles it and prints every compiler message as\n"
    "FILE:LINE:COL: [Error] : text   (warnings and hints likewise; LINE and COL count from 1,\n"
    "COL in bytes of the script as the compiler sees it: CP1251, line breaks as CR LF).\n"
    "FILE - reads the script from standard input (named <stdin> in the messages).\n";

constexpr const char* kExitStatus =
    "Exit status: 0 every script compiled (warnings and hints allowed), 1 a script has an error,\n"
    "2 wrong arguments or a file that cannot be read or written.\n";


// The source line of each statement, beside the first instruction of its code: "LINE: text".
qova::SourceNote StatementLines(const qova::SourceMap& map, const std::string& text) {
  // Maps each (procedure, code offset) pair to a source offset; a later entry with the same key
  // replaces an earlier one.
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> starts;
  for (const qova::SourceMap::Entry& entry : map.entries()) starts[{entry.proc, entry.code}] = entry.source;
  // The note captures text by reference, so it may only be called while the caller's text is
  // alive, as it is within CompileOne.
  return [starts = std::move(starts), &text](uint32_t proc, uint32_t code) -> std::string {
    const auto found = starts.find({proc, code});
    if (found == starts.end()) return {};
    const qova::SourcePosition at = qova::LineAndColumn(text, found->second);
    // Only the line number of the position is used, followed by the whole source line converted to
    // UTF-8 for the terminal.
    return std::to_string(at.line) + ": " + qova::Cp1251ToUtf8(qova::SourceLineAt(text, found->second));
  };
}

// Compiles one script, prints its messages, writes or dumps its module. The exit status for this script.
int CompileOne(const std::string& path, const std::string& outPath, bool dump) {
  std::string text;
  std::string error;
  // A path of "-" reads standard input, shown as <stdin> in the messages.
  if (!qova::ReadScriptFileOrInput(path, text, error)) {
    std::cerr << "qovac: " << error << "\n";
    return kExitUsage;
  }
  const std::string shownName = path == "-" ? "<stdin>" : path;

  qova::Compiler compiler;
  qova::InstallScriptDeclarations(compiler);
  // Messages are printed whether or not the compile succeeds, because warnings and hints come with
  // a successful compile.
  const bool compiled = compiler.Compile(text);

  for (uint32_t i = 0; i < compiler.MessageCount(); ++i) {
    const qova::CompilerMessage& message = *compiler.GetMessage(i);
    // The message position becomes a 1-based line and column in the CP1251, CR LF text the
    // compiler saw.
    const qova::SourcePosition at = qova::LineAndColumn(text, message.position);
    std::cout << shownName << ':' << at.line << ':' << at.column << ": "
              << qova::Cp1251ToUtf8(qova::MessageToString(message)) << "\n";
  }
  // A failed compile writes no module and prints no listing.
  if (!compiled) return kExitCompileFailed;

  std::string module;
  compiler.GetModule(module);
  if (!outPath.empty()) {
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(module.data(), static_cast<std::streamsize>(module.size()));
    // Closing before the check lets errors from the final flush show in the stream state.
    out.close();
    if (!out) {
      std::cerr << "qovac: cannot write " << outPath << ": " << std::strerror(errno) << "\n";
      return kExitUsage;
    }
  }
  // The listing's fault count is not requested, so undecodable bytes appear only in the listing
  // and never change the exit status.
  if (dump) std::cout << qova::DumpModule(module, nullptr, StatementLines(compiler.GetSourceMap(), text));
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::string outPath;
  std::vector<std::string> scripts;
  bool dump = false;
  qova::CommandLine commandLine("qovac", {"[-o OUT] [--dump] FILE.pas...", "[-o OUT] [--dump] -"}, kDescription);
  commandLine
      .Option("-o", "OUT", "write the compiled module to OUT when the script compiles (one script only)",
              [&](const std::string& value) {
                outPath = value;
                return std::string();
              })
      .Flag("--dump", "print a listing of each compiled module: header, tables and code", [&] { dump = true; })
      .Operands([&](const std::string& value) {
        scripts.push_back(value);
        return std::string();
      })
      .Epilogue(kExitStatus);
  // When Parse returns a status, the run ends with it.
  if (const auto status = commandLine.Parse(argc, argv)) return *status;
  if (scripts.empty()) return commandLine.UsageError("no script given");
  // The same -o path would be overwritten by each script, so only one script is allowed with it.
  if (!outPath.empty() && scripts.size() > 1) return commandLine.UsageError("-o takes one script");
  // Standard input can be read only once per run.
  if (std::count(scripts.begin(), scripts.end(), "-") > 1)
    return commandLine.UsageError("standard input (-) can be read once");

  // The worst outcome wins: a file that cannot be read (2) over a script with an error (1).
  int status = kExitOk;
  // Every script is compiled even after one fails; statuses 1, 2 and 0 give a final status of 2.
  for (const std::string& path : scripts) status = std::max(status, CompileOne(path, outPath, dump));
  return status;
}
