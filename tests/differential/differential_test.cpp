// The fast path against the reference loop on every script case, on the executor's fuzz corpus and on
// randomly mutated copies of both, with pauses and resumes (see differential.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/exec/exact_double.h"
#include "tests/differential/differential.h"

namespace qova::differential {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Script cases compiled as the bot compiles them, in a stable order.
std::vector<std::pair<std::string, std::string>> CaseModules() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(QOVA_SOURCE_DIR "/tests/scripts/cases")) {
    if (entry.path().extension() == ".pas") files.push_back(entry.path());
  }
  // The kernels, and scripts written for the fast path's own cases (its checks failing midway).
  for (const char* folder : {"/bench/kernels", "/tests/differential/scripts"}) {
    for (const auto& entry : fs::directory_iterator(std::string(QOVA_SOURCE_DIR) + folder)) {
      if (entry.path().extension() == ".pas") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, std::string>> modules;
  for (const fs::path& file : files) {
    std::string module = CompileForBot(ReadFile(file));
    if (!module.empty()) modules.emplace_back(file.filename().string(), std::move(module));
  }
  return modules;
}

std::vector<std::pair<std::string, std::string>> CorpusModules() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(QOVA_SOURCE_DIR "/tests/fuzz/corpus/exec"))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, std::string>> modules;
  for (const fs::path& file : files) modules.emplace_back(file.filename().string(), ReadFile(file));
  return modules;
}

TEST(FastPathDifferential, ScriptCasesAndCorpusRunAlikeWithPausesAndResumes) {
  auto modules = CaseModules();
  auto corpus = CorpusModules();
  modules.insert(modules.end(), corpus.begin(), corpus.end());
  int compared = 0;
  for (int pauseEvery : {0, 1, 3}) {
    Options options;
    options.pauseEvery = pauseEvery;
    for (const auto& [name, module] : modules) {
      bool wasCompared = false;
      EXPECT_EQ(Compare(module, options, &wasCompared), "") << name << ", pause every " << pauseEvery;
      compared += wasCompared;
    }
  }
  RecordProperty("compared", compared);
  // Most cases finish well inside the budget; a harness that compared nothing would prove nothing.
  EXPECT_GT(compared, static_cast<int>(modules.size()));
}

TEST(FastPathDifferential, RunsAtTheCellLimitFailAlike) {
  int compared = 0;
  for (const auto& [name, module] : CaseModules()) {
    for (std::size_t limit = 20; limit <= 120; limit += 5) {
      Options options;
      options.cellLimit = limit;
      bool wasCompared = false;
      EXPECT_EQ(Compare(module, options, &wasCompared), "") << name << ", cell limit " << limit;
      compared += wasCompared;
    }
  }
  RecordProperty("compared", compared);
  EXPECT_GT(compared, 0);
}

// Runs the modules under each of the options, and expects both paths alike; returns how many runs were
// compared.
int CompareUnder(const std::vector<std::pair<std::string, std::string>>& modules, const std::vector<Options>& sweep,
                 const char* what, std::size_t (*setting)(const Options&)) {
  int compared = 0;
  for (const auto& [name, module] : modules) {
    for (const Options& options : sweep) {
      bool wasCompared = false;
      EXPECT_EQ(Compare(module, options, &wasCompared), "") << name << ", " << what << " " << setting(options);
      compared += wasCompared;
    }
  }
  return compared;
}

// Memory budgets from `first` to `last`, `step` apart, under the rule for running out of memory.
std::vector<Options> MemoryBudgets(std::size_t first, std::size_t last, std::size_t step) {
  std::vector<Options> sweep;
  for (std::size_t budget = first; budget <= last; budget += step) {
    Options options;
    options.memoryBudget = budget;
    options.outOfMemoryAnywhere = true;
    sweep.push_back(options);
  }
  return sweep;
}

