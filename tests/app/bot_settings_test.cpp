// The settings file: what the bot reads from it, and what closing writes back without losing the rest.
#include "host/app/bot_settings.h"

#include <gtest/gtest.h>

#include "host/ini_file.h"

namespace qova {
namespace {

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
  };
  for (const auto& c : cases) {
    const BotSettings s = BotSettings::Read(IniFile::Parse(c.ini));
    EXPECT_EQ(s.port, c.port) << c.ini;
    EXPECT_EQ(s.skin, c.skin) << c.ini;
  }
  EXPECT_EQ(BotSettings::Read(IniFile::Parse("[main]\ncompilecache=0\n")).compileCacheMb, 0u);
  EXPECT_EQ(BotSettings::Read(IniFile::Parse("[main]\ncompilecache=-5\n")).compileCacheMb, 64u);
  const BotSettings budgets =
      BotSettings::Read(IniFile::Parse("[main]\nscripttimeout=0\nScriptMemory=100\n"));
  EXPECT_EQ(budgets.scriptTimeoutSeconds, 0u);
  EXPECT_EQ(budgets.scriptMemoryMb, 100u);
  const BotSettings defaults =
      BotSettings::Read(IniFile::Parse("[main]\nscripttimeout=x\nscriptmemory=-1\n"));
  EXPECT_EQ(defaults.scriptTimeoutSeconds, 10u);
  EXPECT_EQ(defaults.scriptMemoryMb, 512u);
  const BotSettings reading = BotSettings::Read(IniFile::Parse("[main]\nscriptencoding=UTF-8\nloglevel=debug\n"));
  EXPECT_EQ(reading.scriptEncoding, ScriptEncoding::Utf8);
  EXPECT_EQ(reading.logLevel, "debug");
  EXPECT_EQ(BotSettings::Read(IniFile::Parse("[main]\nscriptencoding=koi8\n")).scriptEncoding, ScriptEncoding::Auto);
}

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
  };
  for (const auto& c : cases) EXPECT_EQ(WithMainSettings(c.before, s), c.after) << c.before;
}

}  // namespace
}  // namespace qova
