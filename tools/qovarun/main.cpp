// qovarun: runs bot scripts offline, exactly as one event of the bot would run them.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host/chat_commands.h"
#include "host/cp1251.h"
#include "host/database.h"
#include "host/host_state.h"
#include "host/ini_file.h"
#include "host/run_cycle.h"
#include "host/terminal_io.h"
#include "tools/common/hex_bytes.h"
#include "host/script_file.h"
#include "tools/qovarun/hex_printer.h"
#include "tools/qovarun/udp_sender.h"

namespace {

constexpr const char* kUsage =
    "Usage: qovarun [--event TEXT | --event-hex HEX] [--no-timing] [--server HOST:PORT]\n"
    "               [--timeout SECONDS] [--memory MB] FILE.pas...\n"
    "\n"
    "Runs each script, in order, as the bot runs it for one event: compiled with the bot's declarations,\n"
    "run with its host functions, and the bot's log lines printed to standard output.\n"
    "\n"
    "  --event TEXT        the event text scripts read with DataReceived (default: onStart)\n"
    "  --event-hex HEX     the event text as bytes in hexadecimal (blanks allowed), for datagram payloads\n"
    "  --no-timing         leave the timing lines out\n"
    "  --server HOST:PORT  send chat commands as UDP datagrams there; without it each command is written\n"
    "                      to standard error as '-> ' and its bytes in hexadecimal\n"
    "  --timeout SECONDS   running time each script may spend, as the bot's scripttimeout (default 10;\n"
    "                      0: no limit); a script that spends it is stopped\n"
    "  --memory MB         memory each script run may hold, as the bot's scriptmemory (default 512; 0: no\n"
    "                      limit); beyond it the script ends with Out Of Memory\n"
    "  --help              show this text\n"
    "\n"
    "Readln reads a line from standard input (end of input: cancelled). The database is the bot's: the\n"
    "[database] section of vedIriver.ini in the current directory, else SQLite base.db there.\n"
    "Exit status: 0 when every script compiled, loaded and ran without a runtime error, 1 otherwise,\n"
    "2 for a usage error.\n";

struct Options {
  std::string event = "onStart";
  bool timing = true;
  std::string server;
  std::uint32_t timeoutSeconds = 10;
  std::size_t memoryMb = 512;
  std::vector<std::string> files;
};

// A whole number of at most nine digits, so that megabytes never overflow into bytes.
bool ParseCount(const std::string& text, std::uint32_t& out) {
  if (text.empty() || text.size() > 9) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

// 0 to go on, or the exit status to leave with.
int ParseArguments(int argc, char** argv, Options& options) {
  const auto usageError = [](const std::string& message) {
    std::cerr << "qovarun: " << message << "\n(qovarun --help shows the usage)\n";
    return 2;
  };
  bool eventGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return -1;
    } else if (arg == "--no-timing") {
      options.timing = false;
    } else if (arg == "--event" || arg == "--event-hex") {
      if (eventGiven) return usageError("give the event once, with --event or --event-hex");
      eventGiven = true;
      std::string text;
      if (!value(text)) return usageError(arg + " needs a value");
      if (arg == "--event") {
        // Typed on a UTF-8 terminal, scripts see it in CP1251 like every event text of the bot; bytes
        // that are not UTF-8 are taken as CP1251 already.
        options.event = qova::LooksLikeUtf8(text) ? qova::Utf8ToCp1251(text) : text;
      } else if (!qova::ParseHexBytes(text, options.event)) {
        return usageError("--event-hex takes pairs of hexadecimal digits, got '" + text + "'");
      }
    } else if (arg == "--timeout" || arg == "--memory") {
      std::string text;
      std::uint32_t number = 0;
      if (!value(text) || !ParseCount(text, number))
        return usageError(arg + " needs a whole number, 0 or more");
      if (arg == "--timeout")
        options.timeoutSeconds = number;
      else
        options.memoryMb = number;
    } else if (arg == "--server") {
      if (!value(options.server)) return usageError("--server needs HOST:PORT");
    } else if (arg == "--") {
      for (++i; i < argc; ++i) options.files.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option " + arg);
    } else {
      options.files.push_back(arg);
    }
  }
  if (options.files.empty()) return usageError("no script file given");
  return 0;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseArguments(argc, argv, options); status != 0) return status < 0 ? 0 : status;

  // Qt SQL finds its drivers through the application object.
  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);

  qova::StreamLogSink log(std::cout);
  qova::LineInputSource input(std::cin, isatty(STDIN_FILENO) ? &std::cerr : nullptr);
  qova::HexDatagramPrinter printer(std::cerr);
  qova::UdpSender udp;
  qova::DatagramSender* sender = &printer;
  if (!options.server.empty()) {
    std::string error;
    if (!udp.Open(options.server, error)) {
      std::cerr << "qovarun: " << error << '\n';
      return 2;
    }
    sender = &udp;
  }
  qova::ChatCommands chat(*sender);
  qova::Database database(qova::DatabaseSettings::FromIni(qova::IniFile::Load("vedIriver.ini")));

  qova::HostState host;
  host.Caption = "qovarun";
  host.Log = &log;
  host.Input = &input;
  host.Chat = &chat;
  host.Db = &database;
  host.TimingLines = options.timing;
  host.ScriptTimeoutSeconds = options.timeoutSeconds;
  host.ScriptMemoryMb = options.memoryMb;

  int status = 0;
  for (const std::string& file : options.files) {
    std::string source;
    std::string error;
    if (!qova::ReadScriptFile(file, source, error)) {
      std::cerr << "qovarun: " << error << '\n';
      status = 1;
      continue;
    }
    const std::string scriptName = BaseName(file);
    try {
      if (qova::RunScript(host, qova::ScriptRun{scriptName, options.event}, source) !=
          qova::RunOutcome::Completed)
        status = 1;
    } catch (const std::exception& e) {
      // The engine reports through its records and never throws for a bad script; if something does
      // escape, say so and go on with the next script, as the bot's event loop would.
      std::cerr << "qovarun: " << file << ": internal error: " << e.what() << '\n';
      status = 1;
    }
  }
  return status;
}
