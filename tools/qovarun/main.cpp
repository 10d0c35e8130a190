// qovarun: runs bot scripts offline, exactly as one event of the bot would run them.
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/chat_commands.h"
#include "host/cp1251.h"
#include "host/database.h"
#include "host/host_state.h"
#include "host/ini_file.h"
#include "host/run_cycle.h"
#include "host/terminal_io.h"
#include "host/command_line.h"
#include "tools/common/hex_bytes.h"
#include "host/script_file.h"
#include "tools/qovarun/hex_printer.h"
#include "tools/qovarun/udp_sender.h"

namespace {

constexpr const char* kDescription =
    "Runs each script, in order, as the bot runs it for one event: compiled with the bot's declarations,\n"
    "run with its host functions, and the bot's log lines printed to standard output. FILE - reads a\n"
    "script from standard input (then Readln finds its input at its end).\n";

constexpr const char* kNotes =
    "Readln reads a line from standard input (end of input: cancelled). The database is the bot's: the\n"
    "[database] section of vedIriver.ini in the current directory, else SQLite base.db there.\n"
    "Exit status: 0 when every script compiled, loaded and ran without a runtime error, 1 otherwise,\n"
    "2 for a usage error.\n";

// Without options a run uses the event text onStart, a 10-second limit and 512 megabytes per
// script, and prints commands in hexadecimal.
struct Options {
  std::string event = "onStart";
  bool timing = true;
  bool positions = true;
  bool decode = false;
  std::string server;
  std::uint32_t timeoutSeconds = 10;
  std::size_t memoryMb = 512;
  std::vector<std::string> files;
};

// A whole number of at most nine digits, so that megabytes never overflow into bytes.
bool ParseCount(const std::string& text, std::uint32_t& out) {
  // Nine digits at most: the largest, 999999999, is below the 4294967295 a uint32_t holds, so `out
  // * 10 + digit` never wraps. Signs, spaces and an empty text are refused.
  if (text.empty() || text.size() > 9) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

// Empty to go on, or the exit status to leave with.
std::optional<int> ParseArguments(int argc, char** argv, Options& options) {
  // Shared by both event options, so --event with --event-hex, or either one twice, is a usage
  // error.
  bool eventGiven = false;
  const auto takeEvent = [&](const std::string& option, const std::string& text) -> std::string {
    if (eventGiven) return "give the event once, with --event or --event-hex";
    eventGiven = true;
    if (option == "--event") {
      // Typed on a UTF-8 terminal, scripts see it in CP1251 like every event text of the bot; bytes
      // that are not UTF-8 are taken as CP1251 already.
      options.event = qova::LooksLikeUtf8(text) ? qova::Utf8ToCp1251(text) : text;
    } else if (!qova::ParseHexBytes(text, options.event)) {
      // A returned message becomes the usage error; an empty string means the value was taken.
      return "--event-hex takes pairs of hexadecimal digits, got '" + text + "'";
    }
    return {};
  };
  // Generic in `out` so one check fills both the uint32_t timeout and the size_t memory limit.
  const auto takeCount = [](const std::string& option, const std::string& text, auto& out) -> std::string {
    std::uint32_t number = 0;
    if (!ParseCount(text, number)) return option + " needs a whole number, 0 or more, got '" + text + "'";
    out = number;
    return {};
  };
  qova::CommandLine commandLine(
      "qovarun",
      {"[--event TEXT | --event-hex HEX] [--no-timing] [--window-lines] [--decode]\n"
       "               [--server HOST:PORT] [--timeout SECONDS] [--memory MB] FILE.pas..."},
      kDescription);
  commandLine
      .Option("--event", "TEXT", "the event text scripts read with DataReceived (default: onStart)",
              [&](const std::string& v) { return takeEvent("--event", v); })
      .Option("--event-hex", "HEX",
              "the event text as bytes in hexadecimal (blanks allowed), for datagram\npayloads",
              [&](const std::string& v) { return takeEvent("--event-hex", v); })
      .Flag("--no-timing", "leave the timing lines out", [&] { options.timing = false; })
      .Flag("--window-lines",
            "errors as the window's log shows them: compiler messages without\n"
            "SCRIPT:LINE:COL, no line naming where a run-time error happened",
            [&] { options.positions = false; })
      .Flag("--decode",
            "write chat commands decoded, as chatsim shows them ('-> mes ch=\"main\"\ntext=\"hi\"'), "
            "not in hexadecimal",
            [&] { options.decode = true; })
      .Option("--server", "HOST:PORT",
              "send chat commands as UDP datagrams there; without it each command is\n"
              "written to standard error as '-> ' and its bytes in hexadecimal",
              [&](const std::string& v) {
                // The address is only stored here; main opens it, and a bad one ends the run with
                // status 2.
                options.server = v;
                return std::string();
              })
      .Option("--timeout", "SECONDS",
              "running time each script may spend, as the bot's scripttimeout (default\n"
              "10; 0: no limit); a script that spends it is stopped",
              [&](const std::string& v) { return takeCount("--timeout", v, options.timeoutSeconds); })
      .Option("--memory", "MB",
              "memory each script run may hold, as the bot's scriptmemory (default 512;\n"
              "0: no limit); beyond it the script ends with Out Of Memory",
              [&](const std::string& v) { return takeCount("--memory", v, options.memoryMb); })
      .Operands([&](const std::string& v) {
        options.files.push_back(v);
        return std::string();
      })
      .Epilogue(kNotes);
  if (const auto status = commandLine.Parse(argc, argv)) return status;
  // The checks below need every argument seen, so they come after Parse.
  if (options.files.empty()) return commandLine.UsageError("no script file given");
  // Standard input holds one script only; a second - would find it already read.
  if (std::count(options.files.begin(), options.files.end(), "-") > 1)
    return commandLine.UsageError("standard input (-) can be read once");
  if (options.decode && !options.server.empty())
    return commandLine.UsageError("--decode shows chat commands instead of sending them: not with --server");
  return std::nullopt;
}


// Only / separates directories: "scripts/a.pas" gives "a.pas", and - gives "<stdin>".
std::string BaseName(const std::string& path) {
  if (path == "-") return "<stdin>";
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = ParseArguments(argc, argv, options)) return *status;

  // The C library works in the user's locale, as in the bot (its error texts, for one). Qt, which would
  // set it, is only loaded with the database on the first statement.
  std::setlocale(LC_ALL, "");

  qova::StreamLogSink log(std::cout);
  // Readln's question goes to standard error only when standard input is a terminal, so piped
  // input produces no prompts.
  qova::LineInputSource input(std::cin, isatty(STDIN_FILENO) ? &std::cerr : nullptr);
  qova::HexDatagramPrinter printer(std::cerr, options.decode);
  qova::UdpSender udp;
  // Without --server, commands go to the printer; a failing Open of the UDP address ends the run
  // with 2 before any script runs.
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
  // Loaded once for every script of the run; as the notes say, the [database] section of
  // vedIriver.ini in the current directory, else SQLite base.db there.
  qova::Database database(qova::DatabaseSettings::FromIni(qova::IniFile::Load("vedIriver.ini")));

  // The host points at the objects above, which live until main returns, so all scripts of the run
  // share them.
  qova::HostState host;
  host.Caption = "qovarun";
  host.Log = &log;
  host.Input = &input;
  host.Chat = &chat;
  host.Db = &database;
  host.TimingLines = options.timing;
  host.SourcePositions = options.positions;
  host.ScriptTimeoutSeconds = options.timeoutSeconds;
  host.ScriptMemoryMb = options.memoryMb;

  // Any failing script sets 1, but the loop always goes on to the next file.
  int status = 0;
  for (const std::string& file : options.files) {
    std::string source;
    std::string error;
    // A file that cannot be read counts as a failure and is skipped.
    if (!qova::ReadScriptFileOrInput(file, source, error)) {
      std::cerr << "qovarun: " << error << '\n';
      status = 1;
      continue;
    }
    // The script is named by its file's base name in the run handed to RunScript.
    const std::string scriptName = BaseName(file);
    try {
      // Only a Completed outcome keeps the status at 0.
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
