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
// at once, as long as they run on the thread that built it or the image is handed over safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/exec/exec.h"

namespace qova {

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
};

// The image of `module`, or null when the module does not load. Loading such a module with
// Executor::LoadModule then reports why, exactly as it always has: an image is only ever built from
// a module whose every check passes, so LoadImage can only fail where a run's own state decides
// (binding an import, the cells for the globals).
std::shared_ptr<const ModuleImage> BuildModuleImage(std::string_view module);

}  // namespace qova
