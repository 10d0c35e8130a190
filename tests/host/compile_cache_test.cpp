// The compile cache: bounded and least-recently-used, and invisible in what a run logs and sends.
#include "host/compile_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "host/chat_commands.h"
#include "host/log_sink.h"
#include "host/run_cycle.h"
#include "host/script_file.h"

namespace qova {
namespace {

std::shared_ptr<const CompiledScript> Module(std::size_t bytes) {
  auto compiled = std::make_shared<CompiledScript>();
  compiled->compiled = compiled->hasModule = true;
  compiled->module.assign(bytes, 'm');
  return compiled;
}

TEST(CompileCache, HitsOnTheExactTextAndEvictsTheLeastRecentlyUsed) {
  CompileCache cache(3 * (1000 + 600));
  cache.Insert("a", Module(1000));
  cache.Insert("b", Module(1000));
  cache.Insert("c", Module(1000));
  EXPECT_NE(cache.Find("a"), nullptr);  // a is now the most recent
  cache.Insert("d", Module(1000));      // b goes
  EXPECT_EQ(cache.Find("b"), nullptr);
  EXPECT_NE(cache.Find("a"), nullptr);
  EXPECT_NE(cache.Find("c"), nullptr);
  EXPECT_NE(cache.Find("d"), nullptr);
  EXPECT_EQ(cache.Find("a "), nullptr);  // one byte more is another script
  EXPECT_LE(cache.bytes(), cache.capacity());

  cache.Insert("huge", Module(10000));  // larger than everything: not kept, nothing evicted for it
  EXPECT_EQ(cache.Find("huge"), nullptr);
  EXPECT_EQ(cache.size(), 3u);
  cache.SetCapacity(0);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
}

struct Recorder : DatagramSender {
  void SendDatagram(std::string_view bytes) override { sent.emplace_back(bytes); }
  std::vector<std::string> sent;
};

const std::regex& TimeOfDay() {
  static const std::regex timeOfDay("[0-9]{1,2} [^ ]+ [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  return timeOfDay;
}

// The log of one run with the timing figure blanked: it is the one thing the cache may change. The random
// numbers of rnd go on from run to run in one process, and the database's lines carry the time of day,
// so those are blanked too.
std::vector<std::string> RunLogged(HostState& host, const std::string& name, const std::string& source,
                                   std::vector<std::string>* datagrams) {
  LineListSink log;
  Recorder sender;
  ChatCommands chat(sender, [](std::chrono::milliseconds) {});
  host.Log = &log;
  host.Chat = &chat;
  RunScript(host, ScriptRun{name}, source);
  for (std::string& line : log.lines)
    if (const auto colon = line.rfind(" :");
        colon != std::string::npos && line.size() > 4 && line.compare(line.size() - 4, 4, " sec") == 0)
      line.erase(colon);
    else if (line.rfind("rnd: ", 0) == 0)
      line = "rnd: ...";
    else
      line = std::regex_replace(line, TimeOfDay(), "<time>");
  *datagrams = sender.sent;
  return log.lines;
}

TEST(CompileCache, RunsLogAndSendTheSameWithTheCacheAsWithout) {
  CompileCache cache;
  int cases = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(SCRIPT_CASES_DIR)) {
    if (file.path().extension() != ".pas") continue;
    std::string source, error;
    ASSERT_TRUE(ReadScriptFile(file.path().string(), source, error)) << error;
    const std::string name = file.path().filename().string();
    HostState plain, cached;
    cached.Cache = &cache;
    std::vector<std::string> sentPlain, sentMiss, sentHit;
    const auto expected = RunLogged(plain, name, source, &sentPlain);
    EXPECT_EQ(RunLogged(cached, name, source, &sentMiss), expected) << name;  // compiled and kept
    EXPECT_EQ(RunLogged(cached, name, source, &sentHit), expected) << name;   // taken from the cache
    EXPECT_EQ(cached.Caret, plain.Caret) << name;
    EXPECT_EQ(sentMiss, sentPlain) << name;
    EXPECT_EQ(sentHit, sentPlain) << name;
    ++cases;
  }
  EXPECT_GT(cases, 20);
  EXPECT_EQ(cache.hits(), static_cast<std::uint64_t>(cases));
}

// Compiles that start from the declarations made once for the process give what compiles that
// declare everything themselves give: the same messages, positions and module bytes.
TEST(CompileCache, CompilesFromThePreludeMatchCompilesThatDeclareEverything) {
  Compiler maker;
  PrepareCompiler(maker);
  const auto prelude = maker.MakePrelude();
  ASSERT_NE(prelude, nullptr);
  int cases = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(SCRIPT_CASES_DIR)) {
    if (file.path().extension() != ".pas") continue;
    std::string source, error;
    ASSERT_TRUE(ReadScriptFile(file.path().string(), source, error)) << error;
    Compiler plain, fromPrelude;
    PrepareCompiler(plain);
    PrepareCompiler(fromPrelude);
    fromPrelude.UsePrelude(prelude);
    // Twice: a compiler that compiled once already starts again from a fresh copy.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(fromPrelude.Compile(source), plain.Compile(source)) << file.path();
      ASSERT_EQ(fromPrelude.MessageCount(), plain.MessageCount()) << file.path();
      for (std::uint32_t i = 0; i < plain.MessageCount(); ++i)
        EXPECT_EQ(MessageToString(*fromPrelude.GetMessage(i)), MessageToString(*plain.GetMessage(i))) << file.path();
      std::string a, b;
      EXPECT_EQ(fromPrelude.GetModule(a), plain.GetModule(b));
      EXPECT_EQ(a, b) << file.path();
    }
    ++cases;
  }
  EXPECT_GT(cases, 20);
}

TEST(CompileCache, AnEditedScriptTakesEffectAtTheNextEvent) {
  CompileCache cache;
  HostState host;
  host.Cache = &cache;
  std::vector<std::string> sent;
  const auto first = RunLogged(host, "s.pas", "program s;\r\nbegin\r\n  Writeln('one');\r\nend.", &sent);
  const auto second = RunLogged(host, "s.pas", "program s;\r\nbegin\r\n  Writeln('two');\r\nend.", &sent);
  const auto broken = RunLogged(host, "s.pas", "program s;\r\nbegin\r\n  Writeln('two')\r\nen.", &sent);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), "one");
  EXPECT_EQ(second.front(), "two");
  EXPECT_EQ(RunLogged(host, "s.pas", "program s;\r\nbegin\r\n  Writeln('two')\r\nen.", &sent), broken);
  EXPECT_EQ(cache.hits(), 1u);  // the error was kept too
}

}  // namespace
}  // namespace qova
