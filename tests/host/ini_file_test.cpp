#include "host/ini_file.h"

#include <gtest/gtest.h>

namespace qova {
namespace {

TEST(IniFile, SectionsKeysAndOddLines) {
  const IniFile ini = IniFile::Parse(
      "; comment\r\n[main]\r\nport = 70000\r\nSkin=BlueGlass\r\nnonsense line\r\n[ Database ]\n"
      "driver=QPSQL\nport=5432\ndriver=second\n[empty]\n[broken\nkey=in broken\n");
  EXPECT_EQ(ini.Value("main", "port"), "70000");
  EXPECT_EQ(ini.Value("MAIN", "skin"), "BlueGlass");
  EXPECT_EQ(ini.Value("database", "port"), "5432");
  EXPECT_EQ(ini.Value("database", "driver"), "QPSQL");  // the first occurrence wins
  EXPECT_TRUE(ini.HasSection("empty"));
  EXPECT_FALSE(ini.HasSection("other"));
  EXPECT_EQ(ini.Value("main", "missing"), std::nullopt);
  EXPECT_EQ(ini.ValueOr("main", "missing", "x"), "x");
  // A broken section header is ignored; its keys stay with the section before it.
  EXPECT_EQ(ini.Value("empty", "key"), "in broken");
  EXPECT_FALSE(IniFile::Load("/nonexistent/vedIriver.ini").HasSection("main"));
}

}  // namespace
}  // namespace qova
