// ModuleImage: what loading a compiled module gives that does not belong to one run.
//
// A host that runs the same module again and again (the bot runs every listed script on every event)
// would otherwise check the module, build its types and procedure table and decode every procedure's
// code for the fast path once per run. The image does that once: it keeps the module's bytes, its
// types, its procedures with their decoded code, the types of its globals and its exported names, all
// checked. Executor::LoadImage then only binds the imports to the executor's host procedures and makes
// fresh globals, so each run still has its own executor, globals and stack. LoadModule goes the same
// way, through an image of its own that it does not decode ahead.
//
// An image is read only once built and may be shared by any number of executors, one after another or
// at once, as long as they run on the thread that built it or the image is handed over safely. The one
// thing added to it later, the imports bound against a registry, is made under a lock and never changed.
//
// Executors point their procedure tables into the image rather than copy it: a run's procedures are
// the image's own wherever no run changes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/exec/exec.h"

namespace qova {

// The image's imports bound by name against one registry, with the procedure table a run bound against
// that registry takes. Made for a registry that every run of a host stands on (ProcRegistry::SetBase), so
// that those runs do not look up and copy the same imports each time.
struct BoundProcs {
  std::uint64_t registryId = 0;
  std::uint64_t registryVersion = 0;
  // Per procedure of the image: the image's own (a decoded script procedure), a bound import of
  // `imports`, or null where each run needs a copy of its own (an import without a name, which a
  // resolver binds for the run; a procedure the image did not decode, which the run decodes on entry).
  std::vector<ProcPointer> table;
  std::vector<RuntimeProc> imports;
  bool complete = false;  // no null entry in the table: a run takes the table as it is
};

struct ModuleImage {
  std::unique_ptr<std::uint8_t[]> bytes;  // the module; script procedures' code points into it
  std::size_t size = 0;
  std::vector<std::shared_ptr<RuntimeType>> types;
  // Imports unbound (no Handler, Ext1, Ext2); script procedures with their decoded code.
  std::vector<RuntimeProc> procs;
  std::vector<std::uint32_t> globalTypes;  // the type index of each global, in order
  std::vector<ExportedVar> exportedVars;
  std::uint32_t mainProc = kNone;

  // Roughly the memory the image holds, for caches that are bounded in bytes.
  std::size_t Bytes() const;

  // The imports bound against `registry` as it stands now, made on the first call for it and kept for
  // the image's life. Null when an import with a name does not bind there (the run then binds each
  // import itself and reports the first that fails), or when the image already keeps the bindings of
  // kMaxBoundRegistries registries.
  const BoundProcs* BindingsFor(const ProcRegistry& registry) const;
  static constexpr std::size_t kMaxBoundRegistries = 4;

 private:
  mutable std::mutex bindingsMutex_;
  mutable std::vector<std::unique_ptr<const BoundProcs>> bindings_;
};

// The image of `module`, or null when the module does not load. Loading such a module with
// Executor::LoadModule then reports why, exactly as it always has: an image is only ever built from
// a module whose every check passes, so LoadImage can only fail where a run's own state decides
// (binding an import, the cells for the globals).
std::shared_ptr<const ModuleImage> BuildModuleImage(std::string_view module);

}  // namespace qova
