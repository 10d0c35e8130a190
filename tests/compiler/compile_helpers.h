// Helpers for compiler tests: compile a text and look at the messages and the module, or set up the
// declaration tables of a compile to call the compiler's parts directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/front/names.h"

namespace qova::test {

// "LINE:COL: [Error] : text" for a message, LINE and COL counted from 1 in `text` (bytes).
inline std::string Located(std::string_view text, const CompilerMessage& m) {
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < m.position && i < text.size(); ++i)
    if (text[i] == '\n') ++line, lineStart = i + 1;
  return std::to_string(line) + ":" + std::to_string(m.position - lineStart + 1) + ": " + MessageToString(m);
}

struct CompileResult {
  bool ok = false;
  std::vector<std::string> messages;  // located, in order
  std::string module;
};

inline CompileResult Compile(Compiler& compiler, std::string_view text) {
  CompileResult r;
  r.ok = compiler.Compile(text);
  for (uint32_t i = 0; i < compiler.MessageCount(); ++i) r.messages.push_back(Located(text, *compiler.GetMessage(i)));
  compiler.GetModule(r.module);
  return r;
}

inline CompileResult Compile(std::string_view text) {
  Compiler compiler;
  return Compile(compiler, text);
}

// A compiler with the declaration tables of a compile in place (standard declarations made) and the
// parser set to `text`, for calling the readers and the evaluator directly.
struct DeclarationState {
  Compiler compiler;
  explicit DeclarationState(std::string_view text = "") {
    compiler.StartStage(text);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < compiler.MessageCount(); ++i)
      out.push_back(Located(compiler.Text(), *compiler.GetMessage(i)));
    return out;
  }
};

// Little-endian u32 bytes, for writing expected modules.
inline std::string U32(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

inline std::string Header(uint32_t types, uint32_t procs, uint32_t vars, uint32_t mainProc = 0) {
  return std::string("QOVA") + U32(17) + U32(types) + U32(procs) + U32(vars) + U32(mainProc) + U32(0);
}

}  // namespace qova::test
