#include "tests/differential/differential.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <string_view>
#include <vector>

#include "engine/bridge/library_procs.h"
#include "engine/compiler/compiler.h"
#include "engine/exec/exec.h"
#include "engine/exec/module_image.h"
#include "engine/stdlib/standard_library.h"
#include "host/chat_commands.h"
#include "host/datagram_sender.h"
#include "host/host_functions.h"
#include "host/run_context.h"
#include "host/log_sink.h"
#include "host/run_cycle.h"

namespace qova::differential {

namespace {

struct Log : LogSink {
  std::string text;
  void LogLine(std::string_view line) override {
    text.append(line);
    text += '\n';
  }
};

// Whether the text holds "hh:mm:ss" anywhere.
bool HasClockTime(std::string_view text) {
  const auto digits = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
  for (std::size_t i = 2; i + 5 < text.size(); ++i)
    if (text[i] == ':' && text[i + 3] == ':' && digits(i - 2) && digits(i - 1) && digits(i + 1) &&
        digits(i + 2) && digits(i + 4) && digits(i + 5))
      return true;
  return false;
}

struct Sender : DatagramSender {
  std::string bytes;
  void SendDatagram(std::string_view datagram) override {
    bytes += std::to_string(datagram.size()) + ':';
    bytes.append(datagram);
  }
};

// Writeln, wrapped so that it pauses the run now and then: pauses on the fast path can only come from
// host code, and each must resume where the reference resumes.
HostProcHandler gWriteln = nullptr;
int gWritelnCalls = 0;
int gPauseEvery = 0;

bool PausingWriteln(Executor& exec, RuntimeProc& proc, CellList& globals, CellList& stack) {
  const bool ok = gWriteln(exec, proc, globals, stack);
  if (gPauseEvery > 0 && ++gWritelnCalls % gPauseEvery == 0) exec.Pause();
  return ok;
}

// External library procedures fail their calls: a mutated module must not call into the system.
bool Refuse(Executor&, RuntimeProc&, CellList&, CellList&) {
  return false;
}
bool BindRefusing(Executor&, RuntimeProc& proc, std::uintptr_t) {
  proc.Handler = &Refuse;
  return true;
}

Outcome Observe(const Executor& exec) {
  Outcome o;
  o.status = exec.Status;
  o.error = exec.LastError;
  o.proc = exec.LastErrorProc;
  o.position = exec.LastErrorPos;
  o.param = exec.LastErrorParam;
  o.stackHeight = exec.ValueStack.Count();
  if (exec.Status == esPaused) o.resumeAt = exec.CurrentPosition;
  return o;
}

std::string Describe(const Trace& t) {
  std::ostringstream out;
  out << "loaded " << t.loaded << ", finished " << t.finished << "\n";
  for (const Outcome& o : t.runs) {
    out << "  status " << o.status << " error " << int(o.error) << " proc " << o.proc << " pos " << o.position
        << " param '" << o.param << "' stack " << o.stackHeight << " resume at " << o.resumeAt << "\n";
  }
  out << "  log:\n" << t.log << "  datagrams: " << t.datagrams.size() << " bytes\n";
  return out.str();
}

}  // namespace

Trace RunModule(std::string_view module, bool reference, const Options& options,
                const std::shared_ptr<const ModuleImage>& image) {
  Trace trace;
  Log log;
  Sender sender;
  ChatCommands chat(sender, [](std::chrono::milliseconds) {});
  RunContext context;
  context.ScriptName = "differential.pas";
  context.EventText = "onStart";
  context.Log = &log;
  context.Chat = &chat;
  {
    auto exec = std::make_unique<Executor>();
    exec->MemoryManager.SetCellLimit(options.cellLimit);
    if (options.memoryBudget != 0) exec->SetMemoryBudget(options.memoryBudget);
    if (options.callDepthLimit != 0) exec->CallDepthLimit = options.callDepthLimit;
    exec->Procs.RegisterSpecialProc("", &BindRefusing);
    RegisterHostFunctions(exec->Procs, context);
    for (auto& proc : exec->Procs.RegisteredProcs) {
      if (proc->Name == "WRITELN") {
        gWriteln = proc->Handler;
        proc->Handler = &PausingWriteln;
      } else if (proc->Name != "READLN" && !options.nativeHostFunctions) {
        proc->Handler = &Refuse;
      }
    }
    RegisterStandardLibrary(exec->Procs);
    gWritelnCalls = 0;
    gPauseEvery = options.pauseEvery;
    trace.loaded = image ? exec->LoadImage(image) : exec->LoadModule(module);
    if (trace.loaded) {
      std::uint64_t steps = 0;
      if (reference) {
        exec->OnStep = [&](Executor& e) {
          if (++steps > options.stepBudget) {
            trace.finished = false;
            e.Stop();
          }
        };
      } else {
        // A fast path that ran away where the reference finished must end too, as a difference.
        exec->OnSlice = [&](Executor& e) {
          if (++steps > 16) {
            trace.finished = false;
            e.Stop();
          }
        };
      }
      for (int run = 0; run < options.maxRuns; ++run) {
        if (!exec->Run()) break;
        trace.runs.push_back(Observe(*exec));
        if (exec->Status != esPaused || !trace.finished) break;
      }
    }
  }
  // The database's log lines carry the time of day; two runs a second apart are no difference.
  // Most logs carry no time at all: the regular expression, slow in the sanitizer build, runs only on
  // those that have a clock's "hh:mm:ss".
  static const std::regex kTimeOfDay("[0-9]{1,2} [^ \n]+ [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  trace.log = HasClockTime(log.text) ? std::regex_replace(log.text, kTimeOfDay, "<time>") : std::move(log.text);
  trace.datagrams = std::move(sender.bytes);
  return trace;
}

namespace {

// RunModule for the reference, a few hundred bytes further down the machine stack.
[[gnu::noinline]] Trace RunDeeper(std::string_view module, const Options& options, int levels) {
  volatile char pad[512];
  pad[0] = static_cast<char>(levels);
  if (levels > 0) return RunDeeper(module, options, levels - 1 + (pad[0] & 0));
  return RunModule(module, true, options);
}

bool StartsWith(const std::string& longer, const std::string& shorter) {
  return longer.compare(0, shorter.size(), shorter) == 0;
}

bool OneBeginsTheOther(const std::string& a, const std::string& b) {
  return a.size() < b.size() ? StartsWith(b, a) : StartsWith(a, b);
}

// The first of a trace's runs that ran out of memory, or its count of runs.
std::size_t FirstOutOfMemory(const Trace& t) {
  std::size_t i = 0;
  while (i < t.runs.size() && t.runs[i].error != erOutOfMemory) ++i;
  return i;
}

// The fast path's trace against a reference's that ran out of memory (Options::outOfMemoryAnywhere):
// the fast path must run out as well, in the same procedure, with the same pauses before as far as both
// got. What a resume after the error does depends on where it came, and is not compared.
bool RunOutAlike(const Trace& reference, const Trace& fast) {
  const std::size_t r = FirstOutOfMemory(reference);
  const std::size_t f = FirstOutOfMemory(fast);
  if (reference.loaded != fast.loaded || r == reference.runs.size() || f == fast.runs.size()) return false;
  if (fast.runs[f].status != reference.runs[r].status || fast.runs[f].proc != reference.runs[r].proc) return false;
  for (std::size_t i = 0; i < std::min(r, f); ++i) {
    if (!(reference.runs[i] == fast.runs[i])) return false;
  }
  return OneBeginsTheOther(reference.log, fast.log) && OneBeginsTheOther(reference.datagrams, fast.datagrams);
}

bool RunsAlike(const Trace& reference, const Trace& fast, const Options& options) {
  if (fast == reference) return true;
  return options.outOfMemoryAnywhere && RunOutAlike(reference, fast);
}

}  // namespace

std::string Compare(std::string_view module, const Options& options, bool* compared) {
  if (compared) *compared = false;
  const Trace reference = RunModule(module, true, options);
  if (!reference.loaded || !reference.finished) return {};
  {
    // Run it again on another heap layout and deeper in the machine stack: a run whose output depends
    // on addresses (a mutated module that hands a native function a reference where it expects a
    // number) or on the clock differs from itself, and is not compared.
    std::vector<std::unique_ptr<char[]>> ballast;
    for (std::size_t size = 8; size <= 1280; size += 8) {
      for (int i = 0; i < 8; ++i) ballast.push_back(std::make_unique<char[]>(size));
    }
    if (!(RunDeeper(module, options, 3) == reference)) return {};
  }
  if (compared) *compared = true;
  const Trace fast = RunModule(module, false, options);
  if (!RunsAlike(reference, fast, options)) return "reference:\n" + Describe(reference) + "fast path:\n" + Describe(fast);
  // Where an image can be built, twice from the same image: a run must leave nothing behind in what the
  // image's procedures share (their decoded and typed code) that a later run would see.
  if (const auto image = BuildModuleImage(module)) {
    for (const char* which : {"first", "second"}) {
      const Trace fromImage = RunModule(module, false, options, image);
      if (!RunsAlike(reference, fromImage, options))
        return "reference:\n" + Describe(reference) + "fast path, " + which + " run loaded from the image:\n" +
               Describe(fromImage);
    }
  }
  return {};
}

std::string CompileForBot(std::string_view source) {
  Compiler compiler;
  PrepareCompiler(compiler);
  std::string module;
  if (!compiler.Compile(std::string(source)) || !compiler.GetModule(module)) return {};
  return module;
}

}  // namespace qova::differential
