// Loading a compiled module: the module is read into a ModuleImage (module_image.h), which an executor
// then adopts, binding the imports and making the globals.
//
// The tables are read in sequence, each read bounds-checked against the module's end; procedures'
// code is addressed by offset and shared with the image's one copy of the module. The first fault is
// reported and leaves the executor empty, with the error in the record.
#include <cstring>
#include <new>

#include "engine/exec/exec.h"
#include "engine/exec/fast_path.h"
#include "engine/exec/module_image.h"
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

// What an import that cannot be bound is reported by: its name, or its declaration when it has none.
const std::string& ImportNameForReport(const RuntimeProc& proc) {
  return proc.ImportName.empty() ? proc.Declaration : proc.ImportName;
}

}  // namespace

// Reads a module into an image, in the order the module stores its parts, checking everything but
// leaving out what belongs to one run: imports stay unbound, and of the globals only their types are
// noted. Each step returns false after setting `error` (and `param` where the report names something).
class ModuleLoader {
 public:
  ModuleLoader(ModuleImage& image, std::string_view data) : x_(image), data_(data), in_(data) {}

  bool Load() { return Header() && Types() && Procedures() && Globals() && MainProcedure(); }

  std::uint8_t error = ErNoError;
  std::string param;

 private:
  bool Fail(std::uint8_t code) {
    error = code;
    return false;
  }

  // Checks the header and keeps the image's copy of the module, which procedures' code points into.
  bool Header() {
    if (data_.size() < kModuleHeaderSize || std::memcmp(data_.data(), kModuleMagic, 4) != 0)
      return Fail(erInvalidHeader);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data_.data());
    const std::uint32_t version = ReadU32LE(bytes + kHeaderVersion);
    if (version < kModuleVersionOldest || version > kModuleVersionNewest) return Fail(erInvalidHeader);
    typeCount_ = ReadU32LE(bytes + kHeaderTypeCount);
    procCount_ = ReadU32LE(bytes + kHeaderProcCount);
    varCount_ = ReadU32LE(bytes + kHeaderVarCount);
    mainProc_ = ReadU32LE(bytes + kHeaderMainProc);
    std::uint32_t skip = 0;
    for (std::uint32_t i = 0; i < kModuleHeaderSize / 4; ++i) in_.U32(skip);

