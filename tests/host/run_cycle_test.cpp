// The run cycle end to end: real scripts through the compiler, the executor and the host functions,
// compared by their exact log lines.
#include "host/run_cycle.h"

#include <gtest/gtest.h>

#include <time.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "bytes.h"
#include "engine/compiler/compiler.h"
#include "engine/exec/exec.h"
#include "host/chat_commands.h"
#include "host/compile_cache.h"
#include "host/cp1251.h"
#include "host/database.h"
#include "host/host_functions.h"
#include "host/input_source.h"
#include "host/log_sink.h"

namespace qova {
namespace {

using test::Hex;

struct Answers : InputSource {
  std::optional<std::string> Ask(std::string_view title, std::string_view question) override {
    asked.push_back(std::string(title) + "|" + std::string(question));
    if (duringQuestion) duringQuestion();
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> asked;
  std::function<void()> duringQuestion;
};

struct Sent : DatagramSender {
  void SendDatagram(std::string_view bytes) override { datagrams.push_back(Hex(bytes)); }
  std::vector<std::string> datagrams;
};

class RunCycle : public testing::Test {
 protected:
  RunCycle() : chat_(sent_, [this](std::chrono::milliseconds ms) { pauses_ += ms.count(); }) {
    host_.Caption = "Bot";
    host_.Log = &log_;
    host_.Input = &answers_;
    host_.Chat = &chat_;
  }

  // Script text as an editor saves it, turned into what the bot compiles: CP1251 and CR LF.
  RunOutcome Run(std::string_view utf8) {
    std::string text = Utf8ToCp1251(utf8);
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    return RunScript(host_, run_, crlf);
  }

  // The log in UTF-8 with the timing line replaced by a marker (its number varies).
  std::vector<std::string> Lines() const {
    static const std::regex timing(R"(^Время выполнения скрипта (.*) :\d+(\.\d+)?(E-?\d+)? sec$)");
    std::vector<std::string> out;
    for (const std::string& line : log_.lines) {
      const std::string utf8 = Cp1251ToUtf8(line);
      std::smatch m;
      out.push_back(std::regex_match(utf8, m, timing) ? "<timing " + m[1].str() + ">" : utf8);
    }
    return out;
  }

  using L = std::vector<std::string>;

  // After a run that went wrong, the next one runs as usual.
  void ExpectTheNextScriptToRun() {
    log_.lines.clear();
    EXPECT_EQ(Run("program p;\nbegin\n  Writeln('next');\nend."), RunOutcome::Completed);
    EXPECT_EQ(Lines(), (L{"next", "<timing test.pas>"}));
  }

