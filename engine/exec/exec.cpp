#include "engine/exec/exec.h"

#include "engine/exec/module_image.h"
#include "engine/front/names.h"

namespace qova {

Executor::Executor() {
  MemoryManager.SetCellLimit(kDefaultCellLimit);
  SetMemoryBudget(kDefaultMemoryBudget);
  ValueStack.GrowGeometrically();
}

Executor::~Executor() {
  Executor::Unload();
  SpecialProcs.clear();
  for (auto& proc : RegisteredProcs) {
    if (proc->Cleanup) proc->Cleanup(*this, *proc);
  }
  registeredByName_.clear();
  RegisteredProcs.clear();
}

RegisteredProc* Executor::RegisterProc(std::string_view name, HostProcHandler handler, std::uintptr_t ext1,
                                         std::uintptr_t ext2) {
  name = name.substr(0, 255);  // import names in a module are at most 255 bytes
  if (FindRegistered(name)) return nullptr;
  auto proc = std::make_unique<RegisteredProc>();
  proc->Name = std::string(name);
  proc->NameHash = NameHash(name);
  proc->Handler = handler;
  proc->Ext1 = ext1;
  proc->Ext2 = ext2;
  RegisteredProc* added = proc.get();
  RegisteredProcs.push_back(std::move(proc));
  registeredByName_.emplace(added->Name, added);
  return added;
}

const RegisteredProc* Executor::FindRegistered(std::string_view name) const {
  const auto found = registeredByName_.find(name);
  if (found != registeredByName_.end()) return found->second;
  return inherited_ ? inherited_->FindRegistered(name) : nullptr;
}

void Executor::RegisterSpecialProc(std::string_view name, SpecialProcHandler handler, std::uintptr_t userData) {
  SpecialProc proc;
  proc.Handler = handler;
  proc.Name = std::string(name);
  proc.NameHash = NameHash(name);
  proc.UserData = userData;
  SpecialProcs.push_back(std::move(proc));
}

bool Executor::ResolveImport(std::string_view name, RuntimeProc& proc) {
  if (!name.empty()) {
    const RegisteredProc* registered = FindRegistered(name);
    if (!registered) return false;
    proc.Handler = registered->Handler;
    proc.Ext1 = registered->Ext1;
    proc.Ext2 = registered->Ext2;
    return true;
  }
  const std::string_view declaration = proc.Declaration;
  const std::size_t colon = declaration.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : declaration.substr(0, colon);
  return ResolveBySpecialProc(*this, proc, prefix);
}

bool Executor::ResolveBySpecialProc(Executor& binder, RuntimeProc& proc, std::string_view prefix) const {
  const std::uint32_t hash = NameHash(prefix);
  // The most recently registered resolver is asked first, the inherited ones after this executor's
  // own; a handler may register further ones, so the walk goes by index over the resolvers that existed
  // when it began.
  for (std::size_t i = SpecialProcs.size(); i-- > 0;) {
    const SpecialProc special = SpecialProcs[i];
    if (!special.Name.empty() && (special.NameHash != hash || special.Name != prefix)) continue;
    if (special.Handler && special.Handler(binder, proc, special.UserData)) return true;
  }
  return inherited_ && inherited_->ResolveBySpecialProc(binder, proc, prefix);
}

void Executor::ReleaseStackTo(std::uint32_t height) {
  while (ValueStack.Count() > height) {
    const std::uint32_t top = ValueStack.Count() - 1;
    Cell* cell = ValueStack.GetItem(top);
    ValueStack.Delete(top);
    // A frame leaves the stack here only (a return, an unwinding, a stop); a module that pushed a frame
    // cell twice cannot make the count wrap.
    if (cell && cell->Type == ReturnAddressType() && CallDepth > 0) --CallDepth;
    ReleaseValue(cell);
  }
}

void Executor::Unload() {
  ExceptionFrames.clear();
  while (!Resources.empty()) {
    OwnedResource resource = Resources.back();
    Resources.pop_back();
    if (resource.Handler) resource.Handler(*this, resource.Data);
  }
  ExportedVars.clear();
  ReleaseStackTo(0);
  ProcTable.clear();
  for (Cell* global : GlobalTable) ReleaseValue(global);
  GlobalTable.Clear();
  ValueStack.Clear();
  // Cells still alive now are held only by reference cycles (a pointer inside a record aimed at that
  // record); their strings, blocks and resources are given back with them. This runs before the types
  // go, as discarding a cell looks at its type.
  MemoryManager.FreeAll(&DiscardContents);
  TypeTable.clear();
  module_.reset();
  image_.reset();
  Status = esEmpty;
}

void Executor::ResetGlobals() {
  if (Status != esLoaded) return;
  for (std::uint32_t i = 0; i < GlobalTable.Count(); ++i) {
    Cell* old = GlobalTable.GetItem(i);
    Cell* fresh = CreateValue(old->Type);
    if (!fresh) continue;  // out of cells: the old value stays rather than leaving a hole
    GlobalTable.SetItem(i, fresh);
    ReleaseValue(old);
  }
}

void Executor::Stop() {
  if (Status == esRunning) {
    Status = esLoaded;
  } else if (Status == esPaused) {
    ReleaseStackTo(0);
    Status = esLoaded;
  }
}

void Executor::Pause() {
  if (Status == esRunning) Status = esPaused;
}

void Executor::DoStep() {
  if (OnStep) OnStep(*this);
}

void Executor::AddResource(ResourceFreeProc handler, void* data) { Resources.push_back({handler, data}); }

void* Executor::FindResource(ResourceFreeProc handler, std::int32_t& index) const {
  const auto count = static_cast<std::int64_t>(Resources.size());
  for (std::int64_t i = std::min<std::int64_t>(index, count - 1); i >= 0; --i) {
    if (Resources[i].Handler == handler) {
      index = static_cast<std::int32_t>(i - 1);
      return Resources[i].Data;
    }
  }
  index = -1;
  return nullptr;
}

std::uint32_t Executor::ProcIndex(const RuntimeProc* proc) const {
  if (!proc) return kNone;
  for (std::size_t i = 0; i < ProcTable.size(); ++i) {
    if (ProcTable[i].get() == proc) return static_cast<std::uint32_t>(i);
  }
  return kNone;
}

}  // namespace qova
