// The four programs answer alike: --help and --version, one usage line with status 2 on a usage error,
// and `-` for standard input where files are read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/app/app_info.h"

namespace {

namespace fs = std::filesystem;

// Exit status and both output streams of one program run.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes the input to a file and runs the program in a directory named by the process id, with all
// three streams redirected there. It then reads both outputs and removes the directory; -1 means
// the program did not exit normally.
Outcome RunProgram(const std::string& program, const std::string& args, const std::string& input) {
  const fs::path dir = fs::temp_directory_path() / ("usage_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "in", std::ios::binary) << input;
  // No display: qovabot must not open a window while it is asked about its usage.
  const std::string command = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" + program +
                              "' " + args + " <in >out 2>err";
  const int raw = std::system(command.c_str());
  Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir / "out"), Slurp(dir / "err")};
  fs::remove_all(dir);
  return o;
}

// The window's title carries the version too; it must be the one the programs and the packages carry.
TEST(ToolUsage, TheWindowShowsTheProjectVersion) {
  // Both the version constant and the end of the title must match the QOVA_VERSION the build
  // defines.
  EXPECT_STREQ(qova::app::kVersion, QOVA_VERSION);
  EXPECT_TRUE(std::string(qova::app::kTitle).ends_with(QOVA_VERSION));
}

// Each case runs one program and compares its status, the start of its standard output, and its
// standard error exactly. A usage error must name the program and the reason, and point to --help.
TEST(ToolUsage, AllProgramsAnswerAlike) {
  const std::string script = "program p;\nbegin\n  Writeln('from standard input');\nend.\n";
  struct Case {
    const char* name;
    const char* path;
    const char* args;
    int status;
    std::string out;  // what standard output starts with
    std::string err;  // standard error, exactly
    // Cases that stop at err leave this null through the default member initializer.
    const char* input = nullptr;  // standard input; the script above when null
  } cases[] = {
      {"qovabot", QOVABOT_PATH, "--help", 0, "Usage: qovabot [", ""},
      {"qovac", QOVAC_PATH, "--help", 0, "Usage: qovac [", ""},
      {"qovarun", QOVARUN_PATH, "-h", 0, "Usage: qovarun [", ""},
      {"chatsim", CHATSIM_PATH, "--help", 0, "Usage: chatsim [", ""},
      {"qovals", QOVALS_PATH, "--help", 0, "Usage: qovals [", ""},
      {"chattest", CHATTEST_PATH, "--help", 0, "Usage: chattest [", ""},
      {"qovabot", QOVABOT_PATH, "--version", 0, "qovabot " QOVA_VERSION "\n", ""},
      {"qovac", QOVAC_PATH, "--version", 0, "qovac " QOVA_VERSION "\n", ""},
      {"qovarun", QOVARUN_PATH, "--version", 0, "qovarun " QOVA_VERSION "\n", ""},
      {"chatsim", CHATSIM_PATH, "--version", 0, "chatsim " QOVA_VERSION "\n", ""},
      {"qovals", QOVALS_PATH, "--version", 0, "qovals " QOVA_VERSION "\n", ""},
      {"chattest", CHATTEST_PATH, "--version", 0, "chattest " QOVA_VERSION "\n", ""},
      {"chattest", CHATTEST_PATH, "", 2, "", "chattest: no conversation file given (chattest --help shows the usage)\n"},
      {"qovals", QOVALS_PATH, "--frobnicate", 2, "", "qovals: unknown option --frobnicate (qovals --help shows the usage)\n"},
      {"qovabot", QOVABOT_PATH, "--frobnicate", 2, "",
       "qovabot: unknown option --frobnicate (qovabot --help shows the usage)\n"},
      {"qovac", QOVAC_PATH, "--frobnicate x.pas", 2, "",
       "qovac: unknown option --frobnicate (qovac --help shows the usage)\n"},
      {"qovarun", QOVARUN_PATH, "--frobnicate=1 x.pas", 2, "",
       "qovarun: unknown option --frobnicate (qovarun --help shows the usage)\n"},
      {"chatsim", CHATSIM_PATH, "-x", 2, "", "chatsim: unknown option -x (chatsim --help shows the usage)\n"},
      {"qovabot", QOVABOT_PATH, "--dir", 2, "", "qovabot: --dir needs DIR (qovabot --help shows the usage)\n"},
      {"qovac", QOVAC_PATH, "x.pas -o", 2, "", "qovac: -o needs OUT (qovac --help shows the usage)\n"},
      {"qovarun", QOVARUN_PATH, "x.pas --event", 2, "",
       "qovarun: --event needs TEXT (qovarun --help shows the usage)\n"},
      {"chatsim", CHATSIM_PATH, "--bot", 2, "", "chatsim: --bot needs HOST:PORT (chatsim --help shows the usage)\n"},
      {"qovabot", QOVABOT_PATH, "--headless=yes", 2, "",
       "qovabot: --headless takes no value (qovabot --help shows the usage)\n"},
      {"qovabot", QOVABOT_PATH, "stray", 2, "",
       "qovabot: unexpected argument 'stray' (qovabot --help shows the usage)\n"},
      {"qovac", QOVAC_PATH, "", 2, "", "qovac: no script given (qovac --help shows the usage)\n"},
      {"qovarun", QOVARUN_PATH, "--no-timing", 2, "",
       "qovarun: no script file given (qovarun --help shows the usage)\n"},
      {"qovarun", QOVARUN_PATH, "--timeout=x x.pas", 2, "",
       "qovarun: --timeout needs a whole number, 0 or more, got 'x' (qovarun --help shows the usage)\n"},
      {"chatsim", CHATSIM_PATH, "--port 70000", 2, "",
       "chatsim: --port takes a number from 0 to 65535 (chatsim --help shows the usage)\n"},
      // `-` is standard input; `--` ends the options, so a file may start with a dash.
      {"qovac", QOVAC_PATH, "-", 0, "", ""},
      {"qovarun", QOVARUN_PATH, "--no-timing -- -", 0, "from standard input\n", ""},
      // Chat commands decoded by chatsim's decoder instead of hexadecimal.
      {"qovarun", QOVARUN_PATH, "--no-timing --decode -", 0, "", "-> mes ch=\"main\" text=\"hi\"\n",
       "begin mes('main', 'hi'); end."},
      {"qovarun", QOVARUN_PATH, "--decode --server 127.0.0.1:9 x.pas", 2, "",
       "qovarun: --decode shows chat commands instead of sending them: not with --server (qovarun --help "
       "shows the usage)\n"},
  };
  for (const Case& c : cases) {
    // A case with no input gets the script, which qovarun with "--no-timing -- -" runs from
    // standard input to print one line.
    const Outcome o = RunProgram(c.path, c.args, c.input ? c.input : script);
    const std::string label = std::string(c.name) + ' ' + c.args;
    EXPECT_EQ(o.status, c.status) << label << '\n' << o.err;
    EXPECT_TRUE(o.out.starts_with(c.out)) << label << '\n' << o.out;
    // An expected out of "" matches any output with starts_with, so for status 2 standard output
    // is also required to be empty.
    if (c.status == 2) {
      EXPECT_EQ(o.out, "") << label;
    }
    // Standard error must match exactly, so an extra line or a missing newline fails the case.
    EXPECT_EQ(o.err, c.err) << label;
  }
}

}  // namespace