  HostState host_;
  ScriptRun run_{"test.pas"};
  LineListSink log_;
  Answers answers_;
  Sent sent_;
  long long pauses_ = 0;
  ChatCommands chat_;
};

// A declaration text the compiler cannot read is dropped without a word, and scripts would then fail
// to compile against it: every one of the host's must be taken, in order, with its call description.
TEST(HostDeclarations, EveryHostFunctionAndConstantIsDeclared) {
  Compiler compiler;
  std::vector<std::string> names;
  std::vector<std::string> constants;
  compiler.OnUseUnit = [&](Compiler& c, const std::string& unit) {
    const bool ok = HostUseUnit(c, unit);
    for (const auto& proc : c.ImportedProcs())
      names.push_back(proc->name + (proc->importData.empty() ? "" : " " + Hex(proc->importData)));
    for (const auto& constant : c.DeclaredConstants())
      constants.push_back(constant->name + " " + Hex(constant->value.value));
    return ok;
  };
  ASSERT_TRUE(compiler.Compile("program p;\r\nbegin\r\nend."));
  ASSERT_GE(names.size(), 21u + 1u);
  // The compiler's own !ASSIGNED comes first, the standard library after the host's own.
  const std::vector<std::string> host(names.begin() + 1, names.begin() + 22);
  EXPECT_EQ(host, (std::vector<std::string>{"WRITELN",
                                            "READLN",
                                            "IMPORTTEST 01 00 00 00",
                                            "MES 00 00 00",
                                            "TEMA 00 00 00",
                                            "PRIV 00 00 00",
                                            "BAN 00 00 00 00 00 00 00 00",
                                            "PRIVAT 00 00 00 00",
                                            "EXITPRIV 00 00 00",
                                            "CREATCHANEL 00 00 00",
                                            "MES2 00 00 00",
                                            "NEWCHANAL 00 00",
                                            "CHANALLIST 00",
                                            "INTOHEXINV 01 00",
                                            "TODEC 01 00",
                                            "TOHEX 01 00",
                                            "RND 01 00",
                                            "DATARECEIVED 01",
                                            "SQL 00 00",
                                            "GETSQL 01 00",
                                            "LCASE 01 00"}));
  EXPECT_EQ(names[22], "INTTOSTR");
  const std::vector<std::string> expectedConstants = {"NAN 00 00 00 00 00 00 00 C0 FF FF",
                                                      "INFINITY 00 00 00 00 00 00 00 80 FF 7F",
                                                      "NEGINFINITY 00 00 00 00 00 00 00 80 FF FF"};
  ASSERT_GE(constants.size(), 5u);  // FALSE and TRUE come first
  EXPECT_EQ(std::vector<std::string>(constants.begin() + 2, constants.begin() + 5), expectedConstants);
}

TEST_F(RunCycle, CompileErrorLogsTheMessagesAndNoTimingLine) {
  EXPECT_EQ(Run("program p\nbegin\n  Writeln('a');\nend."), RunOutcome::CompileFailed);
  EXPECT_EQ(Lines(),
            (L{"При выполнении скрипта test.pasвозникала Ошибка: ", "[Error] : Semicolon (';') expected"}));
  ASSERT_TRUE(host_.Caret.has_value());
  EXPECT_EQ(*host_.Caret, 11u);  // at "begin", where the semicolon was missed
  EXPECT_EQ(host_.RunningExec, nullptr);
  Run("program p;\nbegin\nend.");
  EXPECT_FALSE(host_.Caret.has_value());
}

TEST_F(RunCycle, UnitOtherThanSystemDoesNotCompile) {
  EXPECT_EQ(Run("program p;\nuses Classes;\nbegin\nend."), RunOutcome::CompileFailed);
  EXPECT_EQ(Lines(),
            (L{"При выполнении скрипта test.pasвозникала Ошибка: ", "[Error] : Unknown identifier ''"}));
}

TEST_F(RunCycle, HintIsLoggedBeforeTheTimingLine) {
  EXPECT_EQ(Run("program p;\nvar unused: integer;\nbegin\n  Writeln('ok');\nend."), RunOutcome::Completed);
  EXPECT_EQ(Lines(), (L{"[Hint] : Variable 'UNUSED' never used", "ok", "<timing test.pas>"}));
}

TEST_F(RunCycle, UnitHeaderIsAccepted) {
  EXPECT_EQ(Run("unit u;\nbegin\n  Writeln('unit');\nend."), RunOutcome::Completed);
  EXPECT_EQ(Lines(), (L{"unit", "<timing test.pas>"}));
}

TEST_F(RunCycle, UnloadableModuleLogsItsLineAndNoTimingLine) {
  EXPECT_EQ(
      Run("program p;\nprocedure Nope; external 'nope@libqova-no-such-library.so';\nbegin\n  Nope;\nend."),
      RunOutcome::LoadFailed);
  EXPECT_EQ(Lines(), (L{"При выполнении скрипта test.pas возникла ошибка: Не возможно загрузить данные"}));
  EXPECT_EQ(host_.RunningExec, nullptr);
}

TEST_F(RunCycle, RuntimeErrorLineThenTimingLineAndTheNextRunIsNormal) {
  EXPECT_EQ(Run("program p;\nvar a, b: integer;\nbegin\n  a := 1; b := 0;\n  Writeln('before');\n"
                "  a := a div b;\n  Writeln('after');\nend."),
            RunOutcome::RuntimeError);
  const L lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "before");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("При выполнении скрипта test.pasвозникала ошибка "
                                                    "\\[Runtime Error\\] : divide by Zero in \\d+ at \\d+")))
      << lines[1];
  EXPECT_EQ(lines[2], "<timing test.pas>");

