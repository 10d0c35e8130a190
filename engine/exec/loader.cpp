// LoadModule: turns a compiled module into the executor's type, procedure and global tables.
//
// The tables are read in sequence, each read bounds-checked against the module's end; procedures'
// code is addressed by offset and shared with the executor's one copy of the module. The first fault
// is reported and leaves the executor empty, with the error in the record.
#include <cstring>
#include <new>

#include "engine/exec/exec.h"
#include "engine/front/names.h"

namespace qova {

namespace {

// Flattened record fields the loader builds for all types of one module together. A real script has
// hundreds at most; a module that nests records to double them level after level would otherwise
// exhaust memory before its first instruction.
constexpr std::size_t kMaxFlatFields = 1u << 22;

class ModuleReader {
 public:
  explicit ModuleReader(std::string_view data) : data_(data) {}

  std::size_t Size() const { return data_.size(); }
  std::size_t Left() const { return data_.size() - pos_; }
  bool U8(std::uint8_t& v) {
    if (Left() < 1) return false;
    v = static_cast<std::uint8_t>(data_[pos_++]);
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (Left() < 4) return false;
    v = ReadU32LE(reinterpret_cast<const std::uint8_t*>(data_.data() + pos_));
    pos_ += 4;
    return true;
  }
  bool Bytes(std::size_t n, std::string& out) {
    if (Left() < n) return false;
    out.assign(data_.data() + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

}  // namespace

bool TQOVAExec::LoadModule(std::string_view data) {
  // A host procedure cannot pull the running module from under the interpreter.
  if (Status == esRunning) return false;
  Unload();
  // Load errors belong to no procedure.
  CurrentProc = nullptr;
  CurrentPosition = 0;
  std::uint8_t error = ErNoError;
  std::string param;
  try {
    ModuleReader in(data);
    auto fail = [&](std::uint8_t code) {
      error = code;
      return false;
    };
    auto load = [&]() -> bool {
      if (data.size() < kModuleHeaderSize || std::memcmp(data.data(), kModuleMagic, 4) != 0)
        return fail(erInvalidHeader);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
      const std::uint32_t version = ReadU32LE(bytes + kHeaderVersion);
      if (version < kModuleVersionOldest || version > kModuleVersionNewest) return fail(erInvalidHeader);
      const std::uint32_t typeCount = ReadU32LE(bytes + kHeaderTypeCount);
      const std::uint32_t procCount = ReadU32LE(bytes + kHeaderProcCount);
      const std::uint32_t varCount = ReadU32LE(bytes + kHeaderVarCount);
      const std::uint32_t mainProc = ReadU32LE(bytes + kHeaderMainProc);
      std::uint32_t skip = 0;
      for (int i = 0; i < 7; ++i) in.U32(skip);

      module_ = std::make_unique<std::uint8_t[]>(data.size());
      std::memcpy(module_.get(), data.data(), data.size());

      // Types.
      std::size_t flatFields = 0;
      for (std::uint32_t i = 0; i < typeCount; ++i) {
        std::uint8_t kind = 0;
        if (!in.U8(kind)) return fail(erUnexpectedEof);
        const std::uint8_t base = kind & kTypeCodeMask;
        if (base == tcReturnAddress || base > kLastBaseType) return fail(erInvalidType);
        auto type = std::make_unique<TZYTypeRec>();
        type->BaseType = base;
        if (base == tcArray) {
          if (!in.U32(type->ElementType)) return fail(erUnexpectedEof);
          if (type->ElementType >= TypeTable.size()) return fail(ErTypeMismatch);
        } else if (base == tcRecord) {
          std::uint32_t fieldCount = 0;
          if (!in.U32(fieldCount) || fieldCount == 0 || in.Left() / 4 < fieldCount) return fail(erUnexpectedEof);
          type->Record = std::make_unique<TZYRecordType>();
          auto& fields = type->Record->Fields;
          for (std::uint32_t f = 0; f < fieldCount; ++f) {
            std::uint32_t index = 0;
            in.U32(index);
            if (index >= TypeTable.size()) return fail(erInvalidType);
            TZYTypeRec* field = TypeTable[index].get();
            const std::size_t adds = field->Record ? field->Record->Fields.size() : 1;
            if (adds > kMaxFlatFields - flatFields) return fail(erOutOfMemory);
            flatFields += adds;
            // A record field stands for the inner record's leaf fields, in place.
            if (field->Record) fields.insert(fields.end(), field->Record->Fields.begin(), field->Record->Fields.end());
            else fields.push_back(field);
          }
        }
        TZYTypeRec* added = type.get();
        TypeTable.push_back(std::move(type));
        if (kind & kTypeHasExportName) {
          std::uint32_t length = 0;
          if (!in.U32(length)) return fail(erUnexpectedEof);
          if (length > kMaxModuleName) return fail(erInvalidType);
          if (!in.Bytes(length, added->ExportName)) return fail(erUnexpectedEof);
          added->ExportNameHash = NameHash(added->ExportName);
        }
      }

      // Procedures.
      for (std::uint32_t i = 0; i < procCount; ++i) {
        std::uint8_t flags = 0;
        if (!in.U8(flags)) return fail(erUnexpectedEof);
        auto proc = std::make_unique<TZYProcRec>();
        if (flags & kProcImported) {
          proc->Imported = true;
          std::uint8_t length = 0;
          if (!in.U8(length) || !in.Bytes(length, proc->ImportName)) return fail(erUnexpectedEof);
          if (flags & 2) {
            std::uint32_t dataLength = 0;
            if (!in.U32(dataLength) || !in.Bytes(dataLength, proc->Declaration)) return fail(erUnexpectedEof);
          }
          TZYProcRec* bound = proc.get();
          ProcTable.push_back(std::move(proc));
          if (!ResolveImport(bound->ImportName, *bound)) {
            param = bound->ImportName.empty() ? bound->Declaration : bound->ImportName;
            return fail(erCannotImport);
          }
        } else {
          std::uint32_t offset = 0, length = 0;
          if (!in.U32(offset) || !in.U32(length)) return fail(erUnexpectedEof);
          const auto start = static_cast<std::int64_t>(static_cast<std::int32_t>(offset));
          const auto size = static_cast<std::int64_t>(static_cast<std::int32_t>(length));
          const auto total = static_cast<std::int64_t>(data.size());
          if (start < 0 || start >= total || size < 0 || start + size > total) return fail(erUnexpectedEof);
          proc->Code = module_.get() + start;
          proc->CodeLength = static_cast<std::uint32_t>(size);
          if (flags & kProcFlagsExported) {
            for (std::string* text : {&proc->ExportName, &proc->Declaration}) {
              std::uint32_t textLength = 0;
              if (!in.U32(textLength) || textLength > kMaxModuleName || !in.Bytes(textLength, *text))
                return fail(erUnexpectedEof);
            }
            proc->ExportNameHash = NameHash(proc->ExportName);
          }
          ProcTable.push_back(std::move(proc));
        }
      }

      // Global variables.
      for (std::uint32_t i = 0; i < varCount; ++i) {
        std::uint32_t typeIndex = 0;
        std::uint8_t flags = 0;
        if (!in.U32(typeIndex) || !in.U8(flags)) return fail(erUnexpectedEof);
        if (typeIndex >= typeCount) return fail(erInvalidType);
        TZYValue* value = CreateValue(TypeByIndex(typeIndex));
        if (!value) return fail(erInvalidType);
        GlobalTable.Add(value);
        if (flags & kVarHasExportName) {
          TQOVAExportedVar exported;
          std::uint32_t length = 0;
          if (!in.U32(length) || !in.Bytes(length, exported.Name)) return fail(erUnexpectedEof);
          exported.NameHash = NameHash(exported.Name);
          exported.GlobalIndex = i;
          ExportedVars.push_back(std::move(exported));
        }
      }

      if (mainProc != kNoMainProc && mainProc >= procCount) return fail(erNoMainProc);
      MainProc = mainProc;
      return true;
    };
    if (load()) {
      Status = esLoaded;
      return true;
    }
  } catch (const std::bad_alloc&) {
    error = erOutOfMemory;
  }
  ReportError(error, param);
  Unload();
  return false;
}

}  // namespace qova
