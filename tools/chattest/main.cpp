// chattest: plays conversation files (*.chat) against the real bot, started headless in a temporary
// folder with the scripts each file names, over loopback, and reports every expectation that failed.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "tools/chattest/bot_session.h"
#include "tools/chattest/conversation.h"
#include "tools/chattest/player.h"

namespace {

// 2 outranks 1, so a file that could not be read or started keeps the exit status at 2 even when
// another file's steps failed.
constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Printed as the help text, with kExitStatus added after the options.
constexpr const char* kDescription =
    "Plays each conversation file against the real bot: starts qovabot headless in a temporary folder\n"
    "with the scripts the file names, sends its events over loopback as the chat server would, and checks\n"
    "every chat command the bot sends back, decoded as chatsim shows it. A conversation file holds:\n"
    "  script NAME.pas   a script to run (next to the file; several lines, in this order)\n"
    "  send TEXT         an event datagram (UTF-8 goes out in CP1251)\n"
    "  timer EVENT       the event a timer of the bot sends: onSecond, onMinute or onHour\n"
    "  expect LINE       the next chat command, exactly: mes ch=\"main\" text=\"hi\"\n"
    "  expect~ REGEX     the same, an extended regular expression for the whole line\n"
    "  wait SECONDS      a pause\n"
    "  silence SECONDS   no chat command at all for that long\n"
    "  ignore~ REGEX     from here on, pass over commands that match (clock-bound chatter)\n"
    "  # ...             a comment; blank lines are skipped\n";

constexpr const char* kExitStatus =
    "Each failed step is reported on standard output as FILE:LINE: with what was expected and what came.\n"
    "Exit status: 0 every expectation held, 1 one failed, 2 wrong arguments, a file that cannot be read or\n"
    "a bot that cannot be started.\n";

// qovabot beside this program (the build tree and an install both put it there), else from PATH.
std::string DefaultBotProgram() {
  // readlink does not end the path with a NUL, so only the returned length is used; the byte held
  // back by the size keeps the length below the buffer size.
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    namespace fs = std::filesystem;
    const fs::path here = fs::path(std::string(self, static_cast<std::size_t>(length))).parent_path();
    // Beside chattest first, then the build tree's bot; lexically_normal folds away the ".." parts
    // of the path returned.
    for (const fs::path& candidate : {here / "qovabot", here / ".." / ".." / "host" / "app" / "qovabot"}) {
      std::error_code ignored;
      if (fs::exists(candidate, ignored)) return candidate.lexically_normal().string();
    }
  }
  // A bare name, which execlp then looks up in PATH.
  return "qovabot";
}

// The last `count` lines of a log, each indented.
std::string LastLines(const std::string& log, std::size_t count) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < log.size()) {
    const std::size_t end = std::min(log.find('\n', at), log.size());
    lines.push_back(log.substr(at, end - at));
    at = end + 1;
  }
  std::string out;
  for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
    out += "    " + lines[i] + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string botProgram = DefaultBotProgram();
  // The default wait of each expect step, replaced by --timeout.
  double expectSeconds = 5;
  std::vector<std::string> files;
  qova::CommandLine commandLine("chattest", {"[--bot-program PATH] [--timeout SECONDS] FILE.chat..."}, kDescription);
  commandLine
      .Option("--bot-program", "PATH", "the bot to start (default: qovabot beside chattest, else from PATH)",
              [&](const std::string& value) {
                botProgram = value;
                return std::string();
              })
      .Option("--timeout", "SECONDS", "how long an expect waits for its command (default 5)",
              [&](const std::string& value) {
                char* end = nullptr;
                expectSeconds = std::strtod(value.c_str(), &end);
                // The negated test also refuses "nan"; 0 is refused because an expect would then
                // never wait at all.
                if (value.empty() || *end != '\0' || !(expectSeconds > 0 && expectSeconds <= 3600))
                  return "--timeout takes seconds from 0 to 3600: " + value;
                return std::string();
              })
      .Operands([&](const std::string& value) {
        files.push_back(value);
        return std::string();
      })
      .Epilogue(kExitStatus);
  if (const auto status = commandLine.Parse(argc, argv)) return *status;
  // Reported as a usage error, so the exit status is that of a usage mistake.
  if (files.empty()) return commandLine.UsageError("no conversation file given");

  // Every file is played even after one fails; status keeps the worst outcome seen so far.
  int status = kExitPassed;
  for (const std::string& file : files) {
    qova::chattest::Conversation conversation;
    std::string error;
    if (!qova::chattest::ReadConversation(file, conversation, error)) {
      std::cerr << "chattest: " << error << "\n";
      status = kExitUsage;
      continue;
    }
    // A new bot for each file; its destructor at the end of the loop body stops it and deletes its
    // folder, after the log has been read below.
    qova::chattest::BotSession bot;
    if (!bot.Start(botProgram, conversation.scripts, error)) {
      std::cerr << "chattest: " << file << ": " << error << "\n";
      status = kExitUsage;
      continue;
    }
    // Returns the number of failed steps, which it reports itself on standard output.
    const int failures = qova::chattest::Play(conversation, bot, expectSeconds, std::cout);
    if (failures == 0) {
      std::cout << file << ": passed\n";
    } else {
      // The log is read while the session still exists, since Stop deletes the folder that holds
      // it.
      std::cout << file << ": " << failures << " step(s) failed; the end of the bot's log:\n" << LastLines(bot.Log(), 40);
      status = std::max(status, kExitFailed);
    }
  }
  return status;
}