    x_.bytes = std::make_unique<std::uint8_t[]>(data_.size());
    std::memcpy(x_.bytes.get(), data_.data(), data_.size());
    x_.size = data_.size();
    return true;
  }

  bool Types() {
    std::size_t flatFields = 0;
    for (std::uint32_t i = 0; i < typeCount_; ++i) {
      std::uint8_t kind = 0;
      if (!in_.U8(kind)) return Fail(erUnexpectedEof);
      const std::uint8_t base = kind & kTypeCodeMask;
      if (base == tcReturnAddress || base > kLastBaseType) return Fail(erInvalidType);
      auto type = std::make_unique<RuntimeType>();
      type->BaseType = base;
      if (base == tcArray) {
        if (!in_.U32(type->ElementType)) return Fail(erUnexpectedEof);
        if (type->ElementType >= x_.types.size()) return Fail(ErTypeMismatch);
      } else if (base == tcRecord) {
        if (!RecordFields(*type, flatFields)) return false;
      }
      RuntimeType* added = type.get();
      x_.types.push_back(std::shared_ptr<RuntimeType>(std::move(type)));
      if (kind & kTypeHasExportName) {
        std::uint32_t length = 0;
        if (!in_.U32(length)) return Fail(erUnexpectedEof);
        if (length > kMaxModuleName) return Fail(erInvalidType);
        if (!in_.Bytes(length, added->ExportName)) return Fail(erUnexpectedEof);
        added->ExportNameHash = NameHash(added->ExportName);
      }
    }
    return true;
  }

  // A record's fields; a field of record type stands for that record's leaf fields, in place.
  bool RecordFields(RuntimeType& type, std::size_t& flatFields) {
    std::uint32_t fieldCount = 0;
    if (!in_.U32(fieldCount) || fieldCount == 0 || in_.Left() / 4 < fieldCount) return Fail(erUnexpectedEof);
    type.Record = std::make_unique<RecordLayout>();
    auto& fields = type.Record->Fields;
    for (std::uint32_t f = 0; f < fieldCount; ++f) {
      std::uint32_t index = 0;
      in_.U32(index);
      if (index >= x_.types.size()) return Fail(erInvalidType);
      RuntimeType* field = x_.types[index].get();
      const std::size_t adds = field->Record ? field->Record->Fields.size() : 1;
      if (adds > kMaxFlatFields - flatFields) return Fail(erOutOfMemory);
      flatFields += adds;
      if (field->Record)
        fields.insert(fields.end(), field->Record->Fields.begin(), field->Record->Fields.end());
      else
        fields.push_back(field);
    }
    return true;
  }

  bool Procedures() {
    for (std::uint32_t i = 0; i < procCount_; ++i) {
      std::uint8_t flags = 0;
      if (!in_.U8(flags)) return Fail(erUnexpectedEof);
      if (!(flags & kProcImported ? ImportedProcedure(flags) : ScriptProcedure(flags))) return false;
    }
    return true;
  }

  bool ImportedProcedure(std::uint8_t flags) {
    RuntimeProc& proc = x_.procs.emplace_back();
    proc.Imported = true;
    std::uint8_t length = 0;
    if (!in_.U8(length) || !in_.Bytes(length, proc.ImportName)) return Fail(erUnexpectedEof);
    if ((flags & kProcFlagsImportWithData) == kProcFlagsImportWithData) {
      std::uint32_t dataLength = 0;
      if (!in_.U32(dataLength) || !in_.Bytes(dataLength, proc.Declaration)) return Fail(erUnexpectedEof);
    }
    return true;
  }

  bool ScriptProcedure(std::uint8_t flags) {
    RuntimeProc& proc = x_.procs.emplace_back();
    std::uint32_t offset = 0, length = 0;
    if (!in_.U32(offset) || !in_.U32(length)) return Fail(erUnexpectedEof);
    const auto start = static_cast<std::int64_t>(static_cast<std::int32_t>(offset));
    const auto size = static_cast<std::int64_t>(static_cast<std::int32_t>(length));
    const auto total = static_cast<std::int64_t>(data_.size());
    if (start < 0 || start >= total || size < 0 || start + size > total) return Fail(erUnexpectedEof);
    proc.Code = x_.bytes.get() + start;
    proc.CodeLength = static_cast<std::uint32_t>(size);
    if (flags & kProcFlagsExported) {
      for (std::string* text : {&proc.ExportName, &proc.Declaration}) {
        std::uint32_t textLength = 0;
        if (!in_.U32(textLength) || textLength > kMaxModuleName || !in_.Bytes(textLength, *text))
          return Fail(erUnexpectedEof);
      }
      proc.ExportNameHash = NameHash(proc.ExportName);
    }
    return true;
  }

  bool Globals() {
    for (std::uint32_t i = 0; i < varCount_; ++i) {
      std::uint32_t typeIndex = 0;
      std::uint8_t flags = 0;
      if (!in_.U32(typeIndex) || !in_.U8(flags)) return Fail(erUnexpectedEof);
      if (typeIndex >= typeCount_) return Fail(erInvalidType);
      x_.globalTypes.push_back(typeIndex);
      if (flags & kVarHasExportName) {
        ExportedVar exported;
        std::uint32_t length = 0;
        if (!in_.U32(length) || !in_.Bytes(length, exported.Name)) return Fail(erUnexpectedEof);
        exported.NameHash = NameHash(exported.Name);
        exported.GlobalIndex = i;
        x_.exportedVars.push_back(std::move(exported));
      }
    }
    return true;
  }

  bool MainProcedure() {
    if (mainProc_ != kNoMainProc && mainProc_ >= procCount_) return Fail(erNoMainProc);
    x_.mainProc = mainProc_;
    return true;
  }

  ModuleImage& x_;
  std::string_view data_;
  ModuleReader in_;
  std::uint32_t typeCount_ = 0;
  std::uint32_t procCount_ = 0;
  std::uint32_t varCount_ = 0;
  std::uint32_t mainProc_ = kNoMainProc;
};

