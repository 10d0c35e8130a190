// The offline runner as a script author uses it: a fresh process per run, files in a folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qova {
namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class Qovarun : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::string Path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs in the temporary folder, so that the database file lands there.
  // `env`: variables set for the run ("LC_ALL=ru_RU.UTF-8").
  Result Run(const std::string& args, const std::string& input = "", const std::string& env = "") const {
    Write("stdin.txt", input);
    const std::string command = "cd '" + dir_.path().toStdString() + "' && " + env + " '" QOVARUN_PATH "' " + args +
                                " <stdin.txt >stdout.txt 2>stderr.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read("stdout.txt"), Read("stderr.txt")};
  }

  QTemporaryDir dir_;
};

TEST_F(Qovarun, RunsScriptsInOrderWithTheBotsLogLines) {
  // One file saved as UTF-8 with LF line breaks, one as CP1251 with CR LF: both are read as the bot reads
  // them.
  Write("a.pas", "program a;\nbegin\n  Writeln('Привет ' + DataReceived);\nend.\n");
  Write("b.pas", "program b;\r\nbegin\r\n  Writeln('\xCF\xF0\xE8\xE2\xE5\xF2');\r\nend.\r\n");
  const Result r = Run("--no-timing --event 'мир' a.pas ./b.pas");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Привет мир\nПривет\n");
  EXPECT_EQ(r.err, "");

  const Result timed = Run("b.pas");
  EXPECT_EQ(timed.status, 0);
  EXPECT_TRUE(timed.out.starts_with("Привет\nВремя выполнения скрипта b.pas :")) << timed.out;
  EXPECT_TRUE(timed.out.ends_with(" sec\n")) << timed.out;
}

TEST_F(Qovarun, CommandsReadlnRandomAndEventBytes) {
  Write("s.pas",
        "program s;\nbegin\n"
        "  Writeln(IntToStr(rnd(100)) + ' ' + IntToStr(rnd(100)) + ' ' + IntToStr(rnd(100)));\n"
        "  Writeln(tohex(DataReceived));\n"
        "  mes('main', 'hi');\n"
        "  Writeln(Readln('Name?') + '|' + Readln('Again?') + '|');\n"
        "end.\n");
  const Result r = Run("--no-timing --event-hex '00 ff 41' s.pas", "Вася\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The generator starts from zero in every process.
  EXPECT_EQ(r.out, "0 3 86\n41FF00\nВася||\n");
  EXPECT_EQ(r.err, "-> 32 00 00 00 04 00 00 00 6D 61 69 6E 02 00 00 00 68 69\n");
}

// getsql gives a number as the user writes it: the decimal separator of the user's locale, no grouping.
TEST_F(Qovarun, GetsqlNumbersInTheUsersLocale) {
  Write("n.pas",
        "program n;\nbegin\n"
        "  Writeln(getsql('SELECT 1.5') + ' ' + getsql('SELECT -1234.25') + ' ' + getsql('SELECT 2.0') + ' ' +\n"
        "          getsql('SELECT 7') + ' ' + getsql('SELECT ''1.5'''));\nend.\n");
  const struct {
    const char* env;
    const char* out;
  } cases[] = {
      {"LC_ALL=ru_RU.UTF-8", "1,5 -1234,25 2 7 1.5\n"},
      {"LC_ALL=C", "1.5 -1234.25 2 7 1.5\n"},
  };
  for (const auto& c : cases) {
    const Result r = Run("--no-timing n.pas", "", std::string("env ") + c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.env;
  }
}

// The timing line's separator is the user's too: told from the environment where it is plain (the C
// locale, American English), else from the locale data behind getsql's numbers; the numeric locale is
// LC_ALL, else LC_NUMERIC, else LANG, and an empty variable counts as unset.
TEST_F(Qovarun, TimingLineInTheUsersLocale) {
  Write("t.pas", "program t;\nbegin\nend.\n");
  const struct {
    const char* env;
    char separator;
  } cases[] = {
      {"LC_ALL=ru_RU.UTF-8", ','},
      {"LC_ALL= LC_NUMERIC=de_DE.UTF-8 LANG=C", ','},
      {"LC_ALL= LC_NUMERIC= LANG=de_DE", ','},
      {"LC_ALL=C LC_NUMERIC=de_DE.UTF-8", '.'},
      {"LC_ALL= LC_NUMERIC=en_US.UTF-8 LANG=ru_RU.UTF-8", '.'},
      {"LC_ALL= LC_NUMERIC= LANG=C.UTF-8", '.'},
      {"LC_ALL= LC_NUMERIC= LANG=", '.'},
  };
  const std::string head = "Время выполнения скрипта t.pas :0";
  for (const auto& c : cases) {
    const Result r = Run("t.pas", "", std::string("env ") + c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.out.starts_with(head)) << c.env << ": " << r.out;
    EXPECT_EQ(r.out[head.size()], c.separator) << c.env << ": " << r.out;
  }
}

TEST_F(Qovarun, ExitStatusAndTheBotsDatabase) {
  Write(
      "ok.pas",
      "program ok;\nbegin\n  sql('CREATE TABLE t (n INTEGER)');\n  sql('INSERT INTO t VALUES (7)');\nend.\n");
  Write("read.pas", "program r;\nbegin\n  Writeln(getsql('SELECT n FROM t'));\nend.\n");
  Write("bad.pas", "program bad\nbegin\n  Writeln('x');\nend.\n");
  Write("fails.pas", "program f;\nvar a: integer;\nbegin\n  a := 0;\n  a := 1 div a;\nend.\n");

  Result r = Run("--no-timing ok.pas read.pas");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "7\n");
  EXPECT_FALSE(Read("base.db").empty());

  r = Run("--no-timing bad.pas ok.pas");
  EXPECT_EQ(r.status, 1);
  // Compiler messages and run-time errors name the script, the line and the column.
  EXPECT_TRUE(r.out.starts_with("При выполнении скрипта bad.pasвозникала Ошибка: \nbad.pas:2:1: [Error] : ")) << r.out;

  r = Run("--no-timing fails.pas");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out.starts_with("При выполнении скрипта fails.pasвозникала ошибка [Runtime Error] : divide by Zero"))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("\n  fails.pas:5:3: a := 1 div a;\n")) << r.out;

  // The window's lines, as the script cases compare them.
  r = Run("--no-timing --window-lines bad.pas");
  EXPECT_TRUE(r.out.starts_with("При выполнении скрипта bad.pasвозникала Ошибка: \n[Error] : ")) << r.out;

  r = Run("missing.pas");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.pas"), std::string::npos);

  for (const char* usage :
       {"", "--bogus x.pas", "--event", "--event-hex 0G x.pas", "--event a --event-hex 00 x.pas",
        "--timeout x.pas", "--timeout -1 x.pas", "--memory 1.5 x.pas"}) {
    r = Run(usage);
    EXPECT_EQ(r.status, 2) << usage;
    EXPECT_FALSE(r.err.empty()) << usage;
  }
  r = Run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: qovarun"), std::string::npos);
}

