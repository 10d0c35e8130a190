// The bot program end to end: started headless on a folder of its own, talked to over loopback, stopped
// with SIGTERM, as an operator runs it on a server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "host/chat_commands.h"
#include "tests/host/loopback_peer.h"

namespace qova {
namespace {

using Peer = test::LoopbackPeer;

class QovabotTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    port_ = Peer::FreePort();
    Write("vedIriver.ini", "[main]\r\nport=" + std::to_string(port_) + "\r\n");
  }
  void TearDown() override {
    if (bot_.state() != QProcess::NotRunning) {
      bot_.kill();
      bot_.waitForFinished();
    }
  }

  std::string Path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    const QString path = QString::fromStdString(Path(name));
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Script(const std::string& name, const std::string& body) const {
    Write("Scripts/" + name, "program p;\r\nbegin\r\n" + body + "\r\nend.\r\n");
  }

  // `journal`: standard output is taken for the journal's stream (JOURNAL_STREAM names its file).
  void Start(const QStringList& extra = {}, bool journal = false) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("JOURNAL_STREAM");
    // Into a file, so that a bot with much to say never waits for the test to read.
    Write("stdout.txt", "");
    if (journal) {
      struct stat info {};
      ASSERT_EQ(stat(Path("stdout.txt").c_str(), &info), 0);
      env.insert("JOURNAL_STREAM", QString("%1:%2").arg(info.st_dev).arg(info.st_ino));
    }
    bot_.setProcessEnvironment(env);
    bot_.setStandardOutputFile(dir_.filePath("stdout.txt"));
    bot_.setStandardErrorFile(dir_.filePath("stderr.txt"));
    bot_.start(QOVABOT_PATH, QStringList{"--headless", "--dir", dir_.path()} + extra);
    ASSERT_TRUE(bot_.waitForStarted());
  }
  void Signal(int number) const { kill(static_cast<pid_t>(bot_.processId()), number); }
  // Waits until standard output holds `text`; everything read so far stays in out_.
  bool WaitFor(const std::string& text, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while ((out_ = Read("stdout.txt")).find(text) == std::string::npos) {
      if (clock.elapsed() > milliseconds) return false;
      bot_.waitForFinished(50);
    }
    return true;
  }
  int Stop() {
    kill(static_cast<pid_t>(bot_.processId()), SIGTERM);
    EXPECT_TRUE(bot_.waitForFinished(10000));
    out_ = Read("stdout.txt");
    return bot_.exitStatus() == QProcess::NormalExit ? bot_.exitCode() : -1;
  }

  QTemporaryDir dir_;
  std::uint16_t port_ = 0;
  QProcess bot_;
  std::string out_;
};

TEST_F(QovabotTest, ServesTheChatServerThenClosesOnSigterm) {
  Write("Scripts/Scripts.list", "b.pas\r\nA.pas\r\nc_missing.pas\r\nd.pas\r\n../outside.pas\r\n");
  Script("A.pas", "Writeln('A ' + DataReceived); if DataReceived = 'ping' then mes('main', 'pong');");
  Script("b.pas", "Writeln('B ' + DataReceived);");
  Script("d.pas", "Writeln('D ' + DataReceived);");
  Start();
  ASSERT_TRUE(WaitFor("c_missing.pas")) << out_;
  // Sorted without regard to case; the unreadable script ends the event's loop; the outsider is refused.
  EXPECT_LT(out_.find("A onStart"), out_.find("B onStart"));
  EXPECT_NE(out_.find("c_missing.pas"), std::string::npos);
  EXPECT_EQ(out_.find("D onStart"), std::string::npos);
  EXPECT_NE(out_.find("../outside.pas"), std::string::npos);

  Peer server, stranger;
  server.SendTo(port_, "ping");
  EXPECT_EQ(server.Receive(3000), chat::Build("mes", {"main", "pong"}));
  ASSERT_TRUE(WaitFor("B ping")) << out_;
  EXPECT_NE(out_.find(": Бот готов к работе на IP127.0.0.1, порт"), std::string::npos);
  // A second sender's datagram is an event like any other, but the answers still go to the first.
  stranger.SendTo(port_, "ping");
  EXPECT_EQ(server.Receive(3000), chat::Build("mes", {"main", "pong"}));
  EXPECT_FALSE(stranger.Receive(300).has_value());

  // The first onSecond comes a second after the start; a loaded machine may add to that.
  EXPECT_TRUE(WaitFor("A onSecond", 3500)) << out_;

  EXPECT_EQ(Stop(), 0);
  EXPECT_NE(out_.find("A onClose"), std::string::npos);
  // The refused name stays in the file, for the operator to mend.
  EXPECT_EQ(Read("Scripts/Scripts.list"), "A.pas\r\nb.pas\r\nc_missing.pas\r\nd.pas\r\n../outside.pas\r\n");
  EXPECT_EQ(Read("vedIriver.ini"), "[main]\r\nport=" + std::to_string(port_) + "\r\nskin=BlueGlass\r\n");
}

