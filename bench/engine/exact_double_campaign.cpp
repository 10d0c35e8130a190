// A long run of the check in tests/exec/exact_double_test.cpp: the FMA route of Double arithmetic
// against the x87 unit on random and near-tie operations, many more than the unit test can afford.
//
//   exact_double_campaign [OPERATIONS [SEED]]     (default 100000000 operations, seed 1)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/exec/real_cases.h"

int main(int argc, char** argv) {
  using namespace qova;
  // --help is only recognised as the first argument and ends the run with code 0.
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: %s [OPERATIONS [SEED]]\n"
                "Checks OPERATIONS (default 100000000) Double additions, subtractions, multiplications and\n"
                "divisions on random and near-tie operands, by the FMA route against the x87 unit; prints\n"
                "the counts and returns 1 on any mismatch.\n",
                argv[0]);
    return 0;
  }
  char* end = nullptr;
  // A count with trailing characters or a value of 0 is refused with code 2: "abc" parses to 0 and
  // leaves end on 'a'.
  const std::uint64_t operations = argc > 1 ? std::strtoull(argv[1], &end, 10) : 100000000;
  if (argc > 1 && (*end != '\0' || operations == 0)) {
    std::fprintf(stderr, "%s: OPERATIONS must be a positive number\n", argv[0]);
    return 2;
  }
  // The seed is not checked; text that is not a number gives seed 0.
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  // Code 2 for a run that cannot check anything keeps it apart from 1, which means a mismatch was
  // found.
  if (!CpuHasFma()) {
    std::fprintf(stderr, "%s: this CPU has no FMA; the x87 unit does everything here\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  test::RealTally ordinary, edges;
  test::RealCaseGenerator generator(seed);
  while (ordinary.checked + edges.checked < operations) generator.CheckNext(ordinary, edges);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& [name, tally] : {std::pair{"ordinary", &ordinary}, std::pair{"edges", &edges}}) {
    // Declined is given as a share of checked: 150 of 1,000,000 prints 0.015%.
    std::printf("%-9s %12llu checked  %10llu left to the x87 unit (%.3f%%)  %llu mismatches\n", name,
                static_cast<unsigned long long>(tally->checked), static_cast<unsigned long long>(tally->declined),
                100.0 * static_cast<double>(tally->declined) / static_cast<double>(tally->checked),
                static_cast<unsigned long long>(tally->mismatches));
    if (tally->mismatches) std::printf("  first: %s\n", tally->firstMismatch.c_str());
  }
  std::printf("%.1f s\n", seconds);
  // 0 only when both tallies found no mismatch.
  return ordinary.mismatches + edges.mismatches == 0 ? 0 : 1;
}
