// The engine's stages on the scripts bots run: compile, load and run separately and together, and the
// interpreter on small kernels. Scripts are compiled with the bot's own declarations, so what is
// measured is what every event costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bench/engine/allocation_counter.h"
#include "bench/engine/bench_scripts.h"
#include "engine/bridge/library_procs.h"
#include "engine/compiler/compiler.h"
#include "engine/exec/exec.h"
#include "engine/stdlib/standard_library.h"
#include "host/chat_commands.h"
#include "host/host_functions.h"
#include "host/run_context.h"
#include "host/log_sink.h"
#include "host/run_cycle.h"

namespace qova::bench {
namespace {

struct NullLog : LogSink {
  void LogLine(std::string_view) override {}
};
struct NullSender : DatagramSender {
  void SendDatagram(std::string_view) override {}
};

// The bot's surroundings without a server, a database or a log to keep.
struct Host {
  Host() : chat(sender, [](std::chrono::milliseconds) {}) {
    context.Log = &log;
    context.Chat = &chat;
    context.EventText = event;
    context.ScriptName = "bench.pas";
  }
  NullLog log;
  NullSender sender;
  ChatCommands chat;
  std::string event = TypicalBotEvent();
  RunContext context;
};

// One for the process: the executors of every benchmark bind the host functions to it.
Host& TheHost() {
  static Host host;
  return host;
}

std::string Compile(const std::string& source) {
  Compiler compiler;
  PrepareCompiler(compiler);
  std::string module;
  if (!compiler.Compile(source) || !compiler.GetModule(module)) {
    std::string why;
    for (std::uint32_t i = 0; i < compiler.MessageCount(); ++i) why += MessageToString(*compiler.GetMessage(i)) + "\n";
    throw std::runtime_error("benchmark script does not compile:\n" + why);
  }
  return module;
}

std::unique_ptr<Executor> Load(const std::string& module) {
  auto exec = std::make_unique<Executor>();
  RegisterLibraryImports(exec->Procs);
  RegisterHostFunctions(exec->Procs, TheHost().context);
  RegisterStandardLibrary(exec->Procs);
  if (!exec->LoadModule(module)) throw std::runtime_error("benchmark module does not load");
  return exec;
}

void RunLoaded(Executor& exec) {
  exec.Run();
  if (exec.LastError != 0) throw std::runtime_error("benchmark script failed: " + ErrorToText(exec.LastError, exec.LastErrorParam));
}

const std::string& Source(int which) {
  static const std::string typical = TypicalBotScript();
  static const std::string generated = GeneratedScript(714);  // about 10,000 lines
  return which == 0 ? typical : generated;
}

void SetLabel(benchmark::State& state, int which) {
  state.SetLabel(which == 0 ? "typical 200-line script" : "generated 10,000-line script");
}

void BM_Compile(benchmark::State& state) {
  const std::string& source = Source(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Compile(source));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
  SetLabel(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Compile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A script of 100,000 declarations of one kind: each is checked against every name before it, so the
// time shows whether those checks stay constant or grow with the number of names.
std::string ManyDeclarations(int kind, int count) {
  std::string s = "program p;\r\n";
  const auto n = [](int i) { return std::to_string(i); };
  switch (kind) {
    case 0:
      for (int i = 0; i < count; ++i) s += "procedure P" + n(i) + ";\r\nbegin\r\nend;\r\n";
      break;
    case 1:
      s += "var\r\n";
      for (int i = 0; i < count; ++i) s += "  V" + n(i) + ": integer;\r\n";
      break;
    case 2:
      s += "const\r\n";
      for (int i = 0; i < count; ++i) s += "  C" + n(i) + " = " + n(i) + ";\r\n";
      break;
    default:
      s += "type T = (E0";
      for (int i = 1; i < count; ++i) s += ", E" + n(i);
      s += ");\r\n";
      break;
  }
  return s + "begin\r\nend.";
}

void BM_CompileManyDeclarations(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string source = ManyDeclarations(kind, 100000);
  for (auto _ : state) benchmark::DoNotOptimize(Compile(source));
  static const char* const kLabels[] = {"100,000 procedures", "100,000 globals", "100,000 constants",
                                        "100,000 enumeration values"};
  state.SetLabel(kLabels[kind]);
}
BENCHMARK(BM_CompileManyDeclarations)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Load(benchmark::State& state) {
  const std::string module = Compile(Source(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(Load(module));
  state.counters["module_bytes"] = static_cast<double>(module.size());
  SetLabel(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Run(benchmark::State& state) {
  const std::string module = Compile(Source(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    auto exec = Load(module);
    state.ResumeTiming();
    RunLoaded(*exec);
    state.PauseTiming();
    exec.reset();
    state.ResumeTiming();
  }
  SetLabel(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Run)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Compile, load and run as one, the way the run cycle does it (without its log lines).
void BM_CompileLoadRun(benchmark::State& state) {
  const std::string& source = Source(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto exec = Load(Compile(source));
    RunLoaded(*exec);
  }
  SetLabel(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_CompileLoadRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Interpreter kernels: compiled and loaded once, the main body run again and again.
void Kernel(benchmark::State& state, const std::string& source) {
  auto exec = Load(Compile(source));
  exec->ResetGlobalsAfterRun = true;
  for (auto _ : state) RunLoaded(*exec);
}

void BM_KernelFib25(benchmark::State& state) { Kernel(state, FibScript()); }
void BM_KernelArithmeticLoop1M(benchmark::State& state) { Kernel(state, ArithmeticLoopScript()); }
void BM_KernelStringBuild100k(benchmark::State& state) { Kernel(state, StringBuildScript()); }
void BM_KernelArrayFillSum100k(benchmark::State& state) { Kernel(state, ArrayFillSumScript()); }
BENCHMARK(BM_KernelFib25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelArithmeticLoop1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelStringBuild100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelArrayFillSum100k)->Unit(benchmark::kMillisecond);

// What one compile-load-run takes from the allocator: calls, bytes and the peak held at once.
void BM_Memory(benchmark::State& state) {
  const std::string& source = Source(static_cast<int>(state.range(0)));
  AllocationCounts counts;
  for (auto _ : state) {
    ResetAllocationCounts();
    auto exec = Load(Compile(source));
    RunLoaded(*exec);
    exec.reset();
    counts = ReadAllocationCounts();
  }
  state.counters["allocations"] = static_cast<double>(counts.allocations);
  state.counters["bytes_allocated"] = static_cast<double>(counts.bytes);
  state.counters["peak_bytes"] = static_cast<double>(counts.peakLive);
  SetLabel(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Memory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qova::bench

BENCHMARK_MAIN();