// The image of `module` (decoded or not), or null with the fault in `loader`.
std::shared_ptr<ModuleImage> ReadModule(std::string_view module, std::uint8_t& error, std::string& param) {
  auto image = std::make_shared<ModuleImage>();
  ModuleLoader loader(*image, module);
  try {
    if (loader.Load()) return image;
  } catch (const std::bad_alloc&) {
    loader.error = erOutOfMemory;
    loader.param.clear();
  }
  error = loader.error;
  param = std::move(loader.param);
  return nullptr;
}

bool Executor::LoadModule(std::string_view data) {
  // A host procedure cannot pull the running module from under the interpreter.
  if (Status == esRunning) return false;
  Unload();
  // Load errors belong to no procedure.
  CurrentProc = nullptr;
  CurrentPosition = 0;
  std::uint8_t error = ErNoError;
  std::string param;
  std::shared_ptr<ModuleImage> image = ReadModule(data, error, param);
  if (!image) {
    ReportError(error, param);
    Unload();
    return false;
  }
  // The image is this executor's alone: its procedures move rather than copy.
  ModuleImage& owned = *image;
  return Adopt(std::move(image), &owned);
}

bool Executor::LoadImage(std::shared_ptr<const ModuleImage> image) {
  if (Status == esRunning || !image) return false;
  Unload();
  CurrentProc = nullptr;
  CurrentPosition = 0;
  return Adopt(std::move(image), nullptr);
}

bool Executor::Adopt(std::shared_ptr<const ModuleImage> image, ModuleImage* owned) {
  // What belongs to one run, the one place it is made: the imports are bound in order, then the
  // globals made, failing as the first that cannot be.
  std::uint8_t error = ErNoError;
  std::string param;
  try {
    image_ = image;
    TypeTable = owned ? std::move(owned->types) : image->types;
    const RuntimeProc* failed = nullptr;
    TakeProcs(*image, owned, failed);
    if (failed) {
      param = ImportNameForReport(*failed);
      error = erCannotImport;
    }
    for (std::size_t i = 0; error == ErNoError && i < image->globalTypes.size(); ++i) {
      Cell* value = CreateValue(TypeByIndex(image->globalTypes[i]));
      if (!value) {
        error = erInvalidType;
        break;
      }
      GlobalTable.Add(value);
    }
    if (error == ErNoError) {
      ExportedVars = image->exportedVars;
      MainProc = image->mainProc;
      Status = esLoaded;
      return true;
    }
  } catch (const std::bad_alloc&) {
    error = erOutOfMemory;
    param.clear();
  }
  ReportError(error, param);
  Unload();
  return false;
}

void Executor::TakeProcs(const ModuleImage& image, ModuleImage* owned, const RuntimeProc*& failed) {
  // Bindings made against the base registry hold for this run while nothing is registered in the
  // executor's own: a name registered here would come first.
  const ProcRegistry* base = Procs.Base();
  const BoundProcs* shared =
      !owned && base && !base->Base() && !Procs.HasOwnProcs() ? image.BindingsFor(*base) : nullptr;
  if (shared && shared->complete) {
    ProcTable.assign(shared->table.begin(), shared->table.end());
    return;
  }
  ProcTable.reserve(image.procs.size());
  for (std::size_t i = 0; i < image.procs.size(); ++i) {
    const RuntimeProc& source = image.procs[i];
    RuntimeProc* proc = nullptr;
    bool bind = source.Imported;
    if (owned) {
      proc = &owned->procs[i];
    } else if (shared && shared->table[i].get() && !(source.Imported && Procs.HasOwnProcs())) {
      // (A resolver binding an earlier import may have registered procedures here.)
      proc = shared->table[i].get();
      bind = false;
    } else if (!source.Imported && source.Fast) {
      // Read only in every run, as the table's comment in exec.h says.
      proc = const_cast<RuntimeProc*>(&source);
    } else {
      proc = OwnProc(source);
    }
    ProcTable.emplace_back(proc);
    if (bind && !ResolveImport(proc->ImportName, *proc)) {
      failed = proc;
      return;
    }
  }
}

