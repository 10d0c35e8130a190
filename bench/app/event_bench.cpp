// One event of the bot in process: every listed typical script read from its file, compiled (or taken
// from the compile cache), loaded and run, as the bot does for a datagram. Cold: no cache. Warm: the
// texts were seen before. Edited: one script's text changes before every event.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <thread>

#include "bench/engine/allocation_counter.h"
#include "bench/engine/bench_scripts.h"
#include "host/app/bot.h"
#include "host/script_file_cache.h"

namespace qova::bench {
namespace {

struct QuietView : BotView {
  void LogLine(std::string_view) override { ++lines; }
  void ClearLog() override {}
  void ShowStatus(std::string_view) override {}
  void ShowBalloon(std::string_view, std::string_view) override {}
  void ApplySkin(const QString&) override {}
  std::size_t lines = 0;
};

enum Mode { kCold, kWarm, kEdited };

void WriteScript(const QTemporaryDir& dir, int index, const std::string& text) {
  std::ofstream(dir.filePath(QString("Scripts/typical%1.pas").arg(index)).toStdString(), std::ios::binary)
      << text;
}

void BM_Event(benchmark::State& state) {
  const int scripts = static_cast<int>(state.range(0));
  const Mode mode = static_cast<Mode>(state.range(1));
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("Scripts");
  std::string list;
  for (int i = 0; i < scripts; ++i) {
    WriteScript(dir, i, TypicalBotScript());
    list += "typical" + std::to_string(i) + ".pas\r\n";
  }
  std::ofstream(dir.filePath("Scripts/Scripts.list").toStdString(), std::ios::binary) << list;
  std::ofstream(dir.filePath("vedIriver.ini").toStdString(), std::ios::binary)
      << "[main]\r\nport=0\r\ncompilecache=" << (mode == kCold ? 0 : 64) << "\r\n";

  QuietView view;
  Bot bot(dir.path().toStdString() + "/", view, nullptr, "bench");
  bot.Start();
  bot.Udp.Close();  // commands are built and dropped: the network is not what is measured here
  const std::string event = TypicalBotEvent();
  // Files written a moment ago are read again on every event until they have settled (see
  // ScriptFileCache); the bot's scripts were written long before, and so are these once this wait is over.
  if (mode != kCold) std::this_thread::sleep_for(ScriptFileCache::kSettleTime);
  bot.RunAllScripts(event);  // the first event, outside the measurement

  AllocationCounts counts;
  int edit = 0;
  for (auto _ : state) {
    if (mode == kEdited) {
      state.PauseTiming();
      WriteScript(dir, 0, TypicalBotScript() + "{" + std::to_string(++edit) + "}");
      state.ResumeTiming();
    }
    ResetAllocationCounts();
    bot.RunAllScripts(event);
    counts = ReadAllocationCounts();
  }
  state.counters["events_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["us_per_script"] =
      benchmark::Counter(static_cast<double>(state.iterations() * scripts),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocations"] = static_cast<double>(counts.allocations);
  state.counters["peak_bytes"] = static_cast<double>(counts.peakLive);
  state.SetLabel(mode == kCold ? "cold" : mode == kWarm ? "warm" : "one edited");
}
BENCHMARK(BM_Event)->ArgsProduct({{1, 10}, {kCold, kWarm, kEdited}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qova::bench

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
