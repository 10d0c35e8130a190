#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "host/database_module.h"

namespace qova {
namespace {

// The folder of the running program, with its slash; empty when it cannot be told.
std::string ProgramFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  return program.substr(0, program.find_last_of('/') + 1);
}

struct LoadedModule {
  DatabaseModule* module = nullptr;
  std::string error;
};

LoadedModule Load() {
  // RTLD_LOCAL: the module's copies of our small helpers stay its own.
  void* library = dlopen(kDatabaseModuleFile, RTLD_NOW | RTLD_LOCAL);
  std::string reason;
  if (!library) {
    reason = dlerror();
    const std::string folder = ProgramFolder();
    if (!folder.empty()) library = dlopen((folder + kDatabaseModuleFile).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!library) return {nullptr, "Database support not loaded: " + reason};
  // Never closed: the module loads Qt, which cannot be unloaded.
  auto entry = reinterpret_cast<DatabaseModuleEntry>(dlsym(library, kDatabaseModuleEntry));
  DatabaseModule* module = entry ? entry(kDatabaseModuleInterface) : nullptr;
  if (!module)
    return {nullptr, std::string("Database support not loaded: ") + kDatabaseModuleFile +
                         " is from another build of the bot"};
  return {module, {}};
}

}  // namespace

DatabaseModule* LoadDatabaseModule(std::string& error) {
  // Tried once: a missing module stays missing, and each statement says so without searching again.
  static const LoadedModule loaded = Load();
  if (!loaded.module) error = loaded.error;
  return loaded.module;
}

}  // namespace qova