  log_.lines.clear();
  EXPECT_EQ(Run("program p;\nbegin\n  Writeln('again');\nend."), RunOutcome::Completed);
  EXPECT_EQ(Lines(), (L{"again", "<timing test.pas>"}));
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A script that never ends is stopped once it has spent its budget, whatever handlers it runs in, and
// the next script runs as usual. The budget is CPU time, so a loaded machine does not shorten it.
TEST_F(RunCycle, RunawayScriptIsStoppedWhenItsTimeBudgetIsSpent) {
  host_.ScriptTimeoutSeconds = 1;
  const char* const bodies[] = {
      "  while true do ;\n",
      "  while true do\n    try\n      while true do ;\n    except\n      Writeln('caught');\n    end;\n",
      ("  repeat\n    try\n      repeat until false;\n    finally\n      Writeln('finally');\n    end;\n"
       "  until false;\n"),
      "  while true do Rec(100);\n",
  };
  for (const char* body : bodies) {
    log_.lines.clear();
    const double before = ThreadCpuSeconds();
    EXPECT_EQ(Run(std::string("program p;\nprocedure Rec(n: integer);\nbegin\n  if n > 0 then Rec(n - 1);\n"
                              "end;\nbegin\n") +
                  body + "end."),
              RunOutcome::TimedOut)
        << body;
    const double spent = ThreadCpuSeconds() - before;
    EXPECT_GE(spent, 1.0) << body;
    EXPECT_LT(spent, 2.0) << body;
    EXPECT_EQ(Lines(), (L{"Скрипт test.pas остановлен: превышен лимит времени выполнения, 1 сек",
                          "<timing test.pas>"}))
        << body;
  }
  ExpectTheNextScriptToRun();
}

TEST_F(RunCycle, WaitingForTheOperatorCostsNoTimeBudget) {
  host_.ScriptTimeoutSeconds = 1;
  answers_.duringQuestion = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1300)); };
  answers_.answers = {std::string("yes")};
  EXPECT_EQ(Run("program p;\nbegin\n  Writeln(Readln('go?'));\n  Writeln('done');\nend."),
            RunOutcome::Completed);
  EXPECT_EQ(Lines(), (L{"yes", "done", "<timing test.pas>"}));
}

// Unbounded recursion and memory bombs end with "Out Of Memory" at the run's budgets, without taking
// the memory first, and the next script runs as usual.
TEST_F(RunCycle, RecursionAndMemoryBombsEndWithOutOfMemory) {
  host_.ScriptMemoryMb = 64;
  const char* const programs[] = {
      "program p;\nprocedure r;\nbegin\n  r;\nend;\nbegin\n  r;\nend.",
      "program p;\nprocedure r(s: string);\nbegin\n  r(s + s);\nend;\nbegin\n  r('x');\nend.",
      ("program p;\nvar s: string;\nbegin\n  SetLength(s, 2147483647);\n  SetLength(s, 2147483647);\n"
       "  SetLength(s, 2147483647);\nend."),
      "program p;\nvar s: string;\nbegin\n  s := 'x';\n  while true do s := s + s;\nend.",
      "program p;\nvar s: string;\nbegin\n  s := StringOfChar('x', 2000000000);\nend.",
      "program p;\nvar a: array of string;\nbegin\n  SetArrayLength(a, 3000000);\nend.",
  };
  for (const char* program : programs) {
    log_.lines.clear();
    EXPECT_EQ(Run(program), RunOutcome::RuntimeError) << program;
    const L lines = Lines();
    ASSERT_EQ(lines.size(), 2u) << program;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("При выполнении скрипта test.pasвозникала ошибка "
                                                      "\\[Runtime Error\\] : Out Of Memory in \\d+ at \\d+")))
        << program << "\n"
        << lines[0];
  }
  ExpectTheNextScriptToRun();
}

