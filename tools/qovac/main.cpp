// qovac: checks and compiles a script as the bot does, prints the compiler's messages with their
// positions, and writes or lists the compiled module.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "engine/compiler/compiler.h"
#include "host/cp1251.h"
#include "host/script_file.h"
#include "tools/qovac/module_dump.h"
#include "tools/qovac/script_declarations.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCompileFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: qovac [-o OUT] [--dump] FILE.pas\n"
    "\n"
    "Compiles a script the way the bot compiles it and prints every compiler message as\n"
    "FILE:LINE:COL: [Error] : text   (warnings and hints likewise; LINE and COL count from 1,\n"
    "COL in bytes of the script as the compiler sees it: CP1251, line breaks as CR LF).\n"
    "\n"
    "  -o OUT    write the compiled module to OUT when the script compiles\n"
    "  --dump    print a listing of the compiled module: header, tables and code\n"
    "  --help    show this text\n"
    "\n"
    "Exit status: 0 compiled (warnings and hints allowed), 1 the script has an error,\n"
    "2 wrong arguments or a file that cannot be read or written.\n";

int UsageError(const std::string& message) {
  std::cerr << "qovac: " << message << "\n" << kUsage;
  return kExitUsage;
}

// 1-based line and byte column of a byte offset in the compiled text.
void LineAndColumn(const std::string& text, uint32_t position, size_t& line, size_t& column) {
  line = 1;
  size_t lineStart = 0;
  const size_t end = std::min<size_t>(position, text.size());
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  column = position - lineStart + 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string outPath;
  std::string scriptPath;
  bool dump = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitOk;
    }
    if (arg == "--dump") {
      dump = true;
    } else if (arg == "-o") {
      if (++i >= argc) return UsageError("-o needs a file name");
      outPath = argv[i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else if (scriptPath.empty()) {
      scriptPath = arg;
    } else {
      return UsageError("more than one script given");
    }
  }
  if (scriptPath.empty()) return UsageError("no script given");

  std::string text;
  std::string error;
  if (!qova::ReadScriptFile(scriptPath, text, error)) {
    std::cerr << "qovac: " << error << "\n";
    return kExitUsage;
  }

  qova::Compiler compiler;
  qova::InstallScriptDeclarations(compiler);
  const bool compiled = compiler.Compile(text);

  for (uint32_t i = 0; i < compiler.MessageCount(); ++i) {
    const qova::CompilerMessage& message = *compiler.GetMessage(i);
    size_t line, column;
    LineAndColumn(text, message.position, line, column);
    std::cout << scriptPath << ':' << line << ':' << column << ": "
              << qova::Cp1251ToUtf8(qova::MessageToString(message)) << "\n";
  }
  if (!compiled) return kExitCompileFailed;

  std::string module;
  compiler.GetModule(module);
  if (!outPath.empty()) {
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(module.data(), static_cast<std::streamsize>(module.size()));
    out.close();
    if (!out) {
      std::cerr << "qovac: cannot write " << outPath << ": " << std::strerror(errno) << "\n";
      return kExitUsage;
    }
  }
  if (dump) std::cout << qova::DumpModule(module);
  return kExitOk;
}
