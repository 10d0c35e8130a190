// A small assembler for compiled modules, so that a test states a module in a few lines:
//
//   ModuleBuilder m;
//   auto s32 = m.Type(tcS32);
//   auto g = m.Var(s32);
//   Code main;
//   main.Assign(V(g), m.Int(s32, 5)).Return();
//   m.SetMain(m.Proc(main));
//   exec.LoadModule(m.Build());
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/exec/values.h"
#include "engine/format/module_format.h"

namespace qova::test {

// Writes v as four bytes, lowest first: 0x01020304 becomes 04 03 02 01.
inline void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// One encoded operand.
struct Opnd {
  std::string bytes;
};

// One kind byte followed by one 4-byte word, five bytes in all.
inline Opnd Operand2(std::uint8_t kind, std::uint32_t a) {
  Opnd o;
  o.bytes.push_back(static_cast<char>(kind));
  PutU32(o.bytes, a);
  return o;
}
// A global (below 0x40000000) or stack variable number.
inline Opnd V(std::uint32_t number) { return Operand2(okVariable, number); }
// Stack variable relative to the frame: L(1) is the first local, L(-1) the result or first parameter.
inline std::uint32_t Local(std::int32_t n) { return kFrameBaseVar + static_cast<std::uint32_t>(n); }
// The cast wraps negative n modulo 2^32, so L(-1) encodes kFrameBaseVar - 1.
inline Opnd L(std::int32_t n) { return V(Local(n)); }
// Nine bytes: the array variable, then the element index as a constant word.
inline Opnd E(std::uint32_t var, std::uint32_t index) {
  Opnd o = Operand2(okElementFixed, var);
  PutU32(o.bytes, index);
  return o;
}
// Like E, but the second word is the number of a variable holding the index.
inline Opnd EV(std::uint32_t var, std::uint32_t indexVar) {
  Opnd o = Operand2(okElementVariable, var);
  PutU32(o.bytes, indexVar);
  return o;
}

// Assembles a procedure body byte by byte. Jump targets may be labels that are not yet marked:
// each jump writes a zero word and records a Patch. Bytes() then fills every patch with the
// label's position minus a reference point, which is the end of the instruction.
class Code {
 public:
  static constexpr int kNoLabel = -1;

  // A new label holds -1 until Mark gives it a position.
  int NewLabel() {
    labels_.push_back(-1);
    return static_cast<int>(labels_.size()) - 1;
  }
  // Marks the label at the next byte to be written. It may come before or after the jumps that use
  // it.
  Code& Mark(int label) {
    labels_[label] = static_cast<std::int64_t>(bytes_.size());
    return *this;
  }
  std::uint32_t Position() const { return static_cast<std::uint32_t>(bytes_.size()); }

  Code& Op(std::uint8_t op) { return U8(op); }
  Code& U8(std::uint8_t v) {
    bytes_.push_back(static_cast<char>(v));
    return *this;
  }
  Code& U32(std::uint32_t v) {
    PutU32(bytes_, v);
    return *this;
  }
  Code& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  Code& O(const Opnd& o) { return Raw(o.bytes); }

  Code& Assign(const Opnd& d, const Opnd& s) { return Op(opAssign).O(d).O(s); }
  // Opcode, the operation byte, then destination and source operands.
  Code& Calc(std::uint8_t op, const Opnd& d, const Opnd& s) { return Op(opCalculate).U8(op).O(d).O(s); }
  Code& Push(const Opnd& v) { return Op(opPush).O(v); }
  Code& PushVar(const Opnd& v) { return Op(opPushVar).O(v); }
  Code& Pop() { return Op(opPop); }
  Code& Call(std::uint32_t proc) { return Op(opCall).U32(proc); }
  // The offset field is the last part of the instruction, so its reference point is 4 bytes past
  // where it starts.
  Code& Jump(int label) {
    Op(opJump);
    return Field(label, 4);
  }
  // The offset field comes before the condition operand, yet its reference point is taken after
  // that operand, at the instruction's end.
  Code& JumpIfTrue(int label, const Opnd& c) { return JumpCond(opJumpIfTrue, label, c); }
  Code& JumpIfFalse(int label, const Opnd& c) { return JumpCond(opJumpIfFalse, label, c); }
  Code& Return() { return Op(opReturn); }
  Code& SetStackType(std::uint32_t type, std::uint32_t offset) { return Op(opSetStackType).U32(type).U32(offset); }
  Code& PushType(std::uint32_t type) { return Op(opPushType).U32(type); }
  Code& Compare(std::uint8_t cmp, const Opnd& d, const Opnd& l, const Opnd& r) {
    return Op(opCompare).U8(cmp).O(d).O(l).O(r);
  }
  Code& CallVar(const Opnd& v) { return Op(opCallVar).O(v); }
  Code& SetPointer(const Opnd& p, const Opnd& t) { return Op(opSetPointer).O(p).O(t); }
  Code& Not(const Opnd& v) { return Op(opNot).O(v); }
  Code& Negate(const Opnd& v) { return Op(opNegate).O(v); }
  Code& SetFlag(const Opnd& c, std::uint8_t invert) { return Op(opSetFlag).O(c).U8(invert); }
  Code& JumpIfFlag(int label) {
    Op(opJumpIfFlag);
    return Field(label, 4);
  }
  // Labels for the four blocks (kNoLabel for an absent one); all count from the end of the instruction.
  Code& Try(int finallyL, int exceptL, int secondFinallyL, int endL) {
    Op(opTry);
    std::uint32_t end = Position() + 16;
    for (int label : {finallyL, exceptL, secondFinallyL, endL}) FieldAt(label, end);
    return *this;
  }
  Code& EndTry(std::uint8_t kind) { return Op(opEndTry).U8(kind); }

