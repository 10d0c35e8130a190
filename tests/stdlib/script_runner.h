// Compiles and runs a small script with the standard library, as the bot does, and collects what it
// wrote with Writeln and how it ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qova {

class Compiler;
class Executor;

struct ScriptRun {
  bool compiled = false;
  std::string messages;  // the compiler's messages, one per line
  bool loaded = false;
  std::string output;  // Writeln lines, each ended by "\n"
  std::uint8_t error = 0;
  std::string errorText;  // ErrorToText of the error record, when the run ended with an error
};

struct ScriptHooks {
  // Declarations beyond Writeln and the standard library (called from OnUseUnit for SYSTEM), and any
  // other setting of the compiler.
  std::function<void(Compiler&)> prepareCompiler;
  std::function<void(Compiler&)> declare;
  // Registrations beyond Writeln and the standard library, made before them.
  std::function<void(Executor&)> registerProcs;
};

ScriptRun RunScript(std::string_view source, const ScriptHooks& hooks = {});

// A whole program around a statement list, with optional declarations before its BEGIN.
std::string Program(std::string_view statements, std::string_view declarations = {});

}  // namespace qova