TEST_F(RunCycle, HandledErrorLeavesNoRuntimeErrorLine) {
  EXPECT_EQ(Run("program p;\nvar a, b: integer;\nbegin\n  b := 0;\n  try\n    a := 1 div b;\n  except\n"
                "    Writeln('caught ' + IntToStr(Ord(ExceptionType)));\n  end;\nend."),
            RunOutcome::Completed);
  EXPECT_EQ(Lines(), (L{"caught 15", "<timing test.pas>"}));
}

TEST_F(RunCycle, CustomErrorTextAndNoPositionPrintsMinusOne) {
  EXPECT_EQ(Run("program p;\nbegin\n  RaiseException(erCustomError, 'boom');\nend."),
            RunOutcome::RuntimeError);
  const L lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex(
          "При выполнении скрипта test.pasвозникала ошибка \\[Runtime Error\\] : boom in -?\\d+ at -?\\d+")))
      << lines[0];
}

// The waiting run keeps its own event: the nested one leaves it alone.
TEST_F(RunCycle, NestedEventWhileWaitingForTheOperatorIsSkipped) {
  RunOutcome nested = RunOutcome::Completed;
  std::size_t linesBefore = 0;
  answers_.duringQuestion = [&] {
    linesBefore = log_.lines.size();
    nested = RunScript(host_, ScriptRun{"q.pas", "inner"}, "program q;\r\nbegin\r\n  Writeln('nested');\r\nend.");
  };
  answers_.answers = {std::string("yes")};
  run_.EventText = "outer";
  EXPECT_EQ(Run("program p;\nbegin\n  Writeln(Readln('go?'));\n  Writeln(DataReceived);\nend."),
            RunOutcome::Completed);
  EXPECT_EQ(nested, RunOutcome::Skipped);
  EXPECT_EQ(linesBefore, 0u);
  EXPECT_EQ(Lines(), (L{"yes", "outer", "<timing test.pas>"}));
  EXPECT_EQ(answers_.asked, (std::vector<std::string>{"Bot|go?"}));
}

TEST_F(RunCycle, ReadlnCancelledGivesTheEmptyString) {
  answers_.answers = {std::nullopt};
  EXPECT_EQ(Run("program p;\nbegin\n  Writeln('[' + Readln('name?') + ']');\nend."), RunOutcome::Completed);
  EXPECT_EQ(Lines(), (L{"[]", "<timing test.pas>"}));
}

TEST_F(RunCycle, HostUtilitiesFromAScript) {
  const std::string event("ab\0\xFF", 4);
  run_.EventText = event;
  EXPECT_EQ(Run(R"(program p;
var s: string; x, n: extended;
begin
  s := DataReceived;
  Writeln(IntToStr(Length(s)) + ' ' + tohex(s));
  Writeln(tohex(intohexinv(300)) + ' ' + tohex(intohexinv(-1)));
  Writeln(IntToStr(todec('ff')) + ' ' + IntToStr(todec('G1')) + ' ' + IntToStr(todec('')));
  Writeln(LCase('ПРИВЕТ Bot Ё'));
  Writeln(ImportTest('x', 1, -2));
  x := StrToFloat('1e300');
  n := NaN;
  if (Infinity > x) and (NegInfinity < -x) and not (n = n) then Writeln('reals');
end.)"),
            RunOutcome::Completed);
  EXPECT_EQ(Lines(), (L{"4 FF006261", "0000012C FFFFFFFF", "255 -1 -1", "привет bot Ё", "x 1 -2 - OK!",
                        "reals", "<timing test.pas>"}));
}

TEST_F(RunCycle, ChatCommandsFromAScript) {
  EXPECT_EQ(Run(R"(program p;
begin
  mes('main', 'hi');
  mes2('a', 'b');
  tema('a', 'b');
  priv('a', 'b');
  ban('u', 'c', 'r', 1, 2, 3, 60);
  privat('u', 'ip', 't');
  exitpriv('u', 'ip');
  Creatchanel(2, 'x');
  newChanal('x');
  ChanalList;
end.)"),
            RunOutcome::Completed);
  EXPECT_EQ(sent_.datagrams,
            (std::vector<std::string>{
                Hex(chat::Build("mes", {"main", "hi"})), Hex(chat::Build("mes2", {"a", "b"})), Hex(chat::Build("tema", {"a", "b"})),
                Hex(chat::Build("priv", {"a", "b"})), Hex(chat::Build("ban", {"u", "c", "r", 1, 2, 3, 60})),
                Hex(chat::Build("privat", {"u", "ip", "t"})), Hex(chat::Build("exitpriv", {"u", "ip"})),
                Hex(chat::Build("Creatchanel", {2, "x"})), Hex(chat::Build("newChanal", {"x"})), Hex(chat::Build("ChanalList", {}))}));
  EXPECT_EQ(pauses_, 200 + 100 + 100 + 100 + 300);
}