  // The code with every label resolved.
  std::string Bytes() const {
    // Patching a copy keeps the builder usable. Example: a Jump at position 0 has its field at
    // bytes 1..4 and its reference point at 5. A label marked at 0 gives -5, written as FB FF FF
    // FF.
    std::string out = bytes_;
    for (const Patch& p : patches_) {
      std::uint32_t v = p.label == kNoLabel ? kNoTryBlock
                                            : static_cast<std::uint32_t>(labels_.at(p.label) - p.from);
      for (int i = 0; i < 4; ++i) out[p.at + i] = static_cast<char>(v >> (8 * i));
    }
    return out;
  }

 private:
  // at is where the 4-byte field sits, label is its target, and from is the position the offset
  // counts from.
  struct Patch {
    std::size_t at;
    int label;
    std::int64_t from;
  };
  Code& JumpCond(std::uint8_t op, int label, const Opnd& c) {
    Op(op);
    std::size_t at = bytes_.size();
    U32(0);
    O(c);
    patches_.push_back({at, label, static_cast<std::int64_t>(bytes_.size())});
    return *this;
  }
  // The reference point is after bytes past the field's start.
  Code& Field(int label, std::uint32_t after) {
    std::size_t at = bytes_.size();
    U32(0);
    patches_.push_back({at, label, static_cast<std::int64_t>(at + after)});
    return *this;
  }
  // Used when the reference point lies beyond several fields, as in Try.
  void FieldAt(int label, std::uint32_t end) {
    std::size_t at = bytes_.size();
    U32(0);
    patches_.push_back({at, label, static_cast<std::int64_t>(end)});
  }

  std::string bytes_;
  // Label positions, indexed by the number NewLabel returned.
  std::vector<std::int64_t> labels_;
  std::vector<Patch> patches_;
};

class ModuleBuilder {
 public:
  std::uint32_t version = kModuleVersion;

  // Marks the kind byte with kTypeHasExportName when a name is given. Returns the new type's
  // index, counting from 0.
  std::uint32_t Type(std::uint8_t base, const std::optional<std::string>& exportName = std::nullopt) {
    std::string e;
    e.push_back(static_cast<char>(base | (exportName ? kTypeHasExportName : 0)));
    return AddType(base, e, exportName);
  }
  std::uint32_t Array(std::uint32_t element) {
    std::string e(1, static_cast<char>(tcArray));
    PutU32(e, element);
    return AddType(tcArray, e, std::nullopt);
  }
  std::uint32_t Record(const std::vector<std::uint32_t>& fields) {
    std::string e(1, static_cast<char>(tcRecord));
    PutU32(e, static_cast<std::uint32_t>(fields.size()));
    for (std::uint32_t f : fields) PutU32(e, f);
    return AddType(tcRecord, e, std::nullopt);
  }
  // Any bytes as a type entry (for malformed tables).
  std::uint32_t RawType(const std::string& entry) {
    types_ += entry;
    bases_.push_back(0);
    return typeCount_++;
  }

  // The kind byte tells a plain import from one with data. The name length is a single byte. Data,
  // when present, follows as a length word and bytes. The returned index counts script procedures
  // and imports together.
  std::uint32_t Import(const std::string& name, const std::optional<std::string>& data = std::nullopt) {
    std::string e(1, static_cast<char>(data ? kProcFlagsImportWithData : kProcFlagsImportByName));
    e.push_back(static_cast<char>(name.size()));
    e += name;
    if (data) {
      PutU32(e, static_cast<std::uint32_t>(data->size()));
      e += *data;
    }
    procs_.push_back({e, std::nullopt, {}});
    return static_cast<std::uint32_t>(procs_.size() - 1);
  }
  // The export name and declaration travel as one string joined by '\0', which Build splits again.
  std::uint32_t Proc(const Code& code, const std::optional<std::string>& exportName = std::nullopt,
                     const std::string& exportDecl = "") {
    procs_.push_back({{}, code.Bytes(), exportName ? std::optional(*exportName + '\0' + exportDecl) : std::nullopt});
    return static_cast<std::uint32_t>(procs_.size() - 1);
  }
  // A type word, a one-byte export flag, then the name as a length word and bytes when exported.
  std::uint32_t Var(std::uint32_t type, const std::optional<std::string>& exportName = std::nullopt) {
    PutU32(vars_, type);
    vars_.push_back(exportName ? 1 : 0);
    if (exportName) {
      PutU32(vars_, static_cast<std::uint32_t>(exportName->size()));
      vars_ += *exportName;
    }
    return varCount_++;
  }
  void SetMain(std::uint32_t proc) { main_ = proc; }