// The fault this sweep was written for: the fast path kept cells cached after a recursion, and the
// blocks holding them, where the reference had freed them, and then ran out of memory on a long string
// that the reference made within the same budget.
TEST(FastPathDifferential, RunsWithinAMemoryBudgetCompleteAlike) {
  std::vector<std::pair<std::string, std::string>> deep;
  for (const auto& entry : CaseModules()) {
    if (entry.first == "deep_then_long_string.pas") deep.push_back(entry);
  }
  ASSERT_EQ(deep.size(), 1u);
  const auto budgetOf = [](const Options& o) { return o.memoryBudget; };
  const std::vector<Options> fine = MemoryBudgets(40000, 160000, 256);
  int compared = CompareUnder(deep, fine, "memory budget", budgetOf);
  // Every script case, over budgets from almost nothing to more than most of them hold.
  compared += CompareUnder(CaseModules(), MemoryBudgets(4096, 98304, 6000), "memory budget", budgetOf);
  RecordProperty("compared", compared);
  EXPECT_GT(compared, static_cast<int>(fine.size()));
}

// A comparison with a string constant holds the constant's cell and bytes while it runs; where both
// certainly fit, the fast path only counts them. Swept finely around the run's peak, where the
// comparison itself is what runs out.
TEST(FastPathDifferential, ConstantsComparedAtTheLimitsFailAlike) {
  std::vector<std::pair<std::string, std::string>> constants;
  for (const auto& entry : CaseModules()) {
    if (entry.first == "constant_strings_at_the_limits.pas") constants.push_back(entry);
  }
  ASSERT_EQ(constants.size(), 1u);
  std::vector<Options> cellLimits;
  for (std::size_t limit = 10; limit <= 80; ++limit) {
    Options options;
    options.cellLimit = limit;
    cellLimits.push_back(options);
  }
  int compared = CompareUnder(constants, cellLimits, "cell limit", [](const Options& o) { return o.cellLimit; });
  compared += CompareUnder(constants, MemoryBudgets(2048, 12288, 32), "memory budget",
                           [](const Options& o) { return o.memoryBudget; });
  RecordProperty("compared", compared);
  EXPECT_GT(compared, 0);
}

TEST(FastPathDifferential, RunsAtTheCallDepthLimitFailAlike) {
  std::vector<Options> sweep;
  for (std::uint32_t depth : {1u, 2u, 3u, 5u, 8u, 16u, 40u, 100u, 300u, 301u}) {
    Options options;
    options.callDepthLimit = depth;
    options.outOfMemoryAnywhere = true;
    sweep.push_back(options);
  }
  const int compared = CompareUnder(CaseModules(), sweep, "call depth limit",
                                    [](const Options& o) { return std::size_t{o.callDepthLimit}; });
  RecordProperty("compared", compared);
  EXPECT_GT(compared, 0);
}

// The fast path's real arithmetic takes the FMA route where the CPU has it (the tests above); the x87
// route it takes elsewhere must agree with the reference as well.
TEST(FastPathDifferential, RealScriptsRunAlikeWithoutFma) {
  SetFmaRoute(false);
  int compared = 0;
  for (const auto& [name, module] : CaseModules()) {
    if (name.find("real") == std::string::npos) continue;
    bool wasCompared = false;
    EXPECT_EQ(Compare(module, Options{}, &wasCompared), "") << name;
    compared += wasCompared;
  }
  SetFmaRoute(true);
  RecordProperty("compared", compared);
  EXPECT_GE(compared, 2);
}

TEST(FastPathDifferential, MutatedModulesRunAlike) {
  auto modules = CaseModules();
  auto corpus = CorpusModules();
  modules.insert(modules.end(), corpus.begin(), corpus.end());
  std::mt19937 random(12);
  Options options;
  options.stepBudget = 20000;
  options.nativeHostFunctions = false;
  int compared = 0;
  for (const auto& [name, module] : modules) {
    // Its mutations mostly make deeper recursions and longer strings, which time the machine rather than
    // compare the interpreters (under the sanitizers, for many minutes); the budget sweeps cover it.
    if (name == "deep_then_long_string.pas") continue;
    for (int round = 0; round < 40; ++round) {
      std::string mutated = module;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes && mutated.size() > 28; ++i) {
        const std::size_t at = 28 + random() % (mutated.size() - 28);
        // Small values are opcodes, operand kinds and low bytes of numbers: the mutations that still
        // load and go on running.
        mutated[at] = static_cast<char>(random() % 3 == 0 ? random() % 256 : random() % 24);
      }
      bool wasCompared = false;
      EXPECT_EQ(Compare(mutated, options, &wasCompared), "") << name << ", mutation round " << round;
      compared += wasCompared;
    }
  }
  RecordProperty("compared", compared);
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace qova::differential
