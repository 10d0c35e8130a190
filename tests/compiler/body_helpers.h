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

#include "engine/format/instruction_reader.h"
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

namespace detail {

inline std::string ConstantText(const DecodedOperand& o) {
  if (o.fault != OperandFault::kNone) return "0:t" + std::to_string(o.number);
  std::string value;
  if (IsStringBase(o.constantBase)) {
    value = "'" + std::string(reinterpret_cast<const char*>(o.value), o.valueLength) + "'";
  } else if (o.valueLength > 8) {
    value = "ext";
  } else {
    uint64_t v = 0;
    for (uint32_t i = 0; i < o.valueLength; ++i) v |= uint64_t{o.value[i]} << (8 * i);
    value = o.constantBase == tcS32 ? std::to_string(static_cast<int32_t>(v)) : std::to_string(v);
  }
  return value + ":t" + std::to_string(o.number);
}

inline std::string OperandText(const DecodedOperand& o) {
  if (o.fault == OperandFault::kInvalidKind) return "?";
  switch (o.kind) {
    case okConstant: return ConstantText(o);
    case okElementFixed: return Variable(o.number) + "[" + std::to_string(o.index) + "]";
    case okElementVariable: return Variable(o.number) + "[" + Variable(o.index) + "]";
    default: return Variable(o.number);
  }
}

}  // namespace detail

// One line per instruction, in the listing format above.
inline std::vector<std::string> Disassemble(std::string_view code, const std::vector<uint8_t>& types) {
  static const char* const kCalc[] = {"add", "sub", "mul", "div", "mod", "shl", "shr", "and", "or", "xor"};
  static const char* const kCompare[] = {">=", "<=", ">", "<", "<>", "="};
  const auto* bytes = reinterpret_cast<const uint8_t*>(code.data());
  uint32_t position = 0;
  CodeCursor cursor(bytes, static_cast<uint32_t>(code.size()), position);
  const auto baseOf = [&](uint32_t type) -> uint32_t { return type < types.size() ? types[type] : tcReturnAddress; };
  std::vector<std::string> lines;
  std::vector<size_t> starts;
  std::vector<std::pair<size_t, uint32_t>> jumps;  // line, target position
  while (position < code.size()) {
    starts.push_back(position);
    DecodedInstruction in;
    const DecodeResult result = DecodeInstruction(cursor, baseOf, in);
    if (result == DecodeResult::kTruncated) {
      lines.push_back("<truncated>");
      break;
    }
    if (result == DecodeResult::kInvalidOpcode) {
      lines.push_back("?" + std::to_string(in.opcode));
      continue;
    }
    std::string line = in.opcode == opCalculate ? "Calc" : in.info->name;
    for (int i = 0; i < in.info->fieldCount; ++i) {
      const DecodedField& field = in.fields[i];
      const bool afterOperation =
          i > 0 && (in.fields[i - 1].kind == Field::kCalcOperation || in.fields[i - 1].kind == Field::kComparison);
      line += i == 0 || afterOperation ? " " : ", ";
      switch (field.kind) {
        case Field::kOperand: line += detail::OperandText(field.operand); break;
        case Field::kCalcOperation: line += field.value <= kLastCalcOperation ? kCalc[field.value] : "?"; break;
        case Field::kComparison: line += field.value <= kLastCompareOperation ? kCompare[field.value] : "?"; break;
        case Field::kTypeIndex: line += "t" + std::to_string(field.value); break;
        case Field::kJump:
        case Field::kTryTarget:
          if (field.value == kNoTryBlock && field.kind == Field::kTryTarget) {
            line += "-";
          } else {
            jumps.emplace_back(lines.size(), in.Target(i));
            line += "->@";
          }
          break;
        default: line += std::to_string(field.value); break;
      }
    }
    lines.push_back(line);
  }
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
