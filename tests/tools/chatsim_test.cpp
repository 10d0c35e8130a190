// chatsim reads back what the bot's builders write, survives datagrams it cannot read, and talks over a
// real loopback socket as a chat server would.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/chat_commands.h"
#include "tools/chatsim/command_decoder.h"
#include "tools/common/hex_bytes.h"

namespace {

namespace fs = std::filesystem;
using qova::chatsim::DecodeCommand;
using qova::chatsim::DecodedCommand;
using qova::chatsim::DescribeCommand;

// A field as "name=value" with texts raw, so that expectations can be written without escaping rules.
std::string Fields(const DecodedCommand& c) {
  std::string s;
  for (const auto& f : c.fields) {
    if (!s.empty()) s += ' ';
    // Texts go in raw, so a NUL or a space inside one is compared byte for byte; numbers are
    // written signed.
    s += f.name + '=' + (f.isText ? f.text : std::to_string(f.number));
  }
  return s;
}

// Distinct texts for the arguments of a command, by position.
const char* const kArgumentTexts[] = {"zero", "one", "two", "three", "four", "five", "six", "seven"};

// Each datagram is built with the bot's own chat::Build, and the decoder must give back the
// command name and every field in datagram order. The newChanal case comes back under the first
// row of its code, as Creatchanel with tipe 1.
TEST(ChatsimDecoder, ReadsBackEveryCommandTheBotBuilds) {
  namespace chat = qova::chat;
  // 300 bytes, so the length of this text needs more than its lowest byte.
  const std::string longName(300, 'c');
  const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in CP1251
  struct Case {
    std::string datagram;
    const char* name;
    std::string fields;
  } cases[] = {
      {chat::Build("mes", {"main", "hi"}), "mes", "ch=main text=hi"},
      {chat::Build("mes", {"", ""}), "mes", "ch= text="},
      {chat::Build("mes", {longName, cyrillic}), "mes", "ch=" + longName + " text=" + cyrillic},
      {chat::Build("mes2", {"ch", std::string("a\0b", 3)}), "mes2", "ch=ch text=" + std::string("a\0b", 3)},
      {chat::Build("ban", {"u", "c", "r", 1, 2, 3, 60}), "ban", "ogran=1 identif=2 anonim=3 min=60 usr=u ch=c text_=r"},
      {chat::Build("ban", {"u", "c", "", -1, 0, 0, 0}), "ban", "ogran=-1 identif=0 anonim=0 min=0 usr=u ch=c text_="},
      {chat::Build("tema", {"main", "topic"}), "tema", "ch=main text=topic"},
      {chat::Build("priv", {"u1", "psst"}), "priv", "ch=u1 text=psst"},
      {chat::Build("privat", {"bob", "10.0.0.1", "hey"}), "privat", "usr=bob ip=10.0.0.1 text=hey"},
      {chat::Build("exitpriv", {"bob", "10.0.0.1"}), "exitpriv", "usr=bob ip=10.0.0.1"},
      {chat::Build("Creatchanel", {2, "x"}), "Creatchanel", "tipe=2 usr=x"},
      {chat::Build("newChanal", {"room"}), "Creatchanel", "tipe=1 usr=room"},
      {chat::Build("ChanalList", {}), "ChanalList", ""},
  };
  for (const Case& c : cases) {
    const DecodedCommand d = DecodeCommand(c.datagram);
    EXPECT_TRUE(d.ok()) << c.name << ": " << d.problem;
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(Fields(d), c.fields) << c.name;

    // Every shorter piece of a valid command is reported, never read past its end.
    for (std::size_t n = 0; n < c.datagram.size(); ++n) {
      // n runs from 0 to one short of the whole, so every proper prefix, the empty one included,
      // is decoded.
      const DecodedCommand cut = DecodeCommand(std::string_view(c.datagram).substr(0, n));
      // A ban cut inside its reason is still a whole ban with a shorter reason.
      if (d.name == "ban" && n >= c.datagram.size() - d.Field("text_")->text.size()) continue;
      // Any other prefix must fail, which shows that each length is checked against what is left.
      EXPECT_FALSE(cut.ok()) << c.name << " cut to " << n << " bytes";
    }
  }
}

// Every row of the bot's chat commands, a new one included, reads back as the call that sent it.
TEST(ChatsimDecoder, ReadsBackEveryRowOfTheCommandTable) {
  namespace chat = qova::chat;
  // Walks chat::kCommands itself, so a row added there is tested with no new case. An int argument
  // gets its index as value and a text gets kArgumentTexts at its index, so each field can be
  // traced to its argument.
  for (const chat::Command& command : chat::kCommands) {
    std::vector<chat::Argument> arguments;
    for (std::size_t i = 0; i < command.ArgumentCount(); ++i) {
      if (command.ArgumentKind(i) == chat::FieldKind::kInt)
        arguments.emplace_back(static_cast<std::int32_t>(i));
      else
        arguments.emplace_back(kArgumentTexts[i]);
    }
    const DecodedCommand d = DecodeCommand(chat::Build(command, arguments));
    ASSERT_TRUE(d.ok()) << command.name << ": " << d.problem;
    // A row whose code is shared is accepted when the decoder names it either as the first row of
    // the code or in alsoSentBy.
    const bool named = d.name == command.name ||
                       std::find(d.alsoSentBy.begin(), d.alsoSentBy.end(), command.name) != d.alsoSentBy.end();
    EXPECT_TRUE(named) << command.name << " read as " << d.name;
    // Fields are compared only when the datagram was read as this very row; a later row of a
    // shared code was only matched by name above.
    if (d.name != command.name) continue;
    std::size_t shown = 0;
    for (const chat::Field& field : command) {
      // The decoder checks fixed fields against their constant and does not report them, so they
      // are skipped and left out of the count.
      if (field.kind == chat::FieldKind::kFixed) continue;
      const auto* read = d.Field(field.name);
      ASSERT_NE(read, nullptr) << command.name << "." << field.name;
      // field.argument is the index of the call argument the field carries. The value expected is
      // that index for a number, and kArgumentTexts at that index for a text.
      if (field.kind == chat::FieldKind::kInt)
        EXPECT_EQ(read->number, static_cast<std::int32_t>(field.argument)) << command.name << "." << field.name;
      else
        EXPECT_EQ(read->text, kArgumentTexts[field.argument]) << command.name << "." << field.name;
      ++shown;
    }
    // No field may be reported beyond those of the row.
    EXPECT_EQ(d.fields.size(), shown) << command.name;
  }
}

// Each case pairs bytes the decoder cannot read with the exact line DescribeCommand prints. With
// no name known the problem stands alone; otherwise "malformed" and the name come first.
TEST(ChatsimDecoder, DescribesWhatItCannotRead) {
  struct Case {
    std::string datagram;
    const char* line;
  } cases[] = {
      {"", "malformed: shorter than a command code (0 bytes)"},
      {std::string("\x32\x00\x00", 3), "malformed: shorter than a command code (3 bytes)"},
      {std::string("\x63\x00\x00\x00", 4), "unknown command code 99"},
      {std::string("\xFF\xFF\xFF\xFF", 4), "unknown command code 4294967295"},
      {std::string("\x32\x00\x00\x00\xFF\xFF\xFF\xFF"
                   "ab",
                   10),
       "malformed mes: length of ch (4294967295) runs past the end"},
      {qova::chat::Build("mes", {"a", "b"}) + "zz", "malformed mes: 2 bytes left over after the last field"},
      {std::string("\x44\x00\x00\x00\x02\x00\x00\x00", 8),
       "malformed ChanalList: expected 1 at offset 4, found 2"},
      {std::string("\x34\x00\x00\x00", 4) + std::string(16, '\0') +
           std::string("\0\0\0\0\0\0\0\0\x01\0\0\0", 12),
       "malformed ban: expected 255 at offset 28, found 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeCommand(DecodeCommand(c.datagram)), c.line);
}

// Texts are converted from CP1251 to UTF-8 and quoted. Quote and backslash are escaped, and
// control bytes become \xNN, so the carriage return, line feed and escape byte appear as text. A
// command shared with another row names that row in parentheses, and a command with no fields is
// just its name.
TEST(ChatsimDecoder, ShowsTextsSafelyInUtf8) {
  EXPECT_EQ(DescribeCommand(DecodeCommand(qova::chat::Build("mes", {"\xE3\xEB", "say \"hi\"\\\r\n\x1B[2J"}))),
            "mes ch=\"\xD0\xB3\xD0\xBB\" text=\"say \\\"hi\\\"\\\\\\x0D\\x0A\\x1B[2J\"");
  EXPECT_EQ(DescribeCommand(DecodeCommand(qova::chat::Build("newChanal", {"r"}))),
            "Creatchanel tipe=1 usr=\"r\" (or newChanal)");
  EXPECT_EQ(DescribeCommand(DecodeCommand(qova::chat::Build("ChanalList", {}))), "ChanalList");
}

// Pairs of digits in either case, split by spaces or tabs, are accepted; an odd digit or a 0x
// prefix is refused. HexBytes writes upper case with single spaces.
TEST(ChatsimDecoder, HexBothWays) {
  std::string bytes;
  EXPECT_TRUE(qova::ParseHexBytes("32 00 ff\t0A", bytes));
  EXPECT_EQ(bytes, std::string("\x32\x00\xFF\x0A", 4));
  EXPECT_EQ(qova::chatsim::HexBytes(bytes), "32 00 FF 0A");
  EXPECT_TRUE(qova::ParseHexBytes("", bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(qova::ParseHexBytes("3", bytes));
  EXPECT_FALSE(qova::ParseHexBytes("0x32", bytes));
}

// The test plays the bot: a loopback socket that receives chatsim's datagrams and answers them.
class ChatsimProgram : public ::testing::Test {
 protected:
  // A directory per process and test keeps runs apart. The bot's socket binds loopback port 0 so
  // the system picks a free port, and getsockname reads that port back for chatsim's --bot option.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("chatsim_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    bot_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(bot_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(bot_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t size = sizeof a;
    ::getsockname(bot_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
  }
  // Joining first lets chatsim finish before its files and the socket are removed.
  void TearDown() override {
    if (runner_.joinable()) runner_.join();
    ::close(bot_);
    fs::remove_all(dir_);
  }

  // Starts chatsim in the background with standard input from `input`.
  void Start(const std::string& args, const std::string& input = "") {
    // All three streams of chatsim go through files in dir_; Output reads them back once chatsim
    // has exited.
    std::ofstream(dir_ / "stdin", std::ios::binary) << input;
    // With --port 0 chatsim takes any free port; the program path and the file names are
    // single-quoted for the shell.
    const std::string command = std::string("'") + CHATSIM_PATH +
                                "' --port 0 --bot 127.0.0.1:" + std::to_string(port_) + ' ' + args + " <'" +
                                (dir_ / "stdin").string() + "' >'" + (dir_ / "stdout").string() + "' 2>'" +
                                (dir_ / "stderr").string() + "'";
    // std::system blocks until chatsim exits, so it runs on a thread while the test receives and
    // replies. status_ is read only after the join in Finish.
    runner_ = std::thread([this, command] {
      const int raw = std::system(command.c_str());
      // A chatsim ended by a signal gives -1.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    });
  }

  // The next datagram chatsim sent, with its sender; empty with a failure after five seconds.
  std::string Receive(sockaddr_in& from) {
    // Waits at most 5000 ms, so a silent chatsim fails the test instead of hanging it.
    pollfd fd{bot_, POLLIN, 0};
    if (::poll(&fd, 1, 5000) != 1) {
      ADD_FAILURE() << "no datagram from chatsim";
      return {};
    }
    // 65536 bytes holds any UDP datagram. The buffer is then cut to the length received, and to
    // empty on an error.
    std::string buffer(65536, '\0');
    socklen_t size = sizeof from;
    const ssize_t n =
        ::recvfrom(bot_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
    buffer.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return buffer;
  }

  // Sends to the address Receive reported, which is the port chatsim sends from.
  void Reply(const std::string& datagram, const sockaddr_in& to) {
    ::sendto(bot_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

  // Only after Start; waits for chatsim to exit and gives its status.
  int Finish() {
    runner_.join();
    return status_;
  }

  std::string Output(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  int bot_ = -1;
  unsigned short port_ = 0;
  std::thread runner_;
  int status_ = -1;
};

// One argument typed in UTF-8 and one given as hex are sent. Then a valid mes reply and a one-byte
// reply come back, and chatsim must show both; with --count 2 it exits 0 once both have arrived.
TEST_F(ChatsimProgram, SendsArgumentsAndShowsReplies) {
  Start("--count 2 --wait 5 'привет бот' --hex '00 FF 0a'");
  sockaddr_in from{};
  EXPECT_EQ(Receive(from), "\xEF\xF0\xE8\xE2\xE5\xF2 \xE1\xEE\xF2");  // UTF-8 typed, CP1251 sent
  EXPECT_EQ(Receive(from), std::string("\x00\xFF\x0A", 3));
  Reply(qova::chat::Build("mes", {"main", "\xEF\xF0\xE8\xE2\xE5\xF2"}), from);
  // One byte is too short for a command code.
  Reply("\x07", from);
  EXPECT_EQ(Finish(), 0) << Output("stderr");

  const std::string out = Output("stdout");
  // Each reply is shown decoded on one line and as indented hex on the next.
  EXPECT_NE(out.find(" mes ch=\"main\" text=\"привет\"\n"
                     "   32 00 00 00 04 00 00 00 6D 61 69 6E 06 00 00 00 EF F0 E8 E2 E5 F2\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" malformed: shorter than a command code (1 bytes)\n   07\n"), std::string::npos) << out;
  // The port it sends from is the one it names, so an operator can tell the bot where it is.
  EXPECT_NE(Output("stderr").find("chatsim: port " + std::to_string(ntohs(from.sin_port))),
            std::string::npos);
}

TEST_F(ChatsimProgram, SendsOneDatagramPerLineOfInput) {
  // CR LF and LF both end a line, an empty line still sends an empty datagram, and the last line
  // needs no newline.
  Start("--wait 0", "first\r\n\nlast without newline");
  sockaddr_in from{};
  EXPECT_EQ(Receive(from), "first");
  EXPECT_EQ(Receive(from), "");
  EXPECT_EQ(Receive(from), "last without newline");
  EXPECT_EQ(Finish(), 0) << Output("stderr");
}

// One reply is expected and none is sent within 0.2 seconds, so chatsim exits 1 and says how many
// arrived.
TEST_F(ChatsimProgram, FailsWhenRepliesDoNotArrive) {
  Start("--count 1 --wait 0.2 ping");
  sockaddr_in from{};
  EXPECT_EQ(Receive(from), "ping");
  EXPECT_EQ(Finish(), 1);
  EXPECT_NE(Output("stderr").find("0 of 1 replies arrived"), std::string::npos) << Output("stderr");
}

TEST_F(ChatsimProgram, DecodesHexLinesWithoutTheNetwork) {
  // What qovarun writes to standard error, with a line that is no datagram in between.
  std::ofstream(dir_ / "in") << "-> 44 00 00 00 01 00 00 00\nqovarun: something else\n\n63 00 00 00\r\n";
  // --decode reads hex lines with no socket. A line after "-> " is decoded without that prefix, a
  // line that is not hex passes through unchanged (the empty one too), and CR LF is accepted.
  const std::string command = std::string("'") + CHATSIM_PATH + "' --decode <'" + (dir_ / "in").string() +
                              "' >'" + (dir_ / "stdout").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(Output("stdout"), "ChanalList\nqovarun: something else\n\nunknown command code 99\n");
}

// Bad values, an option missing its value, an unknown option, and --decode together with --hex all
// exit 2.
TEST(ChatsimUsage, HelpAndErrors) {
  const auto run = [](const std::string& args) {
    const int raw = std::system((std::string("'") + CHATSIM_PATH + "' " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(run("--help"), 0);
  // No standard input at all is an empty input, not a socket read as one (which would never end).
  const int raw = std::system(
      (std::string("timeout 10 '") + CHATSIM_PATH + "' --port 0 --bot 127.0.0.1:9 --wait 0 <&- >/dev/null 2>&1")
          .c_str());
  // <&- closes standard input. timeout 10 turns a hang into a failure, because timeout's own
  // status on expiry is not 0.
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
  for (const char* bad : {"--bot nowhere", "--bot host:0", "--port 70000", "--wait -1", "--count", "--hex 0",
                          "--frobnicate", "--decode --hex 00"})
    EXPECT_EQ(run(bad), 2) << bad;
}

}  // namespace
