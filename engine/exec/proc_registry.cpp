/*
 * Binds a module's imports to host procedures registered by name, or to resolvers chosen by the
 * prefix of the import's declaration, asking a base registry only after its own entries.
 * RegisterProc owns each procedure in RegisteredProcs and indexes it in byName_ under a view of
 * its Name. Each registration raises version_.
 */
#include "engine/exec/proc_registry.h"

#include <atomic>

#include "engine/exec/exec.h"
#include "engine/front/names.h"

namespace qova {

std::uint64_t ProcRegistry::NextId() {
  // One counter shared by every registry, starting at 1; relaxed order suffices because only
  // distinct values are needed.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

ProcRegistry::~ProcRegistry() {
  SpecialProcs.clear();
  // Runs before byName_ and RegisteredProcs are cleared, so each cleanup still sees its procedure
  // intact.
  for (auto& proc : RegisteredProcs)
    if (proc->Cleanup) proc->Cleanup(*proc);
  // The map's keys view the Names owned by RegisteredProcs, so the map is emptied before those
  // strings go.
  byName_.clear();
  RegisteredProcs.clear();
}

RegisteredProc* ProcRegistry::RegisterProc(std::string_view name, HostProcHandler handler, std::uintptr_t ext1,
                                           std::uintptr_t ext2) {
  // The cut comes before the duplicate check, so two names sharing their first 255 bytes collide
  // and the second registration gets null.
  name = name.substr(0, 255);  // import names in a module are at most 255 bytes
  if (Find(name)) return nullptr;
  auto proc = std::make_unique<RegisteredProc>();
  proc->Name = std::string(name);
  proc->NameHash = NameHash(name);
  proc->Handler = handler;
  proc->Ext1 = ext1;
  proc->Ext2 = ext2;
  // The unique_ptr keeps the procedure at a fixed address when the vector grows, so this pointer
  // and the map's key view stay valid.
  RegisteredProc* added = proc.get();
  RegisteredProcs.push_back(std::move(proc));
  byName_.emplace(added->Name, added);
  ++version_;
  return added;
}

void ProcRegistry::RegisterSpecialProc(std::string_view name, SpecialProcHandler handler, std::uintptr_t userData) {
  SpecialProc proc;
  proc.Handler = handler;
  proc.Name = std::string(name);
  proc.NameHash = NameHash(name);
  proc.UserData = userData;
  SpecialProcs.push_back(std::move(proc));
  ++version_;
}

const RegisteredProc* ProcRegistry::Find(std::string_view name) const {
  const auto found = byName_.find(name);
  if (found != byName_.end()) return found->second;
  return base_ ? base_->Find(name) : nullptr;
}

bool ProcRegistry::BindByName(RuntimeProc& proc) const {
  const RegisteredProc* registered = Find(proc.ImportName);
  if (!registered) return false;
  proc.Handler = registered->Handler;
  proc.Ext1 = registered->Ext1;
  proc.Ext2 = registered->Ext2;
  return true;
}

bool ProcRegistry::Bind(Executor& binder, RuntimeProc& proc) const {
  if (!proc.ImportName.empty()) return BindByName(proc);
  const std::string_view declaration = proc.Declaration;
  const std::size_t colon = declaration.find(':');
  // "dll:foo" gives prefix "dll"; a declaration without ':' gives an empty prefix, which only
  // resolvers with an empty Name accept.
  const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : declaration.substr(0, colon);
  return BindBySpecialProc(binder, proc, prefix);
}

bool ProcRegistry::BindBySpecialProc(Executor& binder, RuntimeProc& proc, std::string_view prefix) const {
  const std::uint32_t hash = NameHash(prefix);
  // The walk goes by index over the resolvers that existed when it began, so that a handler that
  // registers further ones does not disturb it.
  for (std::size_t i = SpecialProcs.size(); i-- > 0;) {
    // A copy, because a handler that registers more resolvers may reallocate SpecialProcs.
    const SpecialProc special = SpecialProcs[i];
    // The hash is compared before the string as a cheaper first filter.
    if (!special.Name.empty() && (special.NameHash != hash || special.Name != prefix)) continue;
    if (special.Handler && special.Handler(binder, proc, special.UserData)) return true;
  }
  return base_ && base_->BindBySpecialProc(binder, proc, prefix);
}

}  // namespace qova
