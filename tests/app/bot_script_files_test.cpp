// Every event runs the listed scripts as they stand on disk, even though the bot keeps what it read.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>

#include "host/app/bot.h"

namespace qova {
namespace {

// A BotView that only records the lines the bot logs, so the test can read what the script
// printed; the other display calls do nothing.
struct LinesView : BotView {
  void LogLine(std::string_view line) override { lines.emplace_back(line); }
  void ClearLog() override {}
  void ShowStatus(std::string_view) override {}
  void ShowBalloon(std::string_view, std::string_view) override {}
  void ApplySkin(const QString&) override {}
  std::vector<std::string> lines;
};

TEST(BotScriptFiles, AnEditOfTheSameSizeIsRunAtTheNextEvent) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(dir.path()).mkpath("Scripts");
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir.filePath(name).toStdString(), std::ios::binary | std::ios::trunc) << bytes;
  };
  // Every version of the script is the same length and differs only in its mark letter, so each
  // edit leaves the file's size unchanged and the bot must still run the new text.
  const auto script = [](char mark) { return std::string("begin Writeln('mark ") + mark + "'); end.\r\n"; };
  write("vedIriver.ini", "[main]\r\nport=0\r\ncompilecache=64\r\n");
  write("Scripts/Scripts.list", "s.pas\r\n");
  write("Scripts/s.pas", script('A'));

  LinesView view;
  Bot bot(dir.path().toStdString() + "/", view, nullptr, "test");
  bot.Start();
  bot.Udp.Close();
  // Joins the letter after each logged "mark " line since the last call, then empties the log, so
  // each check sees the output of one event only.
  const auto marks = [&] {
    std::string seen;
    for (const std::string& line : view.lines)
      if (line.rfind("mark ", 0) == 0) seen += line.substr(5);
    view.lines.clear();
    return seen;
  };
  EXPECT_EQ(marks(), "A");  // onStart
  for (const char mark : {'B', 'C', 'D'}) {
    write("Scripts/s.pas", script(mark));
    bot.RunAllScripts("event");
    EXPECT_EQ(marks(), std::string(1, mark));
  }
  // With no edit in between, the next event still prints the last version's mark.
  bot.RunAllScripts("event");
  EXPECT_EQ(marks(), "D");
}

}  // namespace
}  // namespace qova
