#include <dlfcn.h>
#include <unistd.h>

#include "host/database_module.h"

namespace qova {
namespace {

// Where the module is looked for, from the program's own folder: QOVA_MODULE_DIR beside bin (a program
// installed in bin), the same two levels up (the window program in libexec/qovabot, and every program
// of the build tree, which sits one folder below the build folder), then beside the program. Only
// these: no search path, so that nothing in the current folder or the environment is ever loaded.
constexpr const char* kModuleFolders[] = {"../" QOVA_MODULE_DIR "/", "../../" QOVA_MODULE_DIR "/", ""};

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
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {nullptr, "Database support not loaded: the program's folder is unknown"};
  void* library = nullptr;
  std::string failure;
  for (const char* place : kModuleFolders) {
    const std::string path = folder + place + kDatabaseModuleFile;
    if (access(path.c_str(), F_OK) != 0) continue;
    // RTLD_LOCAL: the module's copies of our small helpers stay its own.
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library) break;
    if (failure.empty()) failure = dlerror();  // found but unusable: a library it needs is missing
  }
  if (!library) {
    if (failure.empty())
      failure = std::string(kDatabaseModuleFile) + " is not installed in " + folder + kModuleFolders[0];
    return {nullptr, "Database support not loaded: " + failure};
  }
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