  // Constant operands, encoded for the type's base code.
  Opnd Int(std::uint32_t type, std::int64_t v) const {
    Opnd o = Operand2(okConstant, type);
    std::uint32_t size = ConstantSize(bases_.at(type));
    for (std::uint32_t i = 0; i < size; ++i) o.bytes.push_back(static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * i)));
    return o;
  }
  // Single and Double are written in their own 4- and 8-byte forms. Every other base code gets the
  // 10-byte extended form from RealToExtended.
  Opnd Real(std::uint32_t type, long double v) const {
    Opnd o = Operand2(okConstant, type);
    unsigned char b[10] = {};
    switch (bases_.at(type)) {
      case tcSingle: {
        float f = static_cast<float>(v);
        std::memcpy(b, &f, 4);
        o.bytes.append(reinterpret_cast<char*>(b), 4);
        break;
      }
      case tcDouble: {
        double d = static_cast<double>(v);
        std::memcpy(b, &d, 8);
        o.bytes.append(reinterpret_cast<char*>(b), 8);
        break;
      }
      default:
        RealToExtended(v, b);
        o.bytes.append(reinterpret_cast<char*>(b), 10);
        break;
    }
    return o;
  }
  Opnd Str(std::uint32_t type, const std::string& text) const {
    Opnd o = Operand2(okConstant, type);
    PutU32(o.bytes, static_cast<std::uint32_t>(text.size()));
    o.bytes += text;
    return o;
  }

  // Lays out the 28-byte header, the type entries, the procedure entries, the variables and then
  // each script body. A body's offset is only known once all tables are written, so each offset
  // word is written as 0 and fixed up afterwards. Example: one unexported script procedure and
  // nothing else puts its entry at 28..36 and its code at offset 37.
  std::string Build() const {
    std::string out = "QOVA";
    PutU32(out, version);
    PutU32(out, typeCount_);
    PutU32(out, static_cast<std::uint32_t>(procs_.size()));
    PutU32(out, varCount_);
    PutU32(out, main_);
    PutU32(out, 0);
    out += types_;
    std::vector<std::size_t> fixups;
    for (const auto& p : procs_) {
      if (p.code) {
        out.push_back(static_cast<char>(p.exportName ? kProcFlagsExported : kProcFlagsInternal));
        // Remembers where the offset word sits, so the second loop can fill it in.
        fixups.push_back(out.size());
        PutU32(out, 0);
        PutU32(out, static_cast<std::uint32_t>(p.code->size()));
        if (p.exportName) {
          std::size_t split = p.exportName->find('\0');
          std::string name = p.exportName->substr(0, split), decl = p.exportName->substr(split + 1);
          PutU32(out, static_cast<std::uint32_t>(name.size()));
          out += name;
          PutU32(out, static_cast<std::uint32_t>(decl.size()));
          out += decl;
        }
      } else {
        out += p.entry;
      }
    }
    out += vars_;
    std::size_t next = 0;
    // Walks procs_ in the same order and skips imports the same way, so the n-th body meets the
    // n-th fixup.
    for (const auto& p : procs_) {
      if (!p.code) continue;
      std::size_t at = fixups[next++];
      // The body's offset is the module's size just before the body is appended.
      std::uint32_t offset = static_cast<std::uint32_t>(out.size());
      for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(offset >> (8 * i));
      out += *p.code;
    }
    return out;
  }

 private:
  // Exactly one of entry and code is used for each procedure, and Build tells them apart by
  // whether code is set.
  struct ProcEntry {
    std::string entry;                     // imports: the whole entry
    std::optional<std::string> code;       // script procedures
    std::optional<std::string> exportName;  // name '\0' declaration
  };
  // The export name goes after the rest of the entry as a length word and bytes. The base code is
  // kept for the constant helpers.
  std::uint32_t AddType(std::uint8_t base, std::string entry, const std::optional<std::string>& exportName) {
    if (exportName) {
      PutU32(entry, static_cast<std::uint32_t>(exportName->size()));
      entry += *exportName;
    }
    types_ += entry;
    bases_.push_back(base);
    return typeCount_++;
  }

  std::string types_, vars_;
  // Base code per type index. Int and Real read it to pick the constant's encoding.
  std::vector<std::uint8_t> bases_;
  std::vector<ProcEntry> procs_;
  std::uint32_t typeCount_ = 0, varCount_ = 0;
  // kNoMainProc unless SetMain is called.
  std::uint32_t main_ = kNoMainProc;
};

}  // namespace qova::test
