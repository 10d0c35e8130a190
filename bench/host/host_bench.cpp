// The bot's side of an event: the whole run cycle as the bot calls it, and the host services scripts
// lean on (chat datagrams, CP1251 conversion, the SQLite database).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "bench/engine/allocation_counter.h"
#include "bench/engine/bench_scripts.h"
#include "host/chat_commands.h"
#include "host/cp1251.h"
#include "host/database.h"
#include "host/host_state.h"
#include "host/log_sink.h"
#include "host/run_cycle.h"

namespace qova::bench {
namespace {

struct CountingLog : LogSink {
  void LogLine(std::string_view) override { ++lines; }
  std::size_t lines = 0;
};
struct NullSender : DatagramSender {
  void SendDatagram(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

const std::string& Source(int which) {
  static const std::string typical = TypicalBotScript();
  static const std::string generated = GeneratedScript(714);  // about 10,000 lines
  return which == 0 ? typical : generated;
}

// One script through the run cycle, as one event of the bot runs it: compile, load, run, log.
void BM_RunCycle(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  CountingLog log;
  NullSender sender;
  ChatCommands chat(sender, [](std::chrono::milliseconds) {});  // the throttling pauses are not ours to time
  HostState host;
  host.Log = &log;
  host.Chat = &chat;
  const std::string event = TypicalBotEvent();
  AllocationCounts counts;
  for (auto _ : state) {
    ResetAllocationCounts();
    if (RunScript(host, ScriptRun{"bench.pas", event}, Source(which)) != RunOutcome::Completed) {
      state.SkipWithError("the benchmark script did not complete");
      break;
    }
    counts = ReadAllocationCounts();
  }
  state.counters["allocations"] = static_cast<double>(counts.allocations);
  state.counters["peak_bytes"] = static_cast<double>(counts.peakLive);
  state.SetLabel(which == 0 ? "typical 200-line script" : "generated 10,000-line script");
}
BENCHMARK(BM_RunCycle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ChatDatagram(benchmark::State& state) {
  const std::string channel = "main";
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(chat::Build("mes", {channel, text}));
}
BENCHMARK(BM_ChatDatagram)->Arg(16)->Arg(1000);

void BM_Cp1251ToUtf8(benchmark::State& state) {
  const std::string line = Utf8ToCp1251("При выполнении скрипта bot.pas возникла ошибка: Не возможно загрузить данные");
  for (auto _ : state) benchmark::DoNotOptimize(Cp1251ToUtf8(line));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_Cp1251ToUtf8);

void BM_Utf8ToCp1251(benchmark::State& state) {
  const std::string line = "Привет, это обычная строка чата с латиницей too.";
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToCp1251(line));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_Utf8ToCp1251);

// The SQLite file a script keeps its data in: one insert and one lookup, as a chat command would.
void BM_SqliteInsertAndLookup(benchmark::State& state) {
  QTemporaryDir dir;
  DatabaseSettings settings;
  settings.name = dir.filePath("base.db").toStdString();
  Database db(settings);
  CountingLog log;
  db.Sql("CREATE TABLE scores (name VARCHAR(40), score INTEGER)", log);
  db.Sql("CREATE INDEX scores_name ON scores (name)", log);
  int i = 0;
  for (auto _ : state) {
    const std::string name = "user" + std::to_string(i++ % 1000);
    db.Sql("INSERT INTO scores VALUES ('" + name + "', 1)", log);
    benchmark::DoNotOptimize(db.GetSql("SELECT COUNT(*) FROM scores WHERE name = '" + name + "'", log));
  }
  if (log.lines != 0) state.SkipWithError("database statements failed");
}
BENCHMARK(BM_SqliteInsertAndLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qova::bench

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // Qt SQL finds its drivers through it
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