// With the chat server named and the port bound to one address, a stranger's datagrams run nothing and
// get nothing, and are logged once; the server is answered as before.
TEST_F(QovabotTest, ANamedServerIsTheOnlySenderHeard) {
  // Written as some editors do: a byte-order mark and CR line ends.
  const std::string ini =
      "\xEF\xBB\xBF[main]\rport=" + std::to_string(port_) + "\rserver=127.0.0.2\rlisten=127.0.0.1\r";
  Write("vedIriver.ini", ini);
  Write("Scripts/Scripts.list", "a.pas\r\n");
  Script("a.pas", "Writeln('A ' + DataReceived); if DataReceived = 'ping' then mes('main', 'pong');");
  Start();
  ASSERT_TRUE(WaitFor("A onStart")) << out_;

  Peer stranger("127.0.0.1"), server("127.0.0.2"), elsewhere("127.0.0.3");
  stranger.SendTo(port_, "ping");
  stranger.SendTo(port_, "ping");
  ASSERT_TRUE(WaitFor("Датаграмма от 127.0.0.1:" + std::to_string(stranger.port()) + " отброшена")) << out_;
  EXPECT_FALSE(stranger.Receive(300).has_value());
  // Bound to 127.0.0.1 only: the same port on another address is nobody's.
  server.SendTo(port_, "ping", "127.0.0.3");
  server.SendTo(port_, "ping");
  EXPECT_EQ(server.Receive(3000), chat::Build("mes", {"main", "pong"}));
  ASSERT_TRUE(WaitFor("A ping")) << out_;
  EXPECT_NE(out_.find("Бот готов к работе на IP127.0.0.2, порт"), std::string::npos) << out_;
  // A payload cannot forge a log line nor drive the terminal: one line, its control characters escaped.
  server.SendTo(port_, "x\n12.12.2026 10:00:00: \xC1\xEE\xF2 \x1B[2J");
  ASSERT_TRUE(WaitFor("A x\\n12.12.2026 10:00:00: Бот \\x1B[2J\n")) << out_;
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(out_.find("A ping"), out_.rfind("A ping")) << out_;  // the server's one event only
  std::size_t drops = 0;
  for (std::size_t at = out_.find("отброшена"); at != std::string::npos; at = out_.find("отброшена", at + 1))
    ++drops;
  EXPECT_EQ(drops, 1u) << out_;
  EXPECT_EQ(Read("vedIriver.ini"), ini + "skin=BlueGlass\r");  // one [main], as it was written
}

TEST_F(QovabotTest, MissingListsStillLeaveABotThatAnswers) {
  Start();
  ASSERT_TRUE(WaitFor("SkinList.txt")) << out_;
  EXPECT_NE(out_.find("Scripts/Scripts.list"), std::string::npos);
  // Nothing shows when the port is open, so the datagram is repeated until it is taken.
  Peer server;
  bool answered = false;
  for (int i = 0; i < 25 && !answered; ++i) {
    server.SendTo(port_, "hello");
    answered = WaitFor("Бот готов к работе на IP127.0.0.1", 200);
  }
  EXPECT_TRUE(answered) << out_;
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(Read("Scripts/Scripts.list"), "");  // the folder is made so that the list can be kept
}

