// libFuzzer entry: any text is tokenized to its end without faults or endless loops.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/front/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qova::Tokenizer parser;
  int errors = 0;
  parser.OnParserError = [&](qova::Tokenizer&, qova::ScanResult, std::uint32_t) { ++errors; };
  parser.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t steps = 0;
  while (parser.CurrentToken() != qova::tkEOF) {
    if (++steps > size || parser.CurrentPos() + static_cast<std::size_t>(parser.TokenLength()) > size)
      __builtin_trap();
    parser.Next();
  }
  if (errors > 1) __builtin_trap();
  return 0;
}
