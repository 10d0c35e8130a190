// The settings file: what the bot reads from it, and what closing writes back without losing the rest.
#include "host/app/bot_settings.h"

#include <gtest/gtest.h>

#include "host/app/chat_server.h"
#include "host/ini_file.h"

namespace qova {
namespace {

// Each row pairs raw ini text with the port and skin Read must give; 16780 and BlueGlass come back
// for a missing or unusable value. Section and key names match in any case. For example, 70000 is
// 65536 + 4464, so its low 16 bits give 4464, and -1 gives 65535; "$10" is read as hex 16.
TEST(BotSettings, PortAndSkinAsAPersonMayHaveWrittenThem) {
  const struct {
    const char* ini;
    std::uint16_t port;
    const char* skin;
  } cases[] = {
      {"", 16780, "BlueGlass"},
      {"[main]\nport=17000\n", 17000, "BlueGlass"},
      {"[MAIN]\nPort = 70000\nSKIN=Graphite\n", 4464, "Graphite"},  // low 16 bits
      {"[main]\nport=-1\n", 65535, "BlueGlass"},
      {"[main]\nport=$10\n", 16, "BlueGlass"},
      {"[main]\nport=12ab\n", 16780, "BlueGlass"},
      {"[main]\nport=99999999999\n", 16780, "BlueGlass"},  // not a 32-bit number
      {"[main]\nport=\n", 16780, "BlueGlass"},
      {"[other]\nport=1\n", 16780, "BlueGlass"},
      {"\xEF\xBB\xBF[main]\r\nport=17000\r\n", 17000, "BlueGlass"},  // a byte-order mark
      {"[main]\rport=17000\rskin=Graphite\r", 17000, "Graphite"},    // CR line ends
  };
  for (const auto& c : cases) {
    const BotSettings s = BotSettings::Read(IniFile::Parse(c.ini));
    EXPECT_EQ(s.port, c.port) << c.ini;
    EXPECT_EQ(s.skin, c.skin) << c.ini;
  }
  // A compile cache of 0 is kept as given, while a negative size falls back to 64.
  EXPECT_EQ(BotSettings::Read(IniFile::Parse("[main]\ncompilecache=0\n")).compileCacheMb, 0u);
  EXPECT_EQ(BotSettings::Read(IniFile::Parse("[main]\ncompilecache=-5\n")).compileCacheMb, 64u);
  const BotSettings budgets =
      BotSettings::Read(IniFile::Parse("[main]\nscripttimeout=0\nScriptMemory=100\n"));
  EXPECT_EQ(budgets.scriptTimeoutSeconds, 0u);
  EXPECT_EQ(budgets.scriptMemoryMb, 100u);
  // A non-number or a negative value gives the defaults, 10 seconds and 512 MB.
  const BotSettings defaults =
      BotSettings::Read(IniFile::Parse("[main]\nscripttimeout=x\nscriptmemory=-1\n"));
  EXPECT_EQ(defaults.scriptTimeoutSeconds, 10u);
  EXPECT_EQ(defaults.scriptMemoryMb, 512u);
  const BotSettings reading = BotSettings::Read(IniFile::Parse("[main]\nscriptencoding=UTF-8\nloglevel=debug\n"));
  EXPECT_EQ(reading.scriptEncoding, ScriptEncoding::Utf8);
  EXPECT_EQ(reading.logLevel, "debug");
  // An encoding name that Read does not know gives Auto.
  EXPECT_EQ(BotSettings::Read(IniFile::Parse("[main]\nscriptencoding=koi8\n")).scriptEncoding, ScriptEncoding::Auto);
}

// WithMainSettings rewrites port and skin where [main] already has them, under lower-case names
// and in their old places. It appends the missing ones at the end of [main], before any blank
// line. If there is no [main], it adds one at the end after a blank line. The file's own line ends
// are used, and CR LF when the text is empty.
TEST(BotSettings, WritingKeepsEverythingElse) {
  BotSettings s;
  s.port = 4464;
  s.skin = "Daylight";
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"", "[main]\r\nport=4464\r\nskin=Daylight\r\n"},
      {"[main]\r\nSkin=Old\r\nPORT=1\r\nextra=1\r\n\r\n[database]\r\nname=x.db\r\n",
       "[main]\r\nskin=Daylight\r\nport=4464\r\nextra=1\r\n\r\n[database]\r\nname=x.db\r\n"},
      {"; note\n[database]\ndriver=QPSQL\n",
       "; note\n[database]\ndriver=QPSQL\n\n[main]\nport=4464\nskin=Daylight\n"},
      {"[main]\nextra=1\n\n[db]\n", "[main]\nextra=1\nport=4464\nskin=Daylight\n\n[db]\n"},
      // As an editor wrote it: the mark and the line ends stay, and [main] is found, not added again.
      {"\xEF\xBB\xBF[main]\r\nport=1\r\n", "\xEF\xBB\xBF[main]\r\nport=4464\r\nskin=Daylight\r\n"},
      {"[main] ; the bot's\nport=1\n", "[main] ; the bot's\nport=4464\nskin=Daylight\n"},
      {"[main]\rport=1\rskin=Old\r[database]\rname=x\r",
       "[main]\rport=4464\rskin=Daylight\r[database]\rname=x\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithMainSettings(c.before, s), c.after) << c.before;
}

// The setting is a host, optionally followed by ":port". A zero or non-numeric port, or a name
// that does not resolve, leaves the server unusable, with an empty address and port 0; localhost
// resolves to 127.0.0.1.
TEST(ChatServer, TheServerSettingAndWhoIsHeard) {
  const struct {
    const char* setting;
    bool usable;
    const char* address;
    std::uint16_t port;
  } cases[] = {
      {"", true, "", 0},
      {"10.0.0.5", true, "10.0.0.5", 0},
      {"10.0.0.5:5000", true, "10.0.0.5", 5000},
      {"localhost:16781", true, "127.0.0.1", 16781},
      {"10.0.0.5:0", false, "", 0},
      {"10.0.0.5:http", false, "", 0},
      {"no-such-host.invalid", false, "", 0},
  };
  for (const auto& c : cases) {
    ChatServer server;
    std::string error;
    EXPECT_EQ(server.Configure(c.setting, error), c.usable) << c.setting;
    EXPECT_EQ(server.Address(), c.address) << c.setting;
    EXPECT_EQ(server.Port(), c.port) << c.setting;
    // Unnamed hears everyone; named hears its address only; unusable hears nobody.
    EXPECT_EQ(server.Accepts("10.0.0.5"), std::string(c.address) == "10.0.0.5" || !*c.setting) << c.setting;
    EXPECT_EQ(server.Accepts("10.0.0.6"), !*c.setting) << c.setting;
  }
}

// Times are passed in, so the test needs no waiting: the same sender is logged again only after a
// minute, silent at 30 s and logged at 61 s.
TEST(ChatServer, DroppedSendersAreLoggedSparingly) {
  ChatServer server;
  std::string error;
  ASSERT_TRUE(server.Configure("10.0.0.5", error));
  const auto t0 = ChatServer::Clock::now();
  EXPECT_TRUE(server.ShouldLogDrop("10.0.0.9", t0));
  EXPECT_FALSE(server.ShouldLogDrop("10.0.0.9", t0 + std::chrono::seconds(30)));
  EXPECT_TRUE(server.ShouldLogDrop("10.0.0.9", t0 + std::chrono::seconds(61)));
  // A flood from many addresses: a few lines a minute in all.
  int lines = 0;
  // A thousand distinct senders at one instant; the fixed total of 9 shows that the number of drop
  // lines is held down across addresses, not only per address.
  for (int i = 0; i < 1000; ++i)
    lines += server.ShouldLogDrop("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                                  t0 + std::chrono::seconds(62));
  EXPECT_EQ(lines, 9);
}

}  // namespace
}  // namespace qova