RuntimeProc* Executor::OwnProc(const RuntimeProc& proc) {
  ownProcs_.push_back(std::make_unique<RuntimeProc>(proc));
  return ownProcs_.back().get();
}

const BoundProcs* ModuleImage::BindingsFor(const ProcRegistry& registry) const {
  std::lock_guard<std::mutex> lock(bindingsMutex_);
  for (const auto& bound : bindings_)
    if (bound->registryId == registry.Id() && bound->registryVersion == registry.Version())
      return bound.get();
  if (bindings_.size() >= kMaxBoundRegistries) return nullptr;
  auto bound = std::make_unique<BoundProcs>();
  bound->registryId = registry.Id();
  bound->registryVersion = registry.Version();
  std::size_t named = 0;
  for (const RuntimeProc& proc : procs) named += proc.Imported && !proc.ImportName.empty();
  bound->imports.reserve(named);  // the table points into it
  bound->table.reserve(procs.size());
  bound->complete = true;
  for (const RuntimeProc& proc : procs) {
    RuntimeProc* entry = nullptr;
    if (proc.Imported && !proc.ImportName.empty()) {
      entry = &bound->imports.emplace_back(proc);
      if (!registry.BindByName(*entry)) return nullptr;
    } else if (!proc.Imported && proc.Fast) {
      entry = const_cast<RuntimeProc*>(&proc);
    }
    bound->table.push_back(entry);
    bound->complete = bound->complete && entry;
  }
  bindings_.push_back(std::move(bound));
  return bindings_.back().get();
}

std::size_t ModuleImage::Bytes() const {
  std::size_t total = sizeof(*this) + size + types.size() * (sizeof(RuntimeType) + 2 * sizeof(void*)) +
                      procs.size() * sizeof(RuntimeProc) + globalTypes.size() * 4 +
                      exportedVars.size() * sizeof(ExportedVar);
  for (const auto& type : types)
    if (type->Record) total += type->Record->Fields.size() * sizeof(void*);
  for (const RuntimeProc& proc : procs) {
    total += proc.ImportName.capacity() + proc.Declaration.capacity() + proc.ExportName.capacity();
    if (proc.Fast) {
      total += sizeof(FastProc) + proc.Fast->code.size() * sizeof(FastInstruction) +
               proc.Fast->at.size() * sizeof(std::int32_t) + proc.Fast->constants.size() * sizeof(Cell);
      for (const auto& constant : proc.Fast->constants)
        if (IsStringBase(constant->BaseCode)) total += EngineStringFootprint(EngineStringLength(constant->Data.Str));
    }
  }
  return total;
}

std::shared_ptr<const ModuleImage> BuildModuleImage(std::string_view module) {
  try {
    std::uint8_t error = ErNoError;
    std::string param;
    std::shared_ptr<ModuleImage> image = ReadModule(module, error, param);
    if (!image) return nullptr;
    // Every procedure is decoded now, once, rather than on its first entry in every run. Compiled
    // procedures do not overlap, so their code adds up to less than the module; a made-up module whose
    // entries all name the same large range would make that work and memory grow with the square of
    // its size, and leaves the rest to be decoded on entry, as without an image.
    //
    // The decoder reads the types and the number of procedures through an executor: it is given one
    // that holds the image's types and a procedure table of that size, and nothing else.
    Executor tables;
    tables.TypeTable = image->types;
    tables.ProcTable.resize(image->procs.size());
    std::vector<std::uint8_t> globalBases;
    for (const std::uint32_t type : image->globalTypes) {
      const RuntimeType* rec = tables.TypeByIndex(type);
      globalBases.push_back(rec ? rec->BaseType : kUnknownBase);
    }
    std::size_t decoded = 0;
    for (RuntimeProc& proc : image->procs) {
      if (proc.Imported || proc.CodeLength > module.size() - decoded) continue;
      decoded += proc.CodeLength;
      proc.Fast = DecodeProc(tables, proc, globalBases);
    }
    tables.ProcTable.clear();
    tables.TypeTable.clear();
    return image;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qova