// Peak resident memory of a running process, in kB.
long PeakResidentKb(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST_F(QovabotTest, AFloodOfRandomDatagramsLeavesTheBotUpAndAnswering) {
  Write("Scripts/Scripts.list", "parse.pas\r\n");
  // Picks every datagram apart by its blanks, as a chat script does; answers only "ping".
  Write("Scripts/parse.pas",
        "program parse;\r\n"
        "var d, part: string; i, words: integer;\r\n"
        "begin\r\n"
        "  d := DataReceived; part := ''; words := 0;\r\n"
        "  for i := 1 to Length(d) do\r\n"
        "    if d[i] = ' ' then begin if part <> '' then words := words + 1; part := ''; end\r\n"
        "    else part := part + d[i];\r\n"
        "  if d = 'ping' then mes('main', 'pong ' + IntToStr(words));\r\n"
        "end.\r\n");
  Start();
  Peer server;
  bool up = false;
  for (int i = 0; i < 25 && !up; ++i) {
    server.SendTo(port_, "ping");
    up = server.Receive(200).has_value();
  }
  ASSERT_TRUE(up) << Read("stdout.txt");
#ifdef __SANITIZE_ADDRESS__
  constexpr int kDatagrams = 5000;
#else
  constexpr int kDatagrams = 100000;
#endif
  std::mt19937 random(7);
  std::string payload;
  for (int i = 0; i < kDatagrams; ++i) {
    payload.resize(random() % 1500);
    for (char& c : payload) c = static_cast<char>(random());
    server.SendTo(port_, payload);
    if (i % 256 == 0) usleep(1000);  // a busy server, not a denial of service: the kernel still drops some
  }
  // Whatever was dropped, the bot is up and answers the next ping correctly.
  bool answered = false;
  for (int i = 0; i < 100 && !answered; ++i) {
    server.SendTo(port_, "ping");
    const auto reply = server.Receive(300);
    answered = reply == chat::Build("mes", {"main", "pong 0"});
  }
  EXPECT_TRUE(answered);
  const long peakKb = PeakResidentKb(bot_.processId());
  std::cout << "[ flood    ] " << kDatagrams << " datagrams; peak resident memory " << peakKb << " kB\n";
  EXPECT_GT(peakKb, 0);
  EXPECT_LT(peakKb, 512 * 1024);
  EXPECT_EQ(Stop(), 0);
}

TEST_F(QovabotTest, AListEditedOnDiskIsTakenByWatchingAndBySighupAndSurvivesClosing) {
  Write("Scripts/Scripts.list", "a.pas\r\n");
  for (const char* name : {"a", "b", "c"})
    Script(std::string(name) + ".pas", std::string("Writeln('") + name + " ' + DataReceived);");
  Start();
  ASSERT_TRUE(WaitFor("a onStart")) << out_;

  Write("Scripts/Scripts.list", "a.pas\r\nb.pas\r\n");
  ASSERT_TRUE(WaitFor("Перечитано (файлы изменены): список скриптов: 2")) << out_;
  EXPECT_TRUE(WaitFor("b onSecond", 3000)) << out_;

  // SIGHUP reads both files whether or not they changed; the watcher then finds nothing new to say.
  Write("Scripts/Scripts.list", "c.pas\r\n");
  Signal(SIGHUP);
  ASSERT_TRUE(WaitFor("Перечитано (SIGHUP): список скриптов: 1; настройки vedIriver.ini")) << out_;
  EXPECT_TRUE(WaitFor("c onSecond", 3000)) << out_;

  // An edit the watcher has not passed on yet when the bot closes is kept, not written over.
  Write("Scripts/Scripts.list", "C.pas\r\nb.pas\r\n");
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(Read("Scripts/Scripts.list"), "b.pas\r\nC.pas\r\n");
  EXPECT_NE(out_.find("b onClose"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("Перечитано (файлы изменены)", out_.find("SIGHUP")), std::string::npos) << out_;
}

TEST_F(QovabotTest, AChangedPortIsRebound) {
  Write("Scripts/Scripts.list", "a.pas\r\n");
  Script("a.pas", "if DataReceived = 'ping' then mes('main', 'pong');");
  Start();
  ASSERT_TRUE(WaitFor("порт UDP " + std::to_string(port_))) << out_;
  const std::uint16_t newPort = Peer::FreePort();
  Write("vedIriver.ini", "[main]\r\nport=" + std::to_string(newPort) + "\r\n");
  // The watcher lets an edited file settle before it reads it; on a loaded machine that takes a while,
  // and only a failing run waits the whole time.
  ASSERT_TRUE(WaitFor("порт " + std::to_string(port_) + " -> " + std::to_string(newPort), 20000)) << out_;
  Peer server;
  server.SendTo(newPort, "ping");
  EXPECT_EQ(server.Receive(10000), chat::Build("mes", {"main", "pong"}));
  server.SendTo(port_, "ping");
  EXPECT_FALSE(server.Receive(300).has_value());
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(Read("vedIriver.ini"), "[main]\r\nport=" + std::to_string(newPort) + "\r\nskin=BlueGlass\r\n");
}

TEST_F(QovabotTest, HeadlessLinesCarryTheirLevel) {
  Write("Scripts/Scripts.list", "bad.pas\r\ndiv.pas\r\ngood.pas\r\nsql.pas\r\n");
  Script("good.pas", "Writeln('said ' + DataReceived);");
  Script("sql.pas", "sql('NOT A STATEMENT');");
  Script("bad.pas", "x :=");
  Write("Scripts/div.pas", "program d;\r\nvar a: integer;\r\nbegin\r\n  a := 0;\r\n  a := 1 div a;\r\nend.\r\n");
  const struct {
    const char* name;
    QStringList args;
    std::string iniExtra;
    bool journal;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"journal, debug from the command line", {"--log-level", "debug"}, "loglevel=error\r\n", true,
       {"<6>qovabot 1.0.0: папка ", "<6>said onStart", "<3>При выполнении скрипта bad.pasвозникала Ошибка",
        "<3>bad.pas:3:1: [Error] : Unknown identifier 'x'", "<3>При выполнении скрипта div.pasвозникала ошибка",
        "<3>  div.pas:5:3: a := 1 div a;\n", "<7>Время выполнения скрипта good.pas", "<3>******ОШИБКА******\n"},
       {}},
      {"terminal, info by default", {}, "", false,
       {"info: said onStart", "error: При выполнении скрипта bad.pas"},
       {"Время выполнения", "<6>"}},
      {"errors only from the settings", {}, "loglevel=error\r\n", false,
       {"error: При выполнении скрипта bad.pas"},
       {"said onStart", "qovabot 1.0.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("vedIriver.ini", "[main]\r\nport=" + std::to_string(port_) + "\r\n" + c.iniExtra);
    Start(c.args, c.journal);
    ASSERT_TRUE(WaitFor("bad.pas")) << out_;
    EXPECT_TRUE(WaitFor("NOT A STATEMENT")) << out_;  // the last script of the start
    EXPECT_EQ(Stop(), 0);
    for (const std::string& text : c.present) EXPECT_NE(out_.find(text), std::string::npos) << text << '\n' << out_;
    for (const std::string& text : c.absent) EXPECT_EQ(out_.find(text), std::string::npos) << text << '\n' << out_;
    const std::regex line(c.journal ? "<[367]>.*" : "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (error|warning|info|debug): .*");
    std::istringstream lines(out_);
    for (std::string text; std::getline(lines, text);) EXPECT_TRUE(std::regex_match(text, line)) << text;
  }
}

TEST_F(QovabotTest, APortThatCannotBeOpenedEndsTheHeadlessBot) {
  const int taken = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  Write("Scripts/Scripts.list", "a.pas\r\n");
  Script("a.pas", "Writeln('ran ' + DataReceived);");
  Start();
  ASSERT_TRUE(bot_.waitForFinished(10000));
  close(taken);
  EXPECT_EQ(bot_.exitCode(), 1);
  EXPECT_NE(Read("stderr.txt").find("cannot open UDP port " + std::to_string(port_)), std::string::npos)
      << Read("stderr.txt");
  EXPECT_EQ(Read("stdout.txt").find("ran onStart"), std::string::npos);
  EXPECT_EQ(Read("Scripts/Scripts.list"), "a.pas\r\n");
}

// A script that no handler lets go: an endless loop whose finally block loops again, without a time limit.
constexpr const char* kEndless = "try while true do begin end; finally while true do begin end; end;";

TEST_F(QovabotTest, StopSignalsEndARunningScriptAndASecondOneSkipsTheOnCloseScripts) {
  Write("vedIriver.ini", "[main]\r\nport=" + std::to_string(port_) + "\r\nscripttimeout=0\r\n");
  Write("Scripts/Scripts.list", "a.pas\r\nb.pas\r\n");
  Script("a.pas",
         std::string("Writeln('a ' + DataReceived); if (DataReceived = 'onSecond') or (DataReceived = 'onClose') then ") +
             kEndless);
  Script("b.pas", "Writeln('b ' + DataReceived);");
  for (const int second : {0, SIGINT}) {
    SCOPED_TRACE(second ? "second signal" : "one signal");
    Start();
    ASSERT_TRUE(WaitFor("a onSecond", 5000)) << out_;
    QElapsedTimer clock;
    clock.start();
    Signal(SIGTERM);
    if (second) {
      ASSERT_TRUE(WaitFor("a onClose", 5000)) << out_;
      Signal(second);
    } else {
      // The onClose run of a.pas loops too: only a second signal ends it.
      ASSERT_TRUE(WaitFor("a onClose", 5000)) << out_;
      EXPECT_FALSE(bot_.waitForFinished(500));
      Signal(SIGTERM);
    }
    ASSERT_TRUE(bot_.waitForFinished(5000));
    EXPECT_LT(clock.elapsed(), 5000);
    out_ = Read("stdout.txt");
    EXPECT_EQ(bot_.exitCode(), 0);
    EXPECT_NE(out_.find("Скрипт a.pas остановлен: бот закрывается"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("b onClose"), std::string::npos) << out_;
    EXPECT_EQ(Read("Scripts/Scripts.list"), "a.pas\r\nb.pas\r\n");
  }
}

TEST_F(QovabotTest, OneStopSignalLetsTheOnCloseScriptsRun) {
  Write("vedIriver.ini", "[main]\r\nport=" + std::to_string(port_) + "\r\nscripttimeout=0\r\n");
  Write("Scripts/Scripts.list", "a.pas\r\nb.pas\r\n");
  Script("a.pas", std::string("Writeln('a ' + DataReceived); if DataReceived = 'onSecond' then ") + kEndless);
  Script("b.pas", "Writeln('b ' + DataReceived);");
  Start();
  ASSERT_TRUE(WaitFor("a onSecond", 5000)) << out_;
  EXPECT_EQ(Stop(), 0);
  EXPECT_NE(out_.find("a onClose"), std::string::npos) << out_;
  EXPECT_NE(out_.find("b onClose"), std::string::npos) << out_;
}

// A statement that would never end, with no time limit: SIGTERM cuts it short, the bot closes within
// seconds, and the lists are saved.
TEST_F(QovabotTest, AStopSignalEndsAStatementThatWouldNeverEnd) {
  Write("vedIriver.ini", "[main]\r\nport=" + std::to_string(port_) + "\r\nscripttimeout=0\r\n");
  Write("Scripts/Scripts.list", "a.pas\r\nb.pas\r\n");
  Script("a.pas",
         "Writeln('a ' + DataReceived); if DataReceived = 'onSecond' then getsql('WITH RECURSIVE c(x) AS "
         "(SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c');");
  Script("b.pas", "Writeln('b ' + DataReceived);");
  Start();
  ASSERT_TRUE(WaitFor("a onSecond", 5000)) << out_;
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(Stop(), 0);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_NE(out_.find("******ОШИБКА get запроса******"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Скрипт a.pas остановлен: бот закрывается"), std::string::npos) << out_;
  EXPECT_NE(out_.find("b onClose"), std::string::npos) << out_;
  EXPECT_EQ(Read("Scripts/Scripts.list"), "a.pas\r\nb.pas\r\n");
}

}  // namespace
}  // namespace qova
