// Helpers for the procedure-body tests: compile a script with the library routines the body compiler
// relies on, pull one procedure's code out of the module and list it one instruction a line, so that a
// test states the expected code as readable text.
//
// Listing format: globals g0, g1, ...; stack variables by their offset from the frame (s1, s2 for
// locals and temporaries, s-1, s-2 for the result and the parameters); constants value:tTYPE;
// elements g0[3] and g0[s1]; jump targets as ->INDEX of the instruction they reach.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/format/module_format.h"
#include "tests/compiler/compile_helpers.h"

namespace qova::test {

// The routines of the standard library that the body compiler calls on the script's behalf, declared
// as the library declares them, plus a few ordinary host functions for the tests to call.
inline void DeclareBodyTestRoutines(Compiler& c) {
  c.OnUseUnit = [](Compiler& compiler, const std::string& unit) {
    if (unit != "SYSTEM") return true;
    compiler.DeclareFunction("Function StrGet(var S : String; I : Integer) : Char;");
    compiler.DeclareFunction("procedure StrSet(c : Char; I : Integer; var s : String);");
    if (ImportedProc* p = compiler.DeclareFunction("procedure setarraylength;"))
      p->declaration += " !V -1 @LENGTH " + std::to_string(compiler.LookupType("INTEGER"));
    compiler.DeclareFunction("function inttostr(i: Longint): string;");
    compiler.DeclareFunction("function Length(s : String) : Longint;");
    compiler.DeclareFunction("procedure Say(s: string);");
    compiler.DeclareFunction("procedure Swap(var a, b: Integer);");
    return true;
  };
}

struct BodyResult {
  bool ok = false;
  std::vector<std::string> messages;
  std::string module;
};

inline BodyResult CompileBody(std::string_view text) {
  Compiler compiler;
  DeclareBodyTestRoutines(compiler);
  CompileResult r = Compile(compiler, text);
  return BodyResult{r.ok, r.messages, r.module};
}

namespace detail {

struct Reader {
  std::string_view data;
  size_t pos = 0;
  bool ok = true;
  uint8_t U8() {
    if (pos + 1 > data.size()) return ok = false, 0;
    return static_cast<uint8_t>(data[pos++]);
  }
  uint32_t U32() {
    if (pos + 4 > data.size()) return ok = false, 0;
    uint32_t v = ReadU32LE(reinterpret_cast<const uint8_t*>(data.data() + pos));
    pos += 4;
    return v;
  }
  std::string Bytes(size_t n) {
    if (pos + n > data.size()) return ok = false, std::string();
    std::string s(data.substr(pos, n));
    pos += n;
    return s;
  }
};

inline std::string Variable(uint32_t n) {
  if (n < kFirstStackVar) return "g" + std::to_string(n);
  return "s" + std::to_string(static_cast<int32_t>(n - kFrameBaseVar));
}

}  // namespace detail

// The module's type codes, and each procedure's code (empty for imports).
struct ModuleParts {
  std::vector<uint8_t> types;
  std::vector<std::string> code;
  std::vector<std::string> importNames;  // per procedure, empty for script procedures
};

inline ModuleParts SplitModule(std::string_view module) {
  ModuleParts parts;
  detail::Reader r{module, kModuleHeaderSize};
  if (module.size() < kModuleHeaderSize) return parts;
  const uint32_t typeCount = ReadU32LE(reinterpret_cast<const uint8_t*>(module.data() + kHeaderTypeCount));
  const uint32_t procCount = ReadU32LE(reinterpret_cast<const uint8_t*>(module.data() + kHeaderProcCount));
  for (uint32_t i = 0; i < typeCount && r.ok; ++i) {
    const uint8_t kind = r.U8();
    parts.types.push_back(kind & kTypeCodeMask);
    if ((kind & kTypeCodeMask) == tcRecord) r.pos += 4 * size_t{r.U32()};
    if ((kind & kTypeCodeMask) == tcArray) r.U32();
  }
  for (uint32_t i = 0; i < procCount && r.ok; ++i) {
    const uint8_t flags = r.U8();
    if (flags & kProcImported) {
      parts.importNames.push_back(r.Bytes(r.U8()));
      if (flags == kProcFlagsImportWithData) r.Bytes(r.U32());
      parts.code.emplace_back();
      continue;
    }
    const uint32_t offset = r.U32();
    const uint32_t length = r.U32();
    if (flags == kProcFlagsExported) {
      r.Bytes(r.U32());
      r.Bytes(r.U32());
    }
    parts.importNames.emplace_back();
    parts.code.push_back(offset + length <= module.size() ? std::string(module.substr(offset, length)) : "");
  }
  return parts;
}

// One line per instruction, in the listing format above.
inline std::vector<std::string> Disassemble(std::string_view code, const std::vector<uint8_t>& types) {
  static const char* const kCalc[] = {"add", "sub", "mul", "div", "mod", "shl", "shr", "and", "or", "xor"};
  static const char* const kCompare[] = {">=", "<=", ">", "<", "<>", "="};
  detail::Reader r{code};
  std::vector<std::string> lines;
  std::vector<size_t> starts;
  std::vector<std::pair<size_t, uint32_t>> jumps;  // line, target position
  auto operand = [&]() -> std::string {
    const uint8_t kind = r.U8();
    const uint32_t n = r.U32();
    switch (kind) {
      case okVariable: return detail::Variable(n);
      case okElementFixed: return detail::Variable(n) + "[" + std::to_string(r.U32()) + "]";
      case okElementVariable: return detail::Variable(n) + "[" + detail::Variable(r.U32()) + "]";
      case okConstant: {
        const uint8_t base = n < types.size() ? types[n] : 0;
        std::string value;
        if (base == tcString || base == tcPChar) {
          value = "'" + r.Bytes(r.U32()) + "'";
        } else {
          const uint32_t size = ConstantSize(base);
          const std::string bytes = r.Bytes(size);
          uint64_t v = 0;
          for (size_t i = 0; i < bytes.size() && i < 8; ++i) v |= uint64_t{static_cast<uint8_t>(bytes[i])} << (8 * i);
          if (size == 4 && base == tcS32)
            value = std::to_string(static_cast<int32_t>(v));
          else if (size <= 8)
            value = std::to_string(v);
          else
            value = "ext";
        }
        return value + ":t" + std::to_string(n);
      }
      default: return "?";
    }
  };
  auto target = [&](std::string& line, uint32_t displacementEnd, uint32_t displacement) {
    jumps.emplace_back(lines.size(), displacementEnd + displacement);
    line += "->@";
  };
  while (r.pos < code.size() && r.ok) {
    starts.push_back(r.pos);
    const uint8_t op = r.U8();
    std::string line;
    switch (op) {
      case opAssign: line = "Assign " + operand(); line += ", " + operand(); break;
      case opCalculate: {
        const uint8_t c = r.U8();
        line = std::string("Calc ") + (c <= 9 ? kCalc[c] : "?") + " " + operand();
        line += ", " + operand();
        break;
      }
      case opPush: line = "Push " + operand(); break;
      case opPushVar: line = "PushVar " + operand(); break;
      case opPop: line = "Pop"; break;
      case opCall: line = "Call " + std::to_string(r.U32()); break;
      case opJump: {
        line = "Jump ";
        const uint32_t d = r.U32();
        target(line, static_cast<uint32_t>(r.pos), d);
        break;
      }
      case opJumpIfTrue:
      case opJumpIfFalse: {
        line = op == opJumpIfTrue ? "JumpIfTrue " : "JumpIfFalse ";
        const uint32_t d = r.U32();
        const std::string cond = operand();
        target(line, static_cast<uint32_t>(r.pos), d);
        line += ", " + cond;
        break;
      }
      case opReturn: line = "Return"; break;
      case opSetStackType: line = "SetStackType t" + std::to_string(r.U32()); line += ", " + std::to_string(r.U32()); break;
      case opPushType: line = "PushType t" + std::to_string(r.U32()); break;
      case opCompare: {
        const uint8_t c = r.U8();
        line = std::string("Compare ") + (c <= 5 ? kCompare[c] : "?") + " " + operand();
        line += ", " + operand();
        line += ", " + operand();
        break;
      }
      case opCallVar: line = "CallVar " + operand(); break;
      case opSetPointer: line = "SetPointer " + operand(); line += ", " + operand(); break;
      case opNot: line = "Not " + operand(); break;
      case opNegate: line = "Negate " + operand(); break;
      case opSetFlag: line = "SetFlag " + operand(); line += ", " + std::to_string(r.U8()); break;
      case opJumpIfFlag: {
        line = "JumpIfFlag ";
        const uint32_t d = r.U32();
        target(line, static_cast<uint32_t>(r.pos), d);
        break;
      }
      case opTry: {
        uint32_t fields[4];
        for (uint32_t& f : fields) f = r.U32();
        line = "Try";
        for (int i = 0; i < 4; ++i) {
          line += i ? ", " : " ";
          if (fields[i] == kNoTryBlock) {
            line += "-";
          } else {
            jumps.emplace_back(lines.size(), static_cast<uint32_t>(r.pos) + fields[i]);
            line += "->@";
          }
        }
        break;
      }
      case opEndTry: line = "EndTry " + std::to_string(r.U8()); break;
      default: line = "?" + std::to_string(op); break;
    }
    lines.push_back(line);
  }
  if (!r.ok) lines.push_back("<truncated>");
  // Replace each "->@" in order with the index of the instruction at the target (or the end).
  for (auto& [lineIndex, position] : jumps) {
    std::string label = "?";
    for (size_t i = 0; i < starts.size(); ++i)
      if (starts[i] == position) label = std::to_string(i);
    if (position == code.size()) label = "end";
    std::string& line = lines[lineIndex];
    line.replace(line.find("->@"), 3, "->" + label);
  }
  return lines;
}

// The listing of procedure `proc` (0 is the main body) of a script that must compile.
inline std::vector<std::string> CodeOf(const BodyResult& r, size_t proc = 0) {
  if (!r.ok) return {"<compile failed>"};
  ModuleParts parts = SplitModule(r.module);
  if (proc >= parts.code.size()) return {"<no such procedure>"};
  return Disassemble(parts.code[proc], parts.types);
}

}  // namespace qova::test