TEST_F(RunCycle, DatabaseFromAScript) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DatabaseSettings settings;
  settings.name = dir.filePath("base.db").toStdString();
  Database db(settings);
  host_.Db = &db;
  EXPECT_EQ(Run(R"(program p;
begin
  sql('CREATE TABLE t (name VARCHAR(20), n INTEGER)');
  sql('INSERT INTO t VALUES (''Вася'', 42)');
  Writeln(getsql('SELECT n FROM t WHERE name = ''Вася''') + '|' + getsql('SELECT name FROM t'));
  sql('INSERT INTO nowhere VALUES (1)');
  Writeln('[' + getsql('SELECT nothing FROM nowhere') + ']');
end.)"),
            RunOutcome::Completed);
  const L lines = Lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "42|Вася");
  EXPECT_EQ(lines[1], "******ОШИБКА******");
  EXPECT_TRUE(lines[2].ends_with(" ->INSERT INTO nowhere VALUES (1)")) << lines[2];
  EXPECT_EQ(lines[3], "******************");
  EXPECT_EQ(lines[4], "******ОШИБКА get запроса******");
  EXPECT_TRUE(lines[5].ends_with(" ->SELECT nothing FROM nowhere")) << lines[5];
  EXPECT_EQ(lines[6], "******************");
  EXPECT_EQ(lines[7], "[]");
  EXPECT_EQ(lines[8], "<timing test.pas>");
}

TEST_F(RunCycle, ScriptsCannotLeaveATransactionOpenNorCutAStatementShort) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DatabaseSettings settings;
  settings.name = dir.filePath("base.db").toStdString();
  {
    Database db(settings);
    host_.Db = &db;
    // Begins, writes, then dies of an error before COMMIT: the write must not linger in an open
    // transaction that swallows every later script's writes.
    EXPECT_EQ(Run(R"(program p;
var a: integer;
begin
  sql('CREATE TABLE t (id INTEGER, b BLOB)');
  sql('BEGIN');
  sql('INSERT INTO t VALUES (1, NULL)');
  a := 0;
  a := 1 div a;
end.)"),
              RunOutcome::RuntimeError);
    L lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Скрипт оставил транзакцию открытой; она отменена (ROLLBACK): test.pas");
    log_.lines.clear();
    // The next script's writes are its own, and a zero byte stops a statement rather than cutting it.
    EXPECT_EQ(Run(R"(program q;
begin
  sql('INSERT INTO t VALUES (2, X''00FF7F80'')');
  sql('INSERT INTO t VALUES (3, NULL)');
  sql('DELETE FROM t WHERE id > 0' + #0 + ' AND id = 99');
  Writeln(getsql('SELECT COUNT(*) FROM t') + ' ' + tohex(getsql('SELECT b FROM t WHERE id = 2')));
end.)"),
              RunOutcome::Completed);
    lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "******ОШИБКА******");
    EXPECT_NE(lines[1].find("Запрос содержит нулевой байт и не выполнен"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[3], "2 807FFF00");  // tohex shows the last byte first
  }
  // After a restart the committed rows are there, the rolled-back one is not.
  Database again(settings);
  LineListSink log;
  EXPECT_EQ(again.GetSql("SELECT COUNT(*) FROM t WHERE id IN (2, 3)", log), "2");
  EXPECT_EQ(again.GetSql("SELECT COUNT(*) FROM t WHERE id = 1", log), "0");
  host_.Db = nullptr;
}

// The kernel's peak of this process's resident memory, in megabytes; `reset` first sets it to what the
// process holds now, which is then what it tells.
long PeakResidentMb(bool reset) {
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}

