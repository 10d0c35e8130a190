/*
 * Lists a compiled module in two passes. ListTables reads the header and the type, procedure and
 * variable tables in sequence through a bounds-checked Reader, recording each type's base code and
 * each script procedure's code range. ListCode then decodes each recorded range with
 * DecodeInstruction and formats each instruction through a Disassembler, which resolves base types
 * from the recorded codes. A module that ends inside its tables stops the whole listing with a
 * note, while bad code stops only its own procedure. Every fault is counted and handed back
 * through DumpModule's optional pointer.
 */
#include "tools/qovac/module_dump.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/format/instruction_reader.h"
#include "engine/format/module_format.h"

namespace qova {

namespace {

// Every read is bounds-checked; running off the end ends the listing with a note.
struct Truncated : std::runtime_error {
  // Every Reader read throws this when bytes are missing; only DumpModule catches it, around the
  // table pass.
  Truncated() : std::runtime_error("truncated") {}
};

class Reader {
 public:
  // The end is clamped to the view's size, so a caller's larger end cannot read past the bytes.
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
    // Comparing n with the bytes left, rather than pos_ + n with end_, keeps a huge length read
    // from the module, such as 0xFFFFFFFF, from wrapping round.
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
  // Names are indexed by operation code, and codes past kLastCalcOperation print as "?".
  return op <= kLastCalcOperation ? names[op] : "?";
}

const char* CompareName(uint8_t op) {
  static const char* const names[] = {">=", "<=", ">", "<", "<>", "="};
  // Codes past kLastCompareOperation print as "?".
  return op <= kLastCompareOperation ? names[op] : "?";
}

std::string Format(const char* fmt, auto... args) {
  char buffer[256];
  // snprintf keeps at most 255 characters of the result.
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

// Globals as gN, stack slots relative to the frame base: fp+1 is the first local, fp-1 what the
// caller pushed last (a function's result, or a procedure's first parameter).
std::string VariableName(uint32_t number) {
  if (number < kFirstStackVar) return Format("g%u", number);
  const auto rel = static_cast<int32_t>(number - kFrameBaseVar);
  // The offset from kFrameBaseVar is taken as signed, so kFrameBaseVar + 2 prints "fp+2" and
  // kFrameBaseVar - 1 prints "fp-1", with %d supplying the minus sign.
  return rel >= 0 ? Format("fp+%d", rel) : Format("fp%d", rel);
}

std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Control bytes close the quote and appear as Pascal character codes, so "a\nb" becomes
    // 'a'#10'b'.
    if (b < 32 || b == 127) {
      out += Format("'#%u'", b);
    } else if (c == '\'') {
      // A quote mark inside the text is doubled, as Pascal string literals write it.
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
  // Bytes from 128 upward count as printable, so text in CP1251 stays quoted.
  for (char c : data) printable = printable && static_cast<unsigned char>(c) >= 32 && c != 127;
  if (printable) return Quoted(data);
  std::string out = "hex";
  // Bytes 01 FF, for example, print as "hex 01 FF".
  for (char c : data) out += Format(" %02X", static_cast<unsigned char>(c));
  return out;
}

// Little-endian integer of `size` bytes (at most 8).
uint64_t LittleEndian(const uint8_t* bytes, uint32_t size) {
  uint64_t value = 0;
  // Bytes 34 12 with size 2, for example, give 0x1234.
  for (uint32_t i = 0; i < size; ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return value;
}

class Disassembler {
 public:
  // Holds a reference to the type codes, so the vector must outlive the disassembler; in
  // DumpModule it is declared first.
  explicit Disassembler(const std::vector<uint8_t>& typeCodes) : types_(typeCodes) {}

  // Undecodable places met since the last call.
  int TakeFaults() {
    // Returning the count also resets it, so ListCode adds each instruction's faults exactly once.
    const int n = faults_;
    faults_ = 0;
    return n;
  }

  // The decoded instruction as one line of text.
  std::string Instruction(const DecodedInstruction& in) {
    const InstructionInfo* info = in.info;
    std::string line = info->name;
    int tryTargets = 0;
    for (int i = 0; i < info->fieldCount; ++i) {
      // A field after an operation joins with a space and all others with a comma, so operand,
      // add, operand prints as "name g0, add g1".
      const bool afterOperation = i > 0 && (info->fields[i - 1] == Field::kCalcOperation ||
                                            info->fields[i - 1] == Field::kComparison);
      line += i == 0 || afterOperation ? " " : ", ";
      const DecodedField& field = in.fields[i];
      switch (field.kind) {
        case Field::kJump:
          line += JumpText(in, i);
          break;
        case Field::kTryTarget: {
          static const char* const names[] = {"finally", "except", "finally2", "end"};
          // Try targets are named by their order within one instruction: finally, except,
          // finally2, end.
          line += names[tryTargets++];
          // kNoTryBlock prints "none" instead of a jump target.
          line += field.value == kNoTryBlock ? std::string(" none") : " " + JumpText(in, i);
          break;
        }
        default:
          line += FieldText(field);
          break;
      }
    }
    return line;
  }

  // The base code of a type index, or a code beyond the base types for an index the module lacks.
  uint32_t BaseOf(uint32_t type) const { return type < types_.size() ? types_[type] : 0x100u; }

 private:
  // Displacements are signed and count from the end of the instruction.
  static std::string JumpText(const DecodedInstruction& in, int field) {
    // The target is the instruction's end plus the signed displacement: end 20 with value
    // 0xFFFFFFF6 (-10) prints "-> 0010".
    return Format("-> %04lld", static_cast<long long>(in.end) + static_cast<int32_t>(in.fields[field].value));
  }

  std::string FieldText(const DecodedField& field) {
    switch (field.kind) {
      case Field::kOperand:
        return Operand(field.operand);
      case Field::kCalcOperation:
        return CalcName(static_cast<uint8_t>(field.value));
      case Field::kComparison:
        return CompareName(static_cast<uint8_t>(field.value));
      case Field::kInvert:
        return Format("invert %u", field.value);
      case Field::kBlockKind:
        return Format("%u", field.value);
      case Field::kProcIndex:
        return Format("proc %u", field.value);
      case Field::kTypeIndex:
        return Format("type %u", field.value);
      case Field::kStackOffset:
        return Format("fp+%u", field.value);
      case Field::kJump:
      case Field::kTryTarget:
        return {};
    }
    return {};
  }

  std::string Operand(const DecodedOperand& o) {
    // A faulty operand prints as a marker in angle brackets and adds a fault, skipping the
    // formatting by kind below.
    switch (o.fault) {
      case OperandFault::kNone:
        break;
      case OperandFault::kInvalidKind:
        ++faults_;
        return Format("<operand kind %u>", o.kind);
      case OperandFault::kUnknownType:
        ++faults_;
        return Format("<constant of unknown type %u>", o.number);
      case OperandFault::kNotConstantType:
        ++faults_;
        return Format("<constant of type %u (%s)>", o.number, BaseName(o.constantBase));
    }
    switch (o.kind) {
      case okConstant:
        // Prints the constant's text, a colon, and its number; that number is the one the
        // unknown-type marker above shows as a type.
        return Format("%s:%u", Constant(o).c_str(), o.number);
      case okElementFixed:
        return Format("%s[%u]", VariableName(o.number).c_str(), o.index);
      case okElementVariable:
        return VariableName(o.number) + "[" + VariableName(o.index) + "]";
      default:
        return VariableName(o.number);
    }
  }

  static std::string Constant(const DecodedOperand& o) {
    // Values longer than 8 bytes give zero bits here; only the string and extended cases read the
    // raw bytes instead.
    const uint64_t bits = o.valueLength <= 8 ? LittleEndian(o.value, o.valueLength) : 0;
    switch (o.constantBase) {
      case tcString:
      case tcPChar:
        return Quoted(std::string_view(reinterpret_cast<const char*>(o.value), o.valueLength));
      case tcU8: return Format("%u", static_cast<uint8_t>(bits));
      // Narrowing reinterprets the low bytes: byte FF prints 255 as tcU8 and -1 as tcS8.
      case tcS8: return Format("%d", static_cast<int8_t>(bits));
      case tcU16: return Format("%u", static_cast<uint16_t>(bits));
      case tcS16: return Format("%d", static_cast<int16_t>(bits));
      case tcU32: return Format("%u", static_cast<uint32_t>(bits));
      case tcS32: return Format("%d", static_cast<int32_t>(bits));
      case tcS64: return Format("%lld", static_cast<long long>(bits));
      case tcSingle: {
        const auto raw = static_cast<uint32_t>(bits);
        float f;
        // memcpy reinterprets the bits as a float without breaking aliasing rules.
        std::memcpy(&f, &raw, 4);
        // Nine significant digits for a float, and seventeen for a double, are enough to read the
        // same value back.
        return Format("%.9g", static_cast<double>(f));
      }
      case tcDouble: {
        double d;
        std::memcpy(&d, &bits, 8);
        return Format("%.17g", d);
      }
      default: {  // Extended: the only other base that takes constants
        long double v = 0;
        // The 10-byte extended value is copied straight into a long double, so the build requires
        // long double to have a 64-bit mantissa.
        static_assert(std::numeric_limits<long double>::digits == 64);
        std::memcpy(&v, o.value, 10);
        return Format("%.21Lg", v);
      }
    }
  }

  const std::vector<uint8_t>& types_;
  int faults_ = 0;
};

// A script procedure's table index with its code offset and length, as read from the table; they
// are checked against the module only in ListCode.
struct ScriptProc {
  uint32_t index;
  uint32_t offset;
  uint32_t length;
};

// The header and the type, procedure and variable tables. Throws Truncated where the module ends early.
void ListTables(std::string_view module, Reader& r, std::string& out, std::vector<uint8_t>& typeCodes,
                std::vector<ScriptProc>& scriptProcs) {
  // The header is a 4-byte magic followed by six 32-bit fields, 28 bytes in all.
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
    // The kind byte also carries flags; the mask keeps only the base code, and kTypeHasExportName
    // is tested separately.
    const uint8_t code = kind & kTypeCodeMask;
    // A code is pushed for every type, so a position in typeCodes equals a type index, which
    // BaseOf relies on.
    typeCodes.push_back(code);
    std::string line = Format("  %u: %s", i, BaseName(code));
    if (code == tcRecord) {
      const uint32_t fields = r.U32();
      line += " (";
      // A record lists the type indexes of its fields, for example "(1, 4)".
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
      // An import's name length is a single byte, unlike the 32-bit lengths elsewhere in the
      // tables.
      std::string line = Format("  %u: import %s", i, Quoted(r.Bytes(r.U8())).c_str());
      // The flags must equal kProcFlagsImportWithData exactly; matching a single bit is not
      // enough.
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
    // Only script procedures are recorded, so imports never reach ListCode.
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
  // The check avoids adding offset and length: with 100 bytes, offset 90 and length 20 fail
  // because 20 > 10.
  if (proc.offset > module.size() || proc.length > module.size() - proc.offset) {
    out += "  <code lies outside the module>\n";
    return 1;
  }
  const auto* code = reinterpret_cast<const uint8_t*>(module.data()) + proc.offset;
  uint32_t position = 0;
  CodeCursor cursor(code, proc.length, position);
  const auto baseOf = [&](uint32_t type) { return disassembler.BaseOf(type); };
  // The loop never changes position itself; it relies on decoding through cursor to advance it.
  while (position < proc.length) {
    const uint32_t at = position;
    if (sourceNote) {
      // The note is asked for at the instruction's start offset, before decoding moves position.
      const std::string note = sourceNote(proc.index, at);
      if (!note.empty()) out += "        ; " + note + "\n";
    }
    DecodedInstruction instruction;
    const DecodeResult result = DecodeInstruction(cursor, baseOf, instruction);
    if (result == DecodeResult::kInvalidOpcode) {
      out += Format("  %04u  <invalid opcode %u>\n", at, instruction.opcode);
      ++faults;
      // The length of a bad instruction is unknown, so the rest of the procedure cannot be placed.
      break;  // nothing after it can be decoded
    }
    if (result == DecodeResult::kTruncated) {
      out += Format("  %04u  <instruction runs past the end of the code>\n", at);
      ++faults;
      break;
    }
    out += Format("  %04u  ", at) + disassembler.Instruction(instruction) + "\n";
    faults += disassembler.TakeFaults();
  }
  return faults;
}

}  // namespace

std::string DumpModule(std::string_view module, int* faults, const SourceNote& sourceNote) {
  int faultCount = 0;
  // The destructor writes the count to *faults on every exit, including the early return after
  // truncated tables.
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
    // This fault is counted before the return, so Report passes it on.
    ++faultCount;
    return out;
  }
  // The disassembler is built only once every type code is known.
  Disassembler disassembler(typeCodes);
  // Procedures are listed in table order, each with its own fault count added.
  for (const ScriptProc& proc : scriptProcs) faultCount += ListCode(module, proc, disassembler, out, sourceNote);
  return out;
}

}  // namespace qova