TEST_F(Qovarun, BudgetsStopARunawayScriptAndTheNextOneRuns) {
  Write("loop.pas", "program l;\nbegin\n  while true do ;\nend.\n");
  Write("big.pas",
        "program b;\nvar s: string;\nbegin\n  SetLength(s, 100000000);\n  Writeln('big');\nend.\n");
  Write("next.pas", "program n;\nbegin\n  Writeln('next');\nend.\n");

  Result r = Run("--no-timing --timeout 1 loop.pas next.pas");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Скрипт loop.pas остановлен: превышен лимит времени выполнения, 1 сек\nnext\n");

  // The limit reaches into the database: a statement that would never end is cut short with it.
  Write("query.pas",
        "program q;\nbegin\n  getsql('WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
        "SELECT count(*) FROM c');\nend.\n");
  r = Run("--no-timing --timeout 1 query.pas next.pas");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("******************\n"
                              "Скрипт query.pas остановлен: превышен лимит времени выполнения, 1 сек\nnext\n"))
      << r.out;

  r = Run("--no-timing --memory 50 big.pas next.pas");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out.starts_with("При выполнении скрипта big.pasвозникала ошибка [Runtime Error] : Out Of Memory"))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("\nnext\n")) << r.out;

  r = Run("--no-timing big.pas");  // within the default 512 MB
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "big\n");
}

TEST_F(Qovarun, SendsCommandsToAServer) {
  // A UDP socket of the test's own stands in for the chat server; the datagram waits in its buffer.
  const int server = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const timeval timeout{10, 0};
  setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  Write("m.pas", "program m;\nbegin\n  ChanalList;\n  Creatchanel(2, 'x');\nend.\n");
  const Result r =
      Run("--no-timing --server 127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + " m.pas");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const std::string& expected :
       {std::string("\x44\0\0\0\x01\0\0\0", 8), std::string("\x43\0\0\0\x02\0\0\0\x01\0\0\0x", 13)}) {
    char buffer[64];
    const ssize_t got = recv(server, buffer, sizeof buffer, 0);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), expected);
  }
  close(server);
}

}  // namespace
}  // namespace qova