// A statement that would run for ever ends with the run: at its time limit, or at once when a stop is
// requested from outside (as on SIGTERM), whatever handlers the script has. It fails with the usual
// three lines, then the run's own line says why it ended.
TEST_F(RunCycle, LongStatementsEndWithTheRun) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DatabaseSettings settings;
  settings.name = dir.filePath("base.db").toStdString();
  Database db(settings);
  host_.Db = &db;
  const std::string endless =
      "'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c'";
  struct Case {
    std::uint32_t timeoutSeconds;
    bool stopFromOutside;
    std::string body;
    RunOutcome outcome;
    const char* lastLine;
  };
  const Case cases[] = {
      {1, false, "  Writeln(getsql(" + endless + "));\n", RunOutcome::TimedOut,
       "Скрипт test.pas остановлен: превышен лимит времени выполнения, 1 сек"},
      {1, false, "  try\n    sql(" + endless + ");\n  finally\n    Writeln('finally');\n  end;\n",
       RunOutcome::TimedOut, "Скрипт test.pas остановлен: превышен лимит времени выполнения, 1 сек"},
      {0, true, "  try\n    Writeln(getsql(" + endless + "));\n  except\n    Writeln('caught');\n  end;\n",
       RunOutcome::Stopped, "Скрипт test.pas остановлен: бот закрывается"},
  };
  std::atomic<bool> stop{false};
  host_.StopRequest = &stop;
  for (const Case& c : cases) {
    log_.lines.clear();
    host_.ScriptTimeoutSeconds = c.timeoutSeconds;
    std::thread stopper;
    if (c.stopFromOutside)
      stopper = std::thread([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
      });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run("program p;\nbegin\n" + c.body + "  Writeln('after');\nend."), c.outcome) << c.body;
    const auto took = std::chrono::steady_clock::now() - start;
    if (stopper.joinable()) stopper.join();
    stop = false;
    // The time limit counts the run's CPU time, which a loaded machine stretches; a stop is at once.
    if (c.stopFromOutside) {
      EXPECT_LT(took, std::chrono::seconds(2)) << c.body;
    }
    const L lines = Lines();
    ASSERT_EQ(lines.size(), 5u) << c.body;
    EXPECT_TRUE(lines[0] == "******ОШИБКА******" || lines[0] == "******ОШИБКА get запроса******") << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" ->" + endless.substr(1, endless.size() - 2))) << lines[1];
    EXPECT_EQ(lines[2], "******************");
    EXPECT_EQ(lines[3], c.lastLine);
    EXPECT_EQ(lines[4], "<timing test.pas>");
  }
  host_.ScriptTimeoutSeconds = 10;
  ExpectTheNextScriptToRun();
  // A stop requested between runs ends the next one at its first check, a loop without a time limit
  // included, until it is cleared.
  host_.ScriptTimeoutSeconds = 0;
  stop = true;
  log_.lines.clear();
  EXPECT_EQ(Run("program p;\nbegin\n  while true do ;\nend."), RunOutcome::Stopped);
  stop = false;
  host_.StopRequest = nullptr;
  EXPECT_EQ(Lines(), (L{"Скрипт test.pas остановлен: бот закрывается", "<timing test.pas>"}));
  host_.Db = nullptr;
}

// Host functions that would hand the script a value beyond its memory budget fail with Out Of Memory
// before they copy it, so the process does not grow for it; the next script runs as usual.
TEST_F(RunCycle, HostFunctionValuesCountAgainstTheMemoryBudget) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DatabaseSettings settings;
  settings.name = dir.filePath("base.db").toStdString();
  Database db(settings);
  host_.Db = &db;
  host_.ScriptMemoryMb = 64;
  const char* const bodies[] = {
      "  s := getsql('SELECT zeroblob(900000000)');\n",
      "  s := getsql('SELECT hex(zeroblob(450000000))');\n",
      "  s := StringOfChar('x', 40000000);\n  s := tohex(s);\n",
  };
  for (const char* body : bodies) {
    log_.lines.clear();
    const long before = PeakResidentMb(true);
    EXPECT_EQ(
        Run(std::string("program p;\nvar s: string;\nbegin\n") + body + "  Writeln('not reached');\nend."),
        RunOutcome::RuntimeError)
        << body;
    // Far below the gigabytes it took before; the sanitizers' own bookkeeping takes some room.
    EXPECT_LT(PeakResidentMb(false) - before, 200) << body;
    const L lines = Lines();
    ASSERT_EQ(lines.size(), 2u) << body;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("При выполнении скрипта test.pasвозникала ошибка "
                                                      "\\[Runtime Error\\] : Out Of Memory in \\d+ at \\d+")))
        << body << "\n"
        << lines[0];
  }
  host_.ScriptMemoryMb = 512;
  ExpectTheNextScriptToRun();
  host_.Db = nullptr;
}

