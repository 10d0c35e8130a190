// Tokenizer throughput over a generated script, so that changes to the scanner can be compared.
// Every event compiles every script again, so this is on the bot's hot path.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/front/names.h"
#include "engine/front/tokenizer.h"
#include "engine/front/pointer_list.h"

namespace {

using qova::Tokenizer;

// A script of roughly `bytes` bytes in the style of the bot's scripts: procedures with locals,
// string handling, comments of all kinds, numbers, character codes and CP1251 text in literals.
std::string GenerateScript(std::size_t bytes) {
  std::string s = "program Generated;\r\n{ generated for the tokenizer benchmark }\r\n";
  for (int n = 0; s.size() < bytes; ++n) {
    const std::string i = std::to_string(n);
    s += "procedure Handle" + i + "(const Text: string; var Count: Integer);\r\n";
    s += "var\r\n  Nick, Msg: string;\r\n  K: Longint;\r\n  R: Extended;\r\n";
    s += "begin\r\n";
    s += "  // split the event text into nick and message\r\n";
    s += "  Nick := Copy(Text, 1, Pos(#32, Text) - 1);\r\n";
    s += "  Msg := Copy(Text, Length(Nick) + 2, $FF);\r\n";
    s += "  (* greet the user in the channel *)\r\n";
    s += "  if (Msg = '!hello') and (Count >= 0) then\r\n";
    s += "    mes('\xcf\xf0\xe8\xe2\xe5\xf2, ' + Nick + '!' + #13#10)\r\n";
    s += "  else if Msg <> '' then begin\r\n";
    s += "    for K := 1 to " + i + " do Count := Count + K mod 7;\r\n";
    s += "    R := 3.25 * Count / 1.5;\r\n";
    s += "  end;\r\n";
    s += "end;\r\n\r\n";
  }
  s += "begin\r\nend.\r\n";
  return s;
}

std::int64_t CountTokens(const std::string& script) {
  Tokenizer parser;
  parser.SetText(script);
  std::int64_t tokens = 0;
  for (; parser.CurrentToken() != qova::tkEOF; parser.Next()) ++tokens;
  return tokens;
}

void BM_TokenizeScript(benchmark::State& state) {
  const std::string script = GenerateScript(static_cast<std::size_t>(state.range(0)));
  const std::int64_t tokens = CountTokens(script);
  Tokenizer parser;
  for (auto _ : state) {
    parser.SetText(script);
    while (parser.CurrentToken() != qova::tkEOF) parser.Next();
    benchmark::DoNotOptimize(parser.CurrentPos());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(script.size()));
  state.counters["tokens"] =
      benchmark::Counter(static_cast<double>(tokens * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["tokens_per_run"] = static_cast<double>(tokens);
}
BENCHMARK(BM_TokenizeScript)->Arg(16 << 10)->Arg(1 << 20);

// The raw scanner alone, without the token texts that Next copies out.
void BM_ScanTokenOnly(benchmark::State& state) {
  Tokenizer parser;
  parser.SetText(GenerateScript(1 << 20));
  const std::uint32_t size = static_cast<std::uint32_t>(parser.Text().size());
  std::int64_t tokens = 0;
  for (auto _ : state) {
    for (std::uint32_t pos = 0; pos < size;) {
      qova::ScanInfo scan = parser.ScanToken(pos);
      if (scan.Length <= 0) break;
      pos += static_cast<std::uint32_t>(scan.Length);
      ++tokens;
    }
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanTokenOnly);

void BM_NameHash(benchmark::State& state) {
  const std::string names[] = {"I", "COUNT", "DATARECEIVED", "TQOVAPASCALCOMPILER", "X1"};
  for (auto _ : state)
    for (const std::string& n : names) benchmark::DoNotOptimize(qova::NameHash(n));
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_NameHash);

void BM_PointerListAddClear(benchmark::State& state) {
  qova::PointerList list;
  for (auto _ : state) {
    for (std::int64_t i = 0; i < state.range(0); ++i) list.Add(&list);
    list.Clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PointerListAddClear)->Arg(100)->Arg(10000);

}  // namespace
