#include "tools/qovac/module_dump.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/format/module_format.h"

namespace qova {

namespace {

// Every read is bounds-checked; running off the end ends the listing with a note.
struct Truncated : std::runtime_error {
  Truncated() : std::runtime_error("truncated") {}
};

class Reader {
 public:
  Reader(std::string_view bytes, size_t start = 0, size_t end = std::string_view::npos)
      : bytes_(bytes), pos_(start), end_(std::min(end, bytes.size())) {}
  size_t pos() const { return pos_; }
  bool atEnd() const { return pos_ >= end_; }
  uint8_t U8() {
    if (pos_ + 1 > end_) throw Truncated();
    return static_cast<uint8_t>(bytes_[pos_++]);
  }
  uint32_t U32() {
    if (pos_ + 4 > end_) throw Truncated();
    const uint32_t v = ReadU32LE(reinterpret_cast<const uint8_t*>(bytes_.data() + pos_));
    pos_ += 4;
    return v;
  }
  std::string_view Bytes(uint64_t n) {
    if (n > end_ - pos_) throw Truncated();
    std::string_view v = bytes_.substr(pos_, n);
    pos_ += n;
    return v;
  }

 private:
  std::string_view bytes_;
  size_t pos_;
  size_t end_;
};

const char* CalcName(uint8_t op) {
  static const char* const names[] = {"add", "sub", "mul", "div", "mod", "shl", "shr", "and", "or", "xor"};
  return op <= kLastCalcOperation ? names[op] : "?";
}

const char* CompareName(uint8_t op) {
  static const char* const names[] = {">=", "<=", ">", "<", "<>", "="};
  return op <= kLastCompareOperation ? names[op] : "?";
}

std::string Format(const char* fmt, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

// Globals as gN, stack slots relative to the frame base: fp+1 is the first local, fp-1 what the
// caller pushed last (a function's result, or a procedure's first parameter).
std::string VariableName(uint32_t number) {
  if (number < kFirstStackVar) return Format("g%u", number);
  const auto rel = static_cast<int32_t>(number - kFrameBaseVar);
  return rel >= 0 ? Format("fp+%d", rel) : Format("fp%d", rel);
}

std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) {
      out += Format("'#%u'", b);
    } else if (c == '\'') {
      out += "''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Import data is a call description or a library text: binary descriptions read better in hex.
std::string ImportData(std::string_view data) {
  bool printable = true;
  for (char c : data) printable = printable && static_cast<unsigned char>(c) >= 32 && c != 127;
  if (printable) return Quoted(data);
  std::string out = "hex";
  for (char c : data) out += Format(" %02X", static_cast<unsigned char>(c));
  return out;
}

class Disassembler {
 public:
  explicit Disassembler(const std::vector<uint8_t>& typeCodes) : types_(typeCodes) {}

  // Undecodable places met since the last call.
  int TakeFaults() {
    const int n = faults_;
    faults_ = 0;
    return n;
  }

  std::string Instruction(Reader& r, size_t codeStart) {
    const uint8_t op = r.U8();
    const InstructionInfo* info = InstructionOf(op);
    if (!info) {
      ++faults_;
      return Format("<invalid opcode %u>", op);
    }
    // Jump targets count from the end of the instruction, so they are written once all of it is read.
    std::string fields[kMaxInstructionFields];
    uint32_t jumps[kMaxInstructionFields] = {};
    for (int i = 0; i < info->fieldCount; ++i) fields[i] = FieldText(r, info->fields[i], jumps[i]);
    std::string line = info->name;
    int tryTargets = 0;
    for (int i = 0; i < info->fieldCount; ++i) {
      const bool afterOperation = i > 0 && (info->fields[i - 1] == Field::kCalcOperation ||
                                            info->fields[i - 1] == Field::kComparison);
      line += i == 0 || afterOperation ? " " : ", ";
      switch (info->fields[i]) {
        case Field::kJump:
          line += JumpText(jumps[i], r.pos(), codeStart);
          break;
        case Field::kTryTarget: {
          static const char* const names[] = {"finally", "except", "finally2", "end"};
          line += names[tryTargets++];
          line +=
              jumps[i] == kNoTryBlock ? std::string(" none") : " " + JumpText(jumps[i], r.pos(), codeStart);
          break;
        }
        default:
          line += fields[i];
          break;
      }
    }
    return line;
  }

 private:
  static std::string JumpText(uint32_t offset, size_t after, size_t codeStart) {
    return Format("-> %04lld", static_cast<long long>(after - codeStart) + static_cast<int32_t>(offset));
  }

  // The text of one field; a jump's displacement goes to `jump` instead.
  std::string FieldText(Reader& r, Field field, uint32_t& jump) {
    switch (field) {
      case Field::kOperand:
        return Operand(r);
      case Field::kCalcOperation:
        return CalcName(r.U8());
      case Field::kComparison:
        return CompareName(r.U8());
      case Field::kInvert:
        return Format("invert %u", r.U8());
      case Field::kBlockKind:
        return Format("%u", r.U8());
      case Field::kProcIndex:
        return Format("proc %u", r.U32());
      case Field::kTypeIndex:
        return Format("type %u", r.U32());
      case Field::kStackOffset:
        return Format("fp+%u", r.U32());
      case Field::kJump:
      case Field::kTryTarget:
        jump = r.U32();
        return {};
    }
    return {};
  }

  std::string Operand(Reader& r) {
    const uint8_t kind = r.U8();
    const uint32_t value = r.U32();
    switch (kind) {
      case okVariable:
        return VariableName(value);
      case okConstant:
        return Constant(r, value);
      case okElementFixed:
        return Format("%s[%u]", VariableName(value).c_str(), r.U32());
      case okElementVariable: {
        const uint32_t index = r.U32();
        return VariableName(value) + "[" + VariableName(index) + "]";
      }
      default:
        ++faults_;
        return Format("<operand kind %u>", kind);
    }
  }

  std::string Constant(Reader& r, uint32_t type) {
    if (type >= types_.size()) {
      ++faults_;
      return Format("<constant of unknown type %u>", type);
    }
    const uint8_t code = types_[type];
    std::string text;
    switch (code) {
      case tcString:
      case tcPChar:
        text = Quoted(r.Bytes(r.U32()));
        break;
      case tcU8: text = Format("%u", static_cast<uint8_t>(r.Bytes(1)[0])); break;
      case tcS8: text = Format("%d", static_cast<int8_t>(r.Bytes(1)[0])); break;
      case tcU16:
      case tcS16: {
        std::string_view b = r.Bytes(2);
        const auto v = static_cast<uint16_t>(static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8);
        text = code == tcU16 ? Format("%u", v) : Format("%d", static_cast<int16_t>(v));
        break;
      }
      case tcU32: text = Format("%u", r.U32()); break;
      case tcS32: text = Format("%d", static_cast<int32_t>(r.U32())); break;
      case tcS64: {
        const uint64_t lo = r.U32();
        const uint64_t hi = r.U32();
        text = Format("%lld", static_cast<long long>(lo | hi << 32));
        break;
      }
      case tcSingle: {
        const uint32_t raw = r.U32();
        float f;
        std::memcpy(&f, &raw, 4);
        text = Format("%.9g", static_cast<double>(f));
        break;
      }
      case tcDouble: {
        const uint64_t lo = r.U32();
        const uint64_t hi = r.U32();
        const uint64_t raw = lo | hi << 32;
        double d;
        std::memcpy(&d, &raw, 8);
        text = Format("%.17g", d);
        break;
      }
      case tcExtended: {
        std::string_view b = r.Bytes(10);
        long double v = 0;
        static_assert(std::numeric_limits<long double>::digits == 64);
        std::memcpy(&v, b.data(), 10);
        text = Format("%.21Lg", v);
        break;
      }
      default:
        ++faults_;
        return Format("<constant of type %u (%s)>", type, BaseName(code));
    }
    return Format("%s:%u", text.c_str(), type);
  }

  const std::vector<uint8_t>& types_;
  int faults_ = 0;
};

struct ScriptProc {
  uint32_t index;
  uint32_t offset;
  uint32_t length;
};

// The header and the type, procedure and variable tables. Throws Truncated where the module ends early.
void ListTables(std::string_view module, Reader& r, std::string& out, std::vector<uint8_t>& typeCodes,
                std::vector<ScriptProc>& scriptProcs) {
  const std::string_view magic = r.Bytes(4);
  const uint32_t version = r.U32();
  const uint32_t typeCount = r.U32();
  const uint32_t procCount = r.U32();
  const uint32_t varCount = r.U32();
  const uint32_t mainProc = r.U32();
  r.U32();  // reserved
  out += Format("module: %zu bytes, magic %s, version %u\n", module.size(), Quoted(magic).c_str(), version);
  out += Format("main procedure: %s\n", mainProc == kNoMainProc ? "none" : Format("%u", mainProc).c_str());

  out += Format("types: %u\n", typeCount);
  for (uint32_t i = 0; i < typeCount; ++i) {
    const uint8_t kind = r.U8();
    const uint8_t code = kind & kTypeCodeMask;
    typeCodes.push_back(code);
    std::string line = Format("  %u: %s", i, BaseName(code));
    if (code == tcRecord) {
      const uint32_t fields = r.U32();
      line += " (";
      for (uint32_t f = 0; f < fields; ++f) line += Format(f ? ", %u" : "%u", r.U32());
      line += ")";
    } else if (code == tcArray) {
      line += Format(" of %u", r.U32());
    }
    if (kind & kTypeHasExportName) line += " export " + Quoted(r.Bytes(r.U32()));
    out += line + "\n";
  }

  out += Format("procedures: %u\n", procCount);
  for (uint32_t i = 0; i < procCount; ++i) {
    const uint8_t flags = r.U8();
    if (flags & kProcImported) {
      std::string line = Format("  %u: import %s", i, Quoted(r.Bytes(r.U8())).c_str());
      if (flags == kProcFlagsImportWithData) line += " data " + ImportData(r.Bytes(r.U32()));
      out += line + "\n";
      continue;
    }
    const uint32_t offset = r.U32();
    const uint32_t length = r.U32();
    std::string line = Format("  %u: script, code at %u, %u bytes", i, offset, length);
    if (flags == kProcFlagsExported) {
      line += ", export " + Quoted(r.Bytes(r.U32()));
      line += " declaration " + Quoted(r.Bytes(r.U32()));
    }
    out += line + "\n";
    scriptProcs.push_back({i, offset, length});
  }

  out += Format("variables: %u\n", varCount);
  for (uint32_t i = 0; i < varCount; ++i) {
    const uint32_t type = r.U32();
    const uint8_t flags = r.U8();
    std::string line = Format("  g%u: type %u", i, type);
    if (flags & kVarHasExportName) line += " export " + Quoted(r.Bytes(r.U32()));
    out += line + "\n";
  }
}

// One procedure's code, an instruction a line; returns the undecodable places.
int ListCode(std::string_view module, const ScriptProc& proc, Disassembler& disassembler, std::string& out,
             const SourceNote& sourceNote) {
  int faults = 0;
  out += Format("code of procedure %u:\n", proc.index);
  if (proc.offset > module.size() || proc.length > module.size() - proc.offset) {
    out += "  <code lies outside the module>\n";
    return 1;
  }
  Reader code(module, proc.offset, static_cast<size_t>(proc.offset) + proc.length);
  while (!code.atEnd()) {
    const size_t at = code.pos() - proc.offset;
    if (sourceNote) {
      const std::string note = sourceNote(proc.index, static_cast<uint32_t>(at));
      if (!note.empty()) out += "        ; " + note + "\n";
    }
    try {
      const std::string line = disassembler.Instruction(code, proc.offset);
      out += Format("  %04zu  ", at) + line + "\n";
      faults += disassembler.TakeFaults();
      if (line.rfind("<invalid opcode", 0) == 0) break;  // nothing after it can be decoded
    } catch (const Truncated&) {
      out += Format("  %04zu  <instruction runs past the end of the code>\n", at);
      ++faults;
      break;
    }
  }
  return faults;
}

}  // namespace

std::string DumpModule(std::string_view module, int* faults, const SourceNote& sourceNote) {
  int faultCount = 0;
  struct Report {
    int& count;
    int* target;
    ~Report() {
      if (target) *target = count;
    }
  } report{faultCount, faults};
  std::string out;
  Reader r(module);
  std::vector<ScriptProc> scriptProcs;
  std::vector<uint8_t> typeCodes;
  try {
    ListTables(module, r, out, typeCodes, scriptProcs);
  } catch (const Truncated&) {
    out += "<module ends inside its tables>\n";
    ++faultCount;
    return out;
  }
  Disassembler disassembler(typeCodes);
  for (const ScriptProc& proc : scriptProcs) faultCount += ListCode(module, proc, disassembler, out, sourceNote);
  return out;
}

}  // namespace qova