// With source positions, a run-time error names the statement it happened in, wherever that is: the main
// body, a procedure, a loop, a handler; from a fresh compile and from the compile cache alike.
TEST_F(RunCycle, RuntimeErrorsNameTheirStatement) {
  host_.SourcePositions = true;
  host_.TimingLines = false;
  CompileCache cache;
  const struct {
    const char* source;
    const char* place;
  } cases[] = {
      {"program p;\nvar a: integer;\nbegin\n  a := 0;\n  a := 5 div a;\nend.", "  test.pas:5:3: a := 5 div a;"},
      {"program p;\nvar z: integer;\nprocedure q(x: integer);\nbegin\n  Writeln(IntToStr(x));\n"
       "  x := x div z;\nend;\nbegin\n  q(1);\nend.",
       "  test.pas:6:3: x := x div z;"},
      {"program p;\nvar i, s: integer;\nbegin\n  s := 0;\n  for i := 1 to 3 do\n  begin\n    s := s + 1;\n"
       "    if i = 2 then s := s div (i - 2);\n  end;\nend.",
       "  test.pas:8:19: if i = 2 then s := s div (i - 2);"},
      {"program p;\nvar a: integer;\nbegin\n  a := 0;\n  try\n    a := 1 div a;\n  except\n    Writeln('caught');\n"
       "    a := 2 div a;\n  end;\nend.",
       "  test.pas:9:5: a := 2 div a;"},
  };
  for (const bool cached : {false, true}) {
    host_.Cache = cached ? &cache : nullptr;
    for (const auto& c : cases) {
      for (int round = 0; round < (cached ? 2 : 1); ++round) {
        log_.lines.clear();
        EXPECT_EQ(Run(c.source), RunOutcome::RuntimeError) << c.source;
        const std::vector<std::string> lines = Lines();
        ASSERT_GE(lines.size(), 2u) << c.source;
        EXPECT_EQ(lines.back(), c.place) << c.source;
      }
    }
  }
  EXPECT_GT(cache.hits(), 0u);

  // Compiler messages take qovac's form; the window's lines (no positions) stay as they were.
  log_.lines.clear();
  EXPECT_EQ(Run("program p;\nbegin\n  x := 1;\nend."), RunOutcome::CompileFailed);
  EXPECT_EQ(Lines().back(), "test.pas:3:3: [Error] : Unknown identifier 'x'");
  host_.SourcePositions = false;
  log_.lines.clear();
  EXPECT_EQ(Run("program p;\nbegin\n  x := 1;\nend."), RunOutcome::CompileFailed);
  EXPECT_EQ(Lines().back(), "[Error] : Unknown identifier 'x'");
}

TEST_F(RunCycle, TimingLineShape) {
  EXPECT_EQ(Run("program p;\nbegin\nend."), RunOutcome::Completed);
  ASSERT_EQ(log_.lines.size(), 1u);
  const std::string line = Cp1251ToUtf8(log_.lines[0]);
  EXPECT_TRUE(
      std::regex_match(line, std::regex(R"(Время выполнения скрипта test\.pas :\d\.\d+(E-\d+)? sec)")))
      << line;
  host_.TimingLines = false;
  log_.lines.clear();
  EXPECT_EQ(Run("program p;\nbegin\nend."), RunOutcome::Completed);
  EXPECT_TRUE(log_.lines.empty());
}

}  // namespace
}  // namespace qova
